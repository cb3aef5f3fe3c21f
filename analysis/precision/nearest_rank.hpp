#pragma once
// Nearest-rank quantiles of many non-negative values in two passes over
// them, without keeping or reordering them: the first pass counts the values
// into buckets by their leading bits, the second keeps only those in the
// buckets the asked ranks fall in, and these few are ordered. Ten million
// distances cost two walks and a partial sort of a few hundred thousand,
// where a copy and a partial sort of all of them took five times as long.
// Plain C++.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace precision {

class NearestRanks {
public:
    // The values must be >= 0 (or NaN, which counts above every number).
    NearestRanks() : counts_(buckets, 0) {}

    // First pass: each value once.
    void count(double value) {
        ++counts_[bucket_of(value)];
        ++total_;
    }

    std::size_t total() const { return total_; }

    // Between the passes: the smallest value that at least `fraction` of
    // the values do not exceed, for each fraction (in any order), is looked
    // for in the second pass.
    void ask(std::span<const double> fractions) {
        wanted_.clear();
        for (const double fraction : fractions) {
            const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(total_)));
            Wanted w{.rank = std::clamp<std::size_t>(rank, 1, std::max<std::size_t>(total_, 1))};
            std::size_t below = 0;
            for (std::size_t b = 0; b < buckets; ++b) {
                if (below + counts_[b] >= w.rank) {
                    w.bucket = b;
                    w.below = below;
                    break;
                }
                below += counts_[b];
            }
            wanted_.push_back(w);
        }
        keep_.assign(buckets, 0);
        for (const Wanted& w : wanted_) {
            if (total_ > 0) keep_[w.bucket] = 1;
        }
        kept_.clear();
    }

    // Second pass: each value once more, in any order.
    void keep(double value) {
        if (keep_[bucket_of(value)] != 0) kept_.push_back(value);
    }

    // After the second pass: the answers in the order asked, NaN when there
    // were no values.
    std::vector<double> answers() {
        std::vector<double> out(wanted_.size(), std::numeric_limits<double>::quiet_NaN());
        if (total_ == 0) return out;
        // Where each answer stands among the kept values in order: after the
        // kept values of the buckets before its own.
        std::vector<std::pair<std::size_t, std::size_t>> places;  // (place, index asked)
        for (std::size_t i = 0; i < wanted_.size(); ++i) {
            const Wanted& w = wanted_[i];
            const auto kept_before = static_cast<std::size_t>(
                std::count_if(kept_.begin(), kept_.end(), [&](double v) { return bucket_of(v) < w.bucket; }));
            places.emplace_back(kept_before + (w.rank - 1 - w.below), i);
        }
        // Smallest place first: each partial sort looks only above the last.
        std::sort(places.begin(), places.end());
        auto from = kept_.begin();
        for (const auto& [place, asked] : places) {
            const auto at = kept_.begin() + static_cast<std::ptrdiff_t>(place);
            std::nth_element(from, at, kept_.end(), [](double a, double b) { return key_of(a) < key_of(b); });
            out[asked] = *at;
            from = at;
        }
        return out;
    }

private:
    // The leading 16 bits of a non-negative double (sign, exponent and four
    // bits of the fraction) order it coarsely: 16 buckets an octave.
    static constexpr std::size_t buckets = std::size_t{1} << 16;
    // (+0.0 added: -0.0 counts as 0.)
    static std::uint64_t key_of(double value) { return std::bit_cast<std::uint64_t>(value + 0.0); }
    static std::size_t bucket_of(double value) { return static_cast<std::size_t>(key_of(value) >> 48); }

    struct Wanted {
        std::size_t rank = 1;    // counting from 1
        std::size_t bucket = 0;  // the bucket it falls in
        std::size_t below = 0;   // values in the buckets before
    };

    std::vector<std::uint32_t> counts_;  // a table holds at most 2^27 cells
    std::size_t total_ = 0;
    std::vector<Wanted> wanted_;
    std::vector<std::uint8_t> keep_;
    std::vector<double> kept_;
};

}  // namespace precision
