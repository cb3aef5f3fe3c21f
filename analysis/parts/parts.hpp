#pragma once
// Work over many rows split into parts done at once, a core each. Plain C++,
// no Qt.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace analysis {

// How many parts a large job is split into: one a core, at most eight (past
// that, the copies that join the parts gain on the work they share).
std::size_t cores_for_work();

// Parts of at least `min_rows` rows each for `count` rows, at most
// cores_for_work(); at least one.
std::size_t parts_for(std::size_t count, std::size_t min_rows);

// The first row of `part` of `parts` consecutive parts of [0, count).
constexpr std::size_t part_start(std::size_t count, std::size_t parts, std::size_t part) {
    return count / parts * part + std::min(count % parts, part);
}

// work(first, end, part) for each of `parts` consecutive parts of
// [0, count) at once: each on a thread of its own but the first, which runs
// on the caller's. Once every part is done, what the first part to throw (in
// part order) threw is thrown again here. Where no thread can be had, the
// parts run here one after another.
template <class Work>
void in_parts(std::size_t count, std::size_t parts, Work&& work) {
    std::vector<std::exception_ptr> failures(parts);
    const auto run = [&](std::size_t part) {
        try {
            work(part_start(count, parts, part), part_start(count, parts, part + 1), part);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> threads;
        threads.reserve(parts);
        std::size_t started = 1;
        try {
            for (; started < parts; ++started) threads.emplace_back(run, started);
        } catch (const std::system_error&) {
        }
        run(0);
        for (std::size_t part = started; part < parts; ++part) run(part);
    }
    for (const auto& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace analysis
