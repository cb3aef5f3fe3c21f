/*
 * Draws lines into a bitmap and markers into an alpha picture, doing as little work as possible
 * where pixels are already set. A segment is clipped, dropped if its box of squares was full at
 * the last count, and otherwise walked through tiles of 64 pixels, then squares of 8, down to the
 * pixels of one square. Bits are only ever added, through add_to_block, which keeps the record of
 * full squares in step. The segment being walked sits in member fields, so one Coverage cannot
 * draw two lines at once. Markers are first noted as corners, and the shape is applied when the
 * picture is asked for.
 */
#include "coverage.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace analysis {

// Each side in turn narrows t0..t1: p tells whether the segment heads in (negative) or out
// (positive) across it, q how far the start lies inside. From (-5, 0) to (5, 10) in a rectangle
// from 0 to 10 both ways, the left side gives t = -5 / -10, so t0 becomes 0.5 and t1 stays 1.
bool clip_segment(double ax, double ay, double bx, double by, double left, double top, double right, double bottom,
                  double& t0, double& t1) {
    t0 = 0;
    t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - left, right - ax, ay - top, bottom - ay};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this side: the segment is wholly within it or wholly beyond it, and dividing
        // by p would fail.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
    }
    return true;
}

namespace {
constexpr int tile_shift = 6;  // 64 pixels
// Rounds up to a multiple of 64, so 100 pixels become 128; zero and negative sizes give 0.
int whole_tiles(int pixels) {
    constexpr int tile = 1 << tile_shift;
    return (std::max(pixels, 0) + tile - 1) / tile * tile;
}
}  // namespace

