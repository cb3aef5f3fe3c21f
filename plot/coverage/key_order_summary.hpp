#pragma once
// A series in key order (clock time on the X axis) drawn from a summary, so
// that a replot costs about as much as the pixels across, not the rows. The
// summary keeps, for every 64 rows and every 4096, the rows of the smallest
// and the largest value and whether a row lacks its value; it is made once.
// For a view it gives the rows to draw:
//   - the line: within one pixel column, the line through every row of it
//     covers the pixels from its smallest value to its largest and joins the
//     columns beside it at its first and last row, so those four rows draw
//     the same pixels; so does each run between rows that break the line;
//   - the markers: one row in each pixel that any row's marker centre is in.
// Plain C++: `Series` gives size(), key(row) and value(row); keys ascend,
// none is NaN; a NaN value has no point and breaks the line.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "coverage.hpp"
#include "parts.hpp"

namespace analysis {

template <class Series>
class KeyOrderSummary {
public:
    static constexpr std::size_t block = 64;  // rows a block
    static constexpr std::size_t group = 64;  // blocks a group
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    // The blocks of a large series are scanned in parts at once (`series`
    // is read on several threads).
    explicit KeyOrderSummary(const Series& series) : series_(series), rows_(series.size()) {
        blocks_.resize((rows_ + block - 1) / block);
        in_parts(blocks_.size(), parts_for(blocks_.size(), 1024), [&](std::size_t first, std::size_t end, std::size_t) {
            for (std::size_t b = first; b < end; ++b) blocks_[b] = scan(b * block, std::min((b + 1) * block, rows_));
        });
        for (std::size_t first = 0; first < blocks_.size(); first += group) {
            Extremes g;
            for (std::size_t b = first; b < std::min(first + group, blocks_.size()); ++b) merge(g, blocks_[b]);
            groups_.push_back(g);
        }
    }

    std::size_t rows() const { return rows_; }

    // The rows of [begin, end) whose line draws the pixels the line through
    // every one of them draws, in order; a row without a value among them
    // breaks the line where it did.
    void line(std::size_t begin, std::size_t end, const PixelAxis& x, std::vector<std::size_t>& out) const {
        for (std::size_t row = begin; row < end;) {
            const std::size_t next = column_end(row, end, x);
            // Each run between rows without a value on its own, and one such
            // row between runs to break the line.
            for (std::size_t run = row; run < next;) {
                const std::size_t gap = next_gap(run, next);
                reduce(run, gap, out);
                if (gap == next) break;
                out.push_back(gap);
                run = gap + 1;
                while (run < next && std::isnan(series_.value(run))) ++run;
            }
            row = next;
        }
    }

    // One row of [begin, end) in each pixel that a row's point is in, for
    // the pixel rows from `top` to `bottom` (a point beyond them has none).
    void markers(std::size_t begin, std::size_t end, const PixelAxis& x, const PixelAxis& y, double top, double bottom,
                 std::vector<std::size_t>& out) const {
        top = std::floor(top);
        bottom = std::floor(bottom);
        if (!(top <= bottom)) return;
        const auto height = static_cast<std::size_t>(bottom - top) + 1;
        std::vector<std::uint64_t> taken((height + 63) / 64);
        for (std::size_t row = begin; row < end;) {
            const std::size_t next = column_end(row, end, x);
            std::fill(taken.begin(), taken.end(), 0);
            Column column{*this, y, top, height, taken, out};
            column.visit(row, next);
            row = next;
        }
    }

    // The end of the pixel column that row `first` is in: the first row
    // after it, before `end`, whose key lies in a later column.
    std::size_t column_end(std::size_t first, std::size_t end, const PixelAxis& x) const {
        const double column = std::floor(x(series_.key(first)));
        const auto beyond = [&](std::size_t row) { return std::floor(x(series_.key(row))) > column; };
        // Steps that double, then halving between the last two.
        std::size_t low = first, step = 1;
        while (low + step < end && !beyond(low + step)) {
            low += step;
            step *= 2;
        }
        std::size_t high = std::min(low + step, end);  // beyond, or the end
        while (high - low > 1) {
            const std::size_t middle = low + (high - low) / 2;
            if (beyond(middle)) {
                high = middle;
            } else {
                low = middle;
            }
        }
        return high;
    }

private:
    // The rows of a run with a value in each: both ends and both extremes,
    // in row order, each once.
    void reduce(std::size_t first, std::size_t end, std::vector<std::size_t>& out) const {
        if (end - first <= 4) {
            for (std::size_t r = first; r < end; ++r) out.push_back(r);
            return;
        }
        const Extremes e = extremes(first, end);
        std::size_t kept[4] = {first, e.min_row, e.max_row, end - 1};
        std::sort(kept, kept + 4);
        for (std::size_t i = 0; i < 4; ++i) {
            if (i == 0 || kept[i] != kept[i - 1]) out.push_back(kept[i]);
        }
    }

    // The first row of [first, end) without a value, or `end`.
    std::size_t next_gap(std::size_t first, std::size_t end) const {
        std::size_t row = first;
        while (row < end) {
            if (row % (block * group) == 0 && row + block * group <= end && !groups_[row / (block * group)].gap) {
                row += block * group;
            } else if (row % block == 0 && row + block <= end && !blocks_[row / block].gap) {
                row += block;
            } else if (std::isnan(series_.value(row))) {
                return row;
            } else {
                ++row;
            }
        }
        return end;
    }

