#pragma once
// A curve in row order drawn into a Coverage picture at a cost that follows
// what is still to be drawn, not the rows. A static receiver's cloud of ten
// million rows crosses the same pixels millions of times: once the picture
// is full where a run of rows lies, that run changes nothing. The boxes are
// made once: for every 64 rows and every 4096, the smallest and largest key
// and value of those rows and of the row after them, so that every segment
// the line draws from one of them lies in its box. Drawing passes over a run
// whose box lies where the picture is full (squares of it, or the few pixels
// of a slow walk's run), and sets the pixel of a run that lies within one
// pixel with a point at every row (a slow walk seen from afar) at once; the
// pixels set are exactly those of every segment drawn.
// Plain C++: `Series` gives size(), key(row) and value(row); a row whose key
// or value is not finite has no point and breaks the line.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "coverage.hpp"

namespace analysis {

template <class Series>
class RowOrderBoxes {
public:
    static constexpr std::size_t block = 64;  // rows a block
    static constexpr std::size_t group = 64;  // blocks a group
    static constexpr std::size_t few = 8;     // rows taken to pixels at once

    explicit RowOrderBoxes(const Series& series) : series_(series), rows_(series.size()) {
        blocks_.reserve(rows_ / block + 1);
        for (std::size_t first = 0; first < rows_; first += block) {
            Box box;
            for (std::size_t row = first; row <= std::min(first + block, rows_ - 1); ++row) {
                box.add(series_.key(row), series_.value(row));
            }
            blocks_.push_back(box);
        }
        groups_.reserve(blocks_.size() / group + 1);
        for (std::size_t first = 0; first < blocks_.size(); first += group) {
            Box box;
            for (std::size_t b = first; b < std::min(first + group, blocks_.size()); ++b) box.add(blocks_[b]);
            groups_.push_back(box);
        }
    }

    std::size_t rows() const { return rows_; }

    // Draws into `picture` the line through rows [begin, end) in order, one
    // Coverage::line a segment, with keys across (`x`) and values down (`y`).
    void line(Coverage& picture, std::size_t begin, std::size_t end, const PixelAxis& x, const PixelAxis& y) const {
        end = std::min(end, rows_);
        constexpr std::size_t group_rows = block * group;
        Payoff few_pay;
        std::size_t row = begin;
        while (row + 1 < end) {
            // A whole group or block, with the row after it, within the rows asked.
            if (row % group_rows == 0 && row + group_rows < end &&
                drawn_at_once(picture, groups_[row / group_rows], x, y)) {
                row += group_rows;
                continue;
            }
            if (row % block == 0 && row + block < end && drawn_at_once(picture, blocks_[row / block], x, y)) {
                row += block;
                continue;
            }
            const std::size_t stop = std::min(end - 1, (row / block + 1) * block);
            if (few_pay.worth_trying()) {
                // Rows up to the next block, a few at a time: their points
                // are taken to pixels first, and their segments are drawn
                // unless their box lies where the picture is full.
                while (row < stop) {
                    const std::size_t count = std::min(few, stop - row);
                    double px[few + 1], py[few + 1];
                    double left = inf, right = -inf, top = inf, bottom = -inf;  // a coordinate that is NaN is left out
                    for (std::size_t i = 0; i <= count; ++i) {
                        px[i] = x(series_.key(row + i));
                        py[i] = y(series_.value(row + i));
                        if (px[i] < left) left = px[i];
                        if (px[i] > right) right = px[i];
                        if (py[i] < top) top = py[i];
                        if (py[i] > bottom) bottom = py[i];
                    }
                    const bool passed = left <= right && top <= bottom && picture.full_within(left, top, right, bottom);
                    few_pay.count(passed);
                    if (!passed) {
                        for (std::size_t i = 0; i < count; ++i) picture.line(px[i], py[i], px[i + 1], py[i + 1]);
                    }
                    row += count;
                }
            } else {
                double from_x = x(series_.key(row)), from_y = y(series_.value(row));
                for (; row < stop; ++row) {
                    const double to_x = x(series_.key(row + 1)), to_y = y(series_.value(row + 1));
                    picture.line(from_x, from_y, to_x, to_y);
                    from_x = to_x;
                    from_y = to_y;
                }
            }
        }
    }

private:
    static constexpr double inf = std::numeric_limits<double>::infinity();

