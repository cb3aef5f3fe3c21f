#pragma once
// Buffers left unwritten until they are filled. Plain C++, no Qt. Part of
// analysis_table.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace analysis {

// An allocator that leaves a new element of a plain type unwritten, for a
// buffer that is written in full by whoever fills it: resizing a vector of
// ten million doubles then touches no page, and the pages are first touched
// by the threads that fill them, once. Every other use is std::allocator's.
template <class T>
struct Unfilled : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = Unfilled<U>;
    };
    Unfilled() = default;
    template <class U>
    Unfilled(const Unfilled<U>&) noexcept {}

    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

template <class T>
using UnfilledVector = std::vector<T, Unfilled<T>>;

}  // namespace analysis
