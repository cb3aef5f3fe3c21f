#pragma once
// Large buffers filled once as a file opens, backed by huge pages where the
// system offers them. Plain C++, no Qt. Part of analysis_table.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace analysis {

// Asks that the pages of a buffer not yet written be huge ones (2 MB on
// x86-64 Linux, where transparent huge pages are given when asked): filling
// it then costs one page fault every 2 MB instead of one every 4 KB, which
// on a virtual machine is a good part of reading a large file. Nothing
// changes in what the buffer holds; below a few megabytes, or on a system
// without such pages (Windows), nothing is asked.
void advise_huge_pages(const void* data, std::size_t bytes);

// Room for `count` values in all, asked in huge pages: in a std::vector, a
// std::string, a QVector.
template <class Container>
void reserve_in_huge_pages(Container& values, std::size_t count) {
    values.reserve(static_cast<decltype(values.capacity())>(count));
    advise_huge_pages(values.data(), static_cast<std::size_t>(values.capacity()) * sizeof(*values.data()));
}

// `count` copies of `value`, asked in huge pages.
template <class T>
void assign_in_huge_pages(std::vector<T>& values, std::size_t count, const T& value) {
    values.clear();
    reserve_in_huge_pages(values, count);
    values.assign(count, value);
}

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

// `count` elements, unwritten, asked in huge pages.
template <class T>
void resize_unfilled(UnfilledVector<T>& values, std::size_t count) {
    values.clear();
    reserve_in_huge_pages(values, count);
    values.resize(count);
}

}  // namespace analysis