    // Whether the boxes of a few rows are worth making: a static cloud's
    // mostly lie where the picture is full, a walk's seldom, and then making
    // them only adds to drawing every segment. Judged on the recent tries;
    // while they seldom pass, every sixteenth block tries again, so a walk
    // that comes back to a full region is found out.
    class Payoff {
    public:
        bool worth_trying() {
            if (tries_ < 64 || passed_ * 4 >= tries_ || ++blocks_without_ >= 16) {
                blocks_without_ = 0;
                return true;
            }
            return false;
        }
        void count(bool passed) {
            passed_ += passed ? 1 : 0;
            if (++tries_ == 1024) {  // recent tries weigh more
                tries_ /= 2;
                passed_ /= 2;
            }
        }

    private:
        std::size_t tries_ = 0, passed_ = 0, blocks_without_ = 0;
    };

    // The points' extent; empty (left > right) while no row has a point.
    struct Box {
        double left = std::numeric_limits<double>::infinity(), right = -std::numeric_limits<double>::infinity();
        double low = std::numeric_limits<double>::infinity(), high = -std::numeric_limits<double>::infinity();
        bool unbroken = true;  // every row has a point: a segment joins each to the next

        void add(double key, double value) {
            if (!std::isfinite(key) || !std::isfinite(value)) {
                unbroken = false;
                return;
            }
            left = std::min(left, key);
            right = std::max(right, key);
            low = std::min(low, value);
            high = std::max(high, value);
        }
        void add(const Box& other) {
            unbroken = unbroken && other.unbroken;
            left = std::min(left, other.left);
            right = std::max(right, other.right);
            low = std::min(low, other.low);
            high = std::max(high, other.high);
        }
    };

    // Whether the segments within `box` would set no pixel that is not set:
    // mapping to pixels keeps order (or reverses it), so each mapped point
    // lies between the box's mapped corners.
    static bool unchanged(const Coverage& picture, const Box& box, const PixelAxis& x, const PixelAxis& y) {
        if (!(box.left <= box.right)) return true;  // no point, no segment
        const double x0 = x(box.left), x1 = x(box.right), y0 = y(box.low), y1 = y(box.high);
        return picture.full_within(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
    }

    // Draws the segments within `box` at once where it can: when they would
    // change nothing (the squares it lies in are full, or it lies within a
    // few pixels that are all set), or when the box lies in one pixel and its
    // rows are unbroken (each segment then sets that pixel and no other).
    static bool drawn_at_once(Coverage& picture, const Box& box, const PixelAxis& x, const PixelAxis& y) {
        if (unchanged(picture, box, x, y)) return true;
        const double x0 = x(box.left), x1 = x(box.right), y0 = y(box.low), y1 = y(box.high);
        const double left = std::min(x0, x1), right = std::max(x0, x1), top = std::min(y0, y1),
                     bottom = std::max(y0, y1);
        if (!(left >= 0 && top >= 0 && right < picture.width() && bottom < picture.height())) return false;
        const int first_column = floor_to_int(left), last_column = floor_to_int(right);
        const int first_row = floor_to_int(top), last_row = floor_to_int(bottom);
        if (first_column == last_column && first_row == last_row && box.unbroken) {
            picture.line(left, top, left, top);
            return true;
        }
        constexpr int few_pixels = 4;
        if (last_column - first_column >= few_pixels || last_row - first_row >= few_pixels) return false;
        for (int row = first_row; row <= last_row; ++row) {
            for (int column = first_column; column <= last_column; ++column) {
                if (picture.alpha(column, row) == 0) return false;
            }
        }
        return true;
    }

    const Series& series_;
    std::size_t rows_;
    std::vector<Box> blocks_, groups_;
};

}  // namespace analysis
