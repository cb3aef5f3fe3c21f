#pragma once
// One-colour pictures of many lines and markers, built in memory. A static
// receiver's track of a million rows crosses the same pixels thousands of
// times; the painter draws every crossing, while Coverage (a bit a pixel)
// remembers which squares of 8 and 64 pixels are already full and passes
// a line across a full square in one step. The pixels set are those a line
// passes through, whatever order the lines come in. Markers go into a
// MarkerField (an alpha value a pixel).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace analysis {

// floor() of a value well inside the range of int. Here a plain conversion
// and a compare: without SSE4.1, which a build for any x86-64 cannot assume,
// std::floor is a library call, and it doubled the time of a dense chart.
inline int floor_to_int(double value) {
    const int whole = static_cast<int>(value);
    return whole - (value < whole ? 1 : 0);
}
inline int ceil_to_int(double value) {
    return -floor_to_int(-value);
}

// Data to pixels along one axis: origin + (coordinate - from) · scale.
struct PixelAxis {
    double from = 0.0, origin = 0.0, scale = 1.0;
    double operator()(double coordinate) const { return origin + (coordinate - from) * scale; }
};

// Liang-Barsky: the part of the segment from (ax, ay) to (bx, by) inside the
// rectangle [left, right] × [top, bottom], as parameters 0 <= t0 <= t1 <= 1
// along it; false when no part is inside.
bool clip_segment(double ax, double ay, double bx, double by, double left, double top, double right, double bottom,
                  double& t0, double& t1);

class Coverage {
public:
    // A picture of width × height pixels, all clear.
    Coverage(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }

    // Sets every pixel the segment from (x0, y0) to (x1, y1) passes through,
    // in pixel coordinates (pixel (i, j) spans [i, i+1) × [j, j+1)). The parts
    // outside the picture are left out; so is a segment with a coordinate that
    // is not finite.
    void line(double x0, double y0, double x1, double y1) {
        // Both ends inside, in the same or neighbouring pixels (a slow walk's
        // every step): the two pixels, as a pen one pixel wide draws them.
        if (x0 >= 0 && y0 >= 0 && x1 >= 0 && y1 >= 0 && x0 < width_ && x1 < width_ && y0 < height_ && y1 < height_) {
            const int column0 = static_cast<int>(x0), row0 = static_cast<int>(y0);
            const int column1 = static_cast<int>(x1), row1 = static_cast<int>(y1);
            if (static_cast<unsigned>(column1 - column0 + 1) <= 2u && static_cast<unsigned>(row1 - row0 + 1) <= 2u) {
                add_to_block(column0 >> block_shift, row0 >> block_shift, std::uint64_t{1} << bit(column0, row0));
                add_to_block(column1 >> block_shift, row1 >> block_shift, std::uint64_t{1} << bit(column1, row1));
                return;
            }
        }
        longer_line(x0, y0, x1, y1);
    }

    // Whether a line lying within the box [left, right] × [top, bottom] would
    // change nothing, as far as the picture last counted its full squares:
    // every square of the box's part inside the picture is full, or no part
    // is inside. False for a box with a side that is not a number.
    bool full_within(double left, double top, double right, double bottom) const;

    // Adds the pixels of another picture of the same size.
    void take(const Coverage& other);

    std::uint8_t alpha(int x, int y) const {
        return (block(x >> block_shift, y >> block_shift) >> bit(x, y)) & 1 ? 255 : 0;
    }
    // Row y of the picture as alpha values, width() of them, into `alpha`.
    void row(int y, std::uint8_t* alpha) const;

private:
    // The picture is kept in squares of 8 × 8 pixels, one bit a pixel: a
    // square is full when its word has every bit set. 8 × 8 squares make a
    // tile, whose word has a bit for each full square.
    static constexpr int block_shift = 3;
    static constexpr std::uint64_t all = ~std::uint64_t{0};

