#include "parts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using analysis::in_parts;
using analysis::part_start;

// Every row of [0, count) falls in exactly one part, the parts in order and
// of sizes one apart, whatever the count and the number of parts.
TEST(Parts, CoverEveryRowOnceInOrder) {
    for (const std::size_t count : {0u, 1u, 7u, 8u, 1000u, 100'003u}) {
        for (const std::size_t parts : {1u, 2u, 3u, 8u}) {
            SCOPED_TRACE(std::to_string(count) + " rows, " + std::to_string(parts) + " parts");
            std::vector<std::atomic<int>> seen(count);
            std::vector<std::pair<std::size_t, std::size_t>> ranges(parts);
            in_parts(count, parts, [&](std::size_t first, std::size_t end, std::size_t part) {
                ranges[part] = {first, end};
                for (std::size_t row = first; row < end; ++row) ++seen[row];
            });
            for (std::size_t row = 0; row < count; ++row) ASSERT_EQ(seen[row], 1) << row;
            EXPECT_EQ(ranges.front().first, 0u);
            EXPECT_EQ(ranges.back().second, count);
            for (std::size_t part = 1; part < parts; ++part) {
                EXPECT_EQ(ranges[part].first, ranges[part - 1].second);
                const std::size_t a = ranges[part - 1].second - ranges[part - 1].first;
                const std::size_t b = ranges[part].second - ranges[part].first;
                EXPECT_LE(std::max(a, b) - std::min(a, b), 1u);
                EXPECT_EQ(ranges[part].first, part_start(count, parts, part));
            }
        }
    }
}

// What parts throw is thrown once all are done: the first part's in part
// order, whichever threw first in time; the others still run to their end.
TEST(Parts, ThrowTheFirstPartsFailureAfterAllAreDone) {
    std::atomic<int> finished = 0;
    try {
        in_parts(4, 4, [&](std::size_t, std::size_t, std::size_t part) {
            if (part == 3) throw std::runtime_error("part 3");
            if (part == 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                throw std::runtime_error("part 1");
            }
            ++finished;
        });
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "part 1");
    }
    EXPECT_EQ(finished, 2);
}

}  // namespace
