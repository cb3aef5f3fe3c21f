#pragma once
// The rows of a series whose point is not that of an earlier row. A marker
// at a point already marked changes nothing, and a static receiver's day of
// ten million rows holds a few hundred thousand points at the receiver's
// resolution: its markers are placed from those rows alone. Found once, with
// a hash table of the points seen, which for such a cloud stays a few
// megabytes; given up as soon as the points are too many to be worth it (a
// moving receiver's are nearly all distinct).
// Plain C++: `Series` gives size(), key(row) and value(row); a row whose key
// or value is not finite has no point and is left out.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace analysis {

// The first row of each point, in row order; nothing when the points are
// more than a quarter of the rows, or more than `most`, or more than half of
// the first quarter million rows or more.
template <class Series>
std::optional<std::vector<std::size_t>> first_row_of_each_point(const Series& series,
                                                                std::size_t most = std::size_t{1} << 20) {
    const std::size_t rows = series.size();
    const std::size_t limit = std::min(rows / 4, most);
    constexpr std::size_t early = std::size_t{1} << 18;
    // A point's key and value as bits; a NaN's bits mark an unused slot, as
    // no row with a NaN is kept.
    struct Slot {
        std::uint64_t key, value;
    };
    constexpr std::uint64_t unused = 0x7FF8000000000001u;
    std::vector<Slot> table(std::size_t{1} << 12, Slot{unused, 0});
    std::vector<std::size_t> firsts;
    const auto hash_of = [](std::uint64_t key, std::uint64_t value) {
        const std::uint64_t hash = key * 0x9E3779B97F4A7C15u ^ std::rotl(value * 0xC2B2AE3D27D4EB4Fu, 31);
        return hash ^ (hash >> 29);
    };
    const auto slot_of = [&](std::uint64_t hash, std::uint64_t key, std::uint64_t value) -> Slot& {
        const std::size_t mask = table.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            if (table[at].key == unused || (table[at].key == key && table[at].value == value)) return table[at];
        }
    };
    // A few rows at a time: their slots are asked of memory first, and
    // looked at once all are on their way (a table of a few megabytes
    // answers from the cache's far end). Measured with `analysis_bench
    // 10000000` on four cores: the static cloud's Latitude over Longitude
    // drawn in 273-280 ms with the prefetch, 287-292 ms without; at a
    // million rows the table fits the cache and both take 40 ms.
    constexpr std::size_t few = 16;
    std::uint64_t keys[few], values[few], hashes[few];
    for (std::size_t first = 0; first < rows; first += few) {
        const std::size_t count = std::min(few, rows - first);
        for (std::size_t i = 0; i < count; ++i) {
            keys[i] = std::bit_cast<std::uint64_t>(series.key(first + i));
            values[i] = std::bit_cast<std::uint64_t>(series.value(first + i));
            hashes[i] = hash_of(keys[i], values[i]);
            __builtin_prefetch(&table[hashes[i] & (table.size() - 1)]);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t row = first + i;
            if (!std::isfinite(std::bit_cast<double>(keys[i])) || !std::isfinite(std::bit_cast<double>(values[i]))) {
                continue;
            }
            Slot& slot = slot_of(hashes[i], keys[i], values[i]);
            if (slot.key != unused) continue;
            // Too many, or on the way there: half of a quarter million rows new.
            if (firsts.size() == limit || (row >= early && firsts.size() * 2 > row)) return std::nullopt;
            slot = {keys[i], values[i]};
            firsts.push_back(row);
            if (firsts.size() * 2 > table.size()) {  // at most half full: short probes
                std::vector<Slot> old(table.size() * 2, Slot{unused, 0});
                old.swap(table);
                for (const Slot& kept : old) {
                    if (kept.key != unused) slot_of(hash_of(kept.key, kept.value), kept.key, kept.value) = kept;
                }
            }
        }
    }
    return firsts;
}

}  // namespace analysis