    static int bit(int x, int y) { return ((y & 7) << block_shift) | (x & 7); }
    std::size_t block_index(int block_x, int block_y) const {
        return static_cast<std::size_t>(block_y) * static_cast<std::size_t>(blocks_across_) +
               static_cast<std::size_t>(block_x);
    }
    std::uint64_t block(int block_x, int block_y) const { return blocks_[block_index(block_x, block_y)]; }
    void add_to_block(int block_x, int block_y, std::uint64_t pixels) {
        std::uint64_t& word = blocks_[block_index(block_x, block_y)];
        if ((word | pixels) == word) return;
        word |= pixels;
        if (word == all) square_filled(block_x, block_y);
    }
    void square_filled(int block_x, int block_y);
    void longer_line(double x0, double y0, double x1, double y1);
    bool all_blocks_full(int x0, int y0, int x1, int y1) const;
    void count_full_blocks();
    template <int level>
    void walk(int low_x, int low_y, int high_x, int high_y, double t0, double t1);
    std::uint64_t pixels_in_square(int block_x, int block_y, double t0, double t1) const;

    int width_, height_;
    int blocks_across_, blocks_down_;  // the picture padded to whole tiles; padding counts as full
    std::vector<std::uint64_t> blocks_;
    std::vector<std::uint64_t> full_in_tile_;  // a bit for each full square of a tile
    // Full squares in each rectangle from square (0, 0), as of the last
    // count: a segment whose box of squares is all full changes nothing.
    // Counted again after some thousand segments once a square has filled;
    // a count behind the truth only means more segments are walked.
    std::vector<std::int32_t> full_blocks_before_;
    bool recount_ = false;
    int lines_since_count_ = 0;
    // The segment being walked.
    double ax_ = 0, ay_ = 0, dx_ = 0, dy_ = 0, per_dx_ = 0, per_dy_ = 0;
};

// One marker shape laid at many places, as one alpha picture: the places are
// marked first, then the shape is laid over all of them at once, each pixel
// keeping the largest alpha that falls on it.
class MarkerField {
public:
    // A picture of width × height pixels; `mask` is the shape, side × side
    // alpha values row by row.
    MarkerField(int width, int height, std::vector<std::uint8_t> mask, int side);

    // A marker with its top left corner on pixel (left, top); the part
    // outside the picture is cut off.
    void mark(int left, int top) {
        if (left < -side_ || left >= width_ || top < -side_ || top >= height_) return;  // wholly outside
        corners_[static_cast<std::size_t>((top + side_) * corners_across_ + left + side_)] = 255;
    }

    // mark(floor(x), floor(y)) for each (x, y) that `corner(i)` gives, i from
    // 0 to count, with x in [left, right] and y in [top, bottom]: the loop for
    // millions of markers. In the field's own coordinates, which start at
    // (-side, -side), every coordinate kept is at least 0 and its floor is
    // its truncation, and one test decides each marker.
    template <class Corner>
    void mark_each(std::size_t count, const Corner& corner, double left, double top, double right, double bottom) {
        const double shift = side_;
        const double low_x = std::max(left, -shift) + shift, high_x = right + shift, end_x = width_ + shift;
        const double low_y = std::max(top, -shift) + shift, high_y = bottom + shift, end_y = height_ + shift;
        std::uint8_t* const corners = corners_.data();
        const auto across = static_cast<std::size_t>(corners_across_);
        for (std::size_t i = 0; i < count; ++i) {
            const auto [x, y] = corner(i);
            const double fx = x + shift, fy = y + shift;
            if ((fx >= low_x) & (fx <= high_x) & (fx < end_x) & (fy >= low_y) & (fy <= high_y) & (fy < end_y)) {
                corners[static_cast<std::size_t>(static_cast<int>(fy)) * across +
                        static_cast<std::size_t>(static_cast<int>(fx))] = 255;
            }
        }
    }

    // Adds the markers of another field of the same size and shape.
    void take(const MarkerField& other);

    // The picture, width() × height() values row by row.
    std::vector<std::uint8_t> alpha() const;

private:
    int width_, height_, side_;
    std::vector<std::uint8_t> mask_;
    // Corners from (-side, -side) on, 255 where a marker has one.
    int corners_across_;
    std::vector<std::uint8_t> corners_;
};

}  // namespace analysis