    struct Extremes {
        std::size_t min_row = none, max_row = none;
        double min = std::numeric_limits<double>::infinity(), max = -std::numeric_limits<double>::infinity();
        bool gap = false;  // a row without a value
    };

    Extremes scan(std::size_t first, std::size_t end) const {
        Extremes e;
        for (std::size_t row = first; row < end; ++row) {
            const double v = series_.value(row);
            if (std::isnan(v)) {
                e.gap = true;
                continue;
            }
            if (v < e.min) {
                e.min = v;
                e.min_row = row;
            }
            if (v > e.max) {
                e.max = v;
                e.max_row = row;
            }
        }
        return e;
    }

    static void merge(Extremes& into, const Extremes& e) {
        into.gap = into.gap || e.gap;
        if (e.min_row != none && e.min < into.min) {
            into.min = e.min;
            into.min_row = e.min_row;
        }
        if (e.max_row != none && e.max > into.max) {
            into.max = e.max;
            into.max_row = e.max_row;
        }
    }

    // The extremes of rows [first, end): loose rows at both ends, whole
    // blocks and groups between.
    Extremes extremes(std::size_t first, std::size_t end) const {
        Extremes e;
        std::size_t row = first;
        while (row < end) {
            if (row % (block * group) == 0 && row + block * group <= end) {
                merge(e, groups_[row / (block * group)]);
                row += block * group;
            } else if (row % block == 0 && row + block <= end) {
                merge(e, blocks_[row / block]);
                row += block;
            } else {
                const std::size_t stop = std::min(end, (row / block + 1) * block);
                merge(e, scan(row, stop));
                row = stop;
            }
        }
        return e;
    }

    // The markers of one pixel column: which of its pixel rows are taken.
    struct Column {
        const KeyOrderSummary& summary;
        const PixelAxis& y;
        double top;
        std::size_t height;
        std::vector<std::uint64_t>& taken;
        std::vector<std::size_t>& out;

        // The pixel rows from a to b (a <= b), cut to the column; false when
        // none is left.
        bool cut(double& a, double& b) const {
            a = std::max(a, top);
            b = std::min(b, top + static_cast<double>(height) - 1);
            return a <= b;
        }
        bool is_taken(std::size_t at) const { return (taken[at / 64] >> (at % 64)) & 1; }
        // Whether the pixel rows from `from` to `to` are all taken (true
        // when from > to), a word of them at a time.
        bool all_taken(std::size_t from, std::size_t to) const {
            for (std::size_t word = from / 64; from <= to; ++word) {
                const std::size_t last = std::min(to, word * 64 + 63);
                const std::uint64_t bits = (~std::uint64_t{0} >> (63 - (last - from))) << (from % 64);
                if ((taken[word] & bits) != bits) return false;
                from = last + 1;
            }
            return true;
        }
        void take(std::size_t row, double value) {
            const double pixel = std::floor(y(value));
            if (!(pixel >= top && pixel < top + static_cast<double>(height))) return;
            const auto at = static_cast<std::size_t>(pixel - top);
            if (is_taken(at)) return;
            taken[at / 64] |= std::uint64_t{1} << (at % 64);
            out.push_back(row);
        }
        void rows(std::size_t first, std::size_t end) {
            for (std::size_t row = first; row < end; ++row) {
                const double v = summary.series_.value(row);
                if (!std::isnan(v)) take(row, v);
            }
        }
        // A summarised span of rows. Its smallest and largest values are
        // rows of it, taken at once; the others lie between, so there is
        // nothing more to do when every pixel row between is taken already
        // (or beyond the column); else `open` looks inside.
        template <class Open>
        void span(const Extremes& e, Open open) {
            if (e.min_row == none) return;
            take(e.min_row, e.min);
            take(e.max_row, e.max);
            double a = std::floor(y(e.min)), b = std::floor(y(e.max));
            if (a > b) std::swap(a, b);
            a += 1;  // between the two
            b -= 1;
            if (!cut(a, b)) return;
            if (all_taken(static_cast<std::size_t>(a - top), static_cast<std::size_t>(b - top))) return;
            open();
        }
        void visit(std::size_t first, std::size_t end) {
            std::size_t row = first;
            while (row < end) {
                if (row % (block * group) == 0 && row + block * group <= end) {
                    const std::size_t g = row / (block * group);
                    span(summary.groups_[g], [&] {
                        for (std::size_t b = g * group; b < (g + 1) * group; ++b) {
                            span(summary.blocks_[b], [&] { rows(b * block, (b + 1) * block); });
                        }
                    });
                    row += block * group;
                } else if (row % block == 0 && row + block <= end) {
                    span(summary.blocks_[row / block], [&] { rows(row, row + block); });
                    row += block;
                } else {
                    const std::size_t stop = std::min(end, (row / block + 1) * block);
                    rows(row, stop);
                    row = stop;
                }
            }
        }
    };

    const Series& series_;
    std::size_t rows_;
    std::vector<Extremes> blocks_;  // every `block` rows
    std::vector<Extremes> groups_;  // every `group` blocks
};

}  // namespace analysis