Coverage::Coverage(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      blocks_across_(whole_tiles(width) >> block_shift),
      blocks_down_(whole_tiles(height) >> block_shift),
      blocks_(static_cast<std::size_t>(blocks_across_) * static_cast<std::size_t>(blocks_down_)),
      full_in_tile_(blocks_.size() >> (2 * block_shift)),
      full_blocks_before_(static_cast<std::size_t>(blocks_across_ + 1) * static_cast<std::size_t>(blocks_down_ + 1)) {
    // Sets the padding pixels beforehand. With a width of 100, columns 100 to 127 start set;
    // otherwise a square on the picture's edge could never become full.
    const int across = blocks_across_ << block_shift, down = blocks_down_ << block_shift;
    for (int y = 0; y < down; ++y) {
        for (int x = y < height_ ? width_ : 0; x < across; ++x) {
            add_to_block(x >> block_shift, y >> block_shift, std::uint64_t{1} << bit(x, y));
        }
    }
    count_full_blocks();
}

// A tile holds 8 × 8 squares as a square holds 8 × 8 pixels, so bit() serves for both levels.
void Coverage::square_filled(int block_x, int block_y) {
    const int tiles_across = blocks_across_ >> block_shift;
    full_in_tile_[static_cast<std::size_t>((block_y >> block_shift) * tiles_across + (block_x >> block_shift))] |=
        std::uint64_t{1} << bit(block_x, block_y);
    recount_ = true;
}

// Goes through add_to_block rather than merging the words directly, so squares that fill up by the
// merge are recorded too. A picture of another size is ignored.
void Coverage::take(const Coverage& other) {
    if (other.width_ != width_ || other.height_ != height_) return;
    for (int y = 0; y < blocks_down_; ++y) {
        for (int x = 0; x < blocks_across_; ++x) add_to_block(x, y, other.block(x, y));
    }
}

void Coverage::row(int y, std::uint8_t* alpha) const {
    const int shift = (y & 7) << block_shift;
    for (int x = 0; x < width_; ++x) {
        alpha[x] = (block(x >> block_shift, y >> block_shift) >> (shift | (x & 7))) & 1 ? 255 : 0;
    }
}

// Builds a summed-area table: each entry is the one above it plus the full squares so far in this
// row. Row 0 and column 0 stay zero, so lookups at the picture's edge need no special case.
void Coverage::count_full_blocks() {
    const auto at = [&](int x, int y) { return static_cast<std::size_t>(y * (blocks_across_ + 1) + x); };
    for (int y = 0; y < blocks_down_; ++y) {
        std::int32_t in_row = 0;
        for (int x = 0; x < blocks_across_; ++x) {
            in_row += block(x, y) == all ? 1 : 0;
            full_blocks_before_[at(x + 1, y + 1)] = full_blocks_before_[at(x + 1, y)] + in_row;
        }
    }
    recount_ = false;
    lines_since_count_ = 0;
}

// Counts the full squares of the box, both corners included, from four table entries. An outdated
// table can only count too few, because a full square never empties again.
bool Coverage::all_blocks_full(int x0, int y0, int x1, int y1) const {
    const int across = blocks_across_ + 1;
    const auto at = [&](int x, int y) { return full_blocks_before_[static_cast<std::size_t>(y * across + x)]; };
    const std::int32_t full = at(x1 + 1, y1 + 1) - at(x0, y1 + 1) - at(x1 + 1, y0) + at(x0, y0);
    return full == (x1 - x0 + 1) * (y1 - y0 + 1);
}

bool Coverage::full_within(double left, double top, double right, double bottom) const {
    // Written as a negated test so that NaN fails it as well.
    if (!(left <= right && top <= bottom)) return false;
    if (width_ == 0 || height_ == 0 || right < 0 || bottom < 0 || left > width_ || top > height_) return true;
    const auto square = [](double pixel, int count) {
        // Clamping comes before the conversion to int, which would be undefined for huge or
        // infinite values.
        return static_cast<int>(std::clamp(pixel, 0.0, static_cast<double>(count << block_shift) - 1)) >> block_shift;
    };
    return all_blocks_full(square(left, blocks_across_), square(top, blocks_down_), square(right, blocks_across_),
                           square(bottom, blocks_down_));
}

void Coverage::longer_line(double x0, double y0, double x1, double y1) {
    if (width_ == 0 || height_ == 0) return;
    const auto inside = [](double v, int size) { return v >= 0 && v <= size; };  // false for NaN
    double t0 = 0, t1 = 1;
    if (!(inside(x0, width_) && inside(x1, width_) && inside(y0, height_) && inside(y1, height_))) {
        // Both ends beyond the same side: nothing to clip.
        if ((x0 < 0 && x1 < 0) || (x0 > width_ && x1 > width_) || (y0 < 0 && y1 < 0) || (y0 > height_ && y1 > height_))
            return;
        // Clipping computes with differences of the coordinates, which an infinite or NaN end
        // would spoil.
        if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
        if (!clip_segment(x0, y0, x1, y1, 0, 0, width_, height_, t0, t1)) return;
    }
    const int column0 = static_cast<int>(x0), row0 = static_cast<int>(y0);
    const int column1 = static_cast<int>(x1), row1 = static_cast<int>(y1);
    if (t0 == 0 && t1 == 1 && std::abs(column1 - column0) <= 1 && std::abs(row1 - row0) <= 1 && column0 < width_ &&
        column1 < width_ && row0 < height_ && row1 < height_) {
        // Neighbours: the two pixels, as a pen one pixel wide draws them.
        add_to_block(column0 >> block_shift, row0 >> block_shift, std::uint64_t{1} << bit(column0, row0));
        add_to_block(column1 >> block_shift, row1 >> block_shift, std::uint64_t{1} << bit(column1, row1));
        return;
    }
    // A recount passes over every square, so it waits for 4096 segments to get here after a square
    // has filled.
    if (recount_ && ++lines_since_count_ >= 4096) count_full_blocks();
    // The squares of the visible part's box (its coordinates are >= 0).
    const double from_x = x0 + t0 * (x1 - x0), from_y = y0 + t0 * (y1 - y0);
    const double to_x = x0 + t1 * (x1 - x0), to_y = y0 + t1 * (y1 - y0);
    const auto square = [](double pixel, int count) {
        // A coordinate may equal the picture's size: 128 in a picture 128 wide gives square 16,
        // which is brought back to the last one, 15.
        return std::min(static_cast<int>(pixel) >> block_shift, count - 1);
    };
    const int left = square(std::min(from_x, to_x), blocks_across_),
              right = square(std::max(from_x, to_x), blocks_across_);
    const int top = square(std::min(from_y, to_y), blocks_down_), bottom = square(std::max(from_y, to_y), blocks_down_);
    if (all_blocks_full(left, top, right, bottom)) return;
    // The unclipped segment is kept, so t0 and t1 mean the same points at every level.
    ax_ = x0;
    ay_ = y0;
    dx_ = x1 - x0;
    dy_ = y1 - y0;
    per_dx_ = dx_ != 0 ? 1 / dx_ : 0;  // unused when 0
    per_dy_ = dy_ != 0 ? 1 / dy_ : 0;
    // A short segment starts at the finest level that holds all of it.
    constexpr int cells = 1 << block_shift;
    if (left == right && top == bottom) {
        add_to_block(left, top, pixels_in_square(left, top, t0, t1));
    } else if (left / cells == right / cells && top / cells == bottom / cells) {
        const int tile_x = left / cells, tile_y = top / cells;
        walk<1>(tile_x * cells, tile_y * cells, tile_x * cells + cells - 1, tile_y * cells + cells - 1, t0, t1);
    } else {
        walk<2>(0, 0, (blocks_across_ >> block_shift) - 1, (blocks_down_ >> block_shift) - 1, t0, t1);
    }
}

// Visits the cells of one level (tiles or squares) that the segment crosses
// between t0 and t1, within the cells low..high of that level: a cell already
// full is passed over whole, any other is walked a level finer.
template <int level>
void Coverage::walk(int low_x, int low_y, int high_x, int high_y, double t0, double t1) {
    // The cell size is 8 or 64. Both are powers of two, so the scaling is exact and the edge tests
    // below can compare with ==.
    constexpr double size = 1 << (block_shift * level), per_size = 1 / size;
    const double start_x = ax_ + t0 * dx_, start_y = ay_ + t0 * dy_;
    int x = floor_to_int(start_x * per_size), y = floor_to_int(start_y * per_size);
    // On a cell's edge and heading back across it: the cell behind that edge.
    if (dx_ < 0 && x * size == start_x) --x;
    if (dy_ < 0 && y * size == start_y) --y;
    // Rounding can place the start just outside the cells allowed, which would index the wrong
    // word.
    x = std::clamp(x, low_x, high_x);
    y = std::clamp(y, low_y, high_y);

    const int step_x = dx_ > 0 ? 1 : -1, step_y = dy_ > 0 ? 1 : -1;
    constexpr double never = std::numeric_limits<double>::infinity();
    // The value of t at which the segment meets the next vertical edge. With 8-pixel cells, ax_ =
    // 3 and dx_ = 20, that is (8 - 3) / 20 = 0.25, and each further edge adds 8 / 20 = 0.4. A
    // direction without movement never meets an edge.
    double next_x = dx_ != 0 ? ((x + (dx_ > 0 ? 1 : 0)) * size - ax_) * per_dx_ : never;
    double next_y = dy_ != 0 ? ((y + (dy_ > 0 ? 1 : 0)) * size - ay_) * per_dy_ : never;
    const double across_x = dx_ != 0 ? size * std::abs(per_dx_) : never;
    const double across_y = dy_ != 0 ? size * std::abs(per_dy_) : never;
    double t = t0;
    for (;;) {
        const double end = std::min({next_x, next_y, t1});
        constexpr int cells = 1 << block_shift;
        if constexpr (level == 1) {
            if (block(x, y) != all) add_to_block(x, y, pixels_in_square(x, y, t, end));
        } else {
            const int tiles_across = blocks_across_ >> block_shift;
            if (full_in_tile_[static_cast<std::size_t>(y * tiles_across + x)] != all) {
                walk<1>(x * cells, y * cells, x * cells + cells - 1, y * cells + cells - 1, t, end);
            }
        }
        if (end >= t1) return;
        // On a tie, at a cell's corner, y steps first and x follows in the next round after a
        // stretch of no length.
        if (next_x < next_y) {
            x += step_x;
            t = next_x;
            next_x += across_x;
            if (x < low_x || x > high_x) return;
        } else {
            y += step_y;
            t = next_y;
            next_y += across_y;
            if (y < low_y || y > high_y) return;
        }
    }
}

// The pixels of square (block_x, block_y) that the segment passes through
// between t0 and t1, row by row: in each row, those from where the segment
// is furthest left to where it is furthest right. A pixel is passed through
// when the segment meets its inside, or lies along its upper or left edge.
std::uint64_t Coverage::pixels_in_square(int block_x, int block_y, double t0, double t1) const {
    constexpr int cells = 1 << block_shift;
    double top_x = ax_ + t0 * dx_, top_y = ay_ + t0 * dy_;
    double bottom_x = ax_ + t1 * dx_, bottom_y = ay_ + t1 * dy_;
    // From here on the segment runs downwards, whichever way it was drawn.
    if (top_y > bottom_y) {
        std::swap(top_x, bottom_x);
        std::swap(top_y, bottom_y);
    }
    const int low_x = block_x * cells, low_y = block_y * cells;
    const bool level = bottom_y == top_y;
    const double across_per_down = level ? 0 : (bottom_x - top_x) / (bottom_y - top_y);
    const int first = std::max(floor_to_int(top_y), low_y);
    // A segment ending at y = 5.0 only touches row 5, so its last row is 4; a level one lying at y
    // = 5.0 belongs to row 5.
    const int last = std::min(level ? floor_to_int(top_y) : ceil_to_int(bottom_y) - 1, low_y + cells - 1);
    std::uint64_t pixels = 0;
    double left_end = first > top_y ? top_x + (first - top_y) * across_per_down : top_x;  // where it enters the row
    for (int y = first; y <= last; ++y) {
        // From (1, 0.5) to (5, 2.5) the row ends fall at x = 2, 4 and 5, which sets pixel 1 in row
        // 0, pixels 2 and 3 in row 1, and pixel 4 in row 2.
        const double right_end = y + 1 >= bottom_y ? bottom_x : top_x + (y + 1 - top_y) * across_per_down;
        const double left = std::min(left_end, right_end), right = std::max(left_end, right_end);
        left_end = right_end;
        const int from = std::max(floor_to_int(left), low_x);
        const int to = std::min(right > left ? ceil_to_int(right) - 1 : floor_to_int(left), low_x + cells - 1);
        if (from > to) continue;
        // Pixels 2 to 3 give 0xff >> 6 = 3, shifted by 2 to 0x0c. The skip above keeps the shift
        // count within 0 to 7.
        const auto run = (std::uint64_t{0xff} >> (cells - 1 - (to - from))) << (from - low_x);
        pixels |= run << ((y - low_y) << block_shift);
    }
    return pixels;
}

MarkerField::MarkerField(int width, int height, std::vector<std::uint8_t> mask, int side)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      side_(std::max(side, 0)),
      mask_(std::move(mask)),
      corners_across_(width_ + side_),
      corners_(static_cast<std::size_t>(corners_across_) * static_cast<std::size_t>(height_ + side_)) {
    // A mask of the wrong length is cut or filled up with transparent values, so alpha() can index
    // side × side entries.
    mask_.resize(static_cast<std::size_t>(side_) * static_cast<std::size_t>(side_));
}

void MarkerField::take(const MarkerField& other) {
    for (std::size_t i = 0; i < corners_.size() && i < other.corners_.size(); ++i) corners_[i] |= other.corners_[i];
}

std::vector<std::uint8_t> MarkerField::alpha() const {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    // Pixel (x, y) lies at (i, j) in the shape of the marker whose corner is
    // (x - i, y - j): for each (i, j), every row takes the corners shifted so.
    for (int j = 0; j < side_; ++j) {
        for (int i = 0; i < side_; ++i) {
            const std::uint8_t value = mask_[static_cast<std::size_t>(j * side_ + i)];
            // Each shape pixel costs a pass over the whole picture, so transparent ones are
            // skipped.
            if (value == 0) continue;
            for (int y = 0; y < height_; ++y) {
                // Corners are stored offset by side_, and i and j stay below it, so the index is
                // never negative. With side 5, pixel (0, 0) and (i, j) = (2, 1), the corner (-2,
                // -1) is read at row 4, column 3.
                const std::uint8_t* corner =
                    corners_.data() + static_cast<std::size_t>((y - j + side_) * corners_across_ + side_ - i);
                std::uint8_t* pixel = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
                // A corner is 0 or 255, so the AND yields either nothing or the shape's value
                // without a branch.
                for (int x = 0; x < width_; ++x) pixel[x] = std::max<std::uint8_t>(pixel[x], corner[x] & value);
            }
        }
    }
    return out;
}

}  // namespace analysis
