// The pixel pictures behind dense row-order curves: which pixels a line
// sets, and markers kept at their largest alpha.
#include "coverage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "distinct_points.hpp"
#include "key_order_summary.hpp"
#include "row_order_boxes.hpp"

namespace {

using analysis::Coverage;
using analysis::MarkerField;

struct Segment {
    double x0, y0, x1, y1;
};

std::vector<bool> pixels_of(const Coverage& picture) {
    std::vector<bool> set;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) set.push_back(picture.alpha(x, y) == 255);
    }
    return set;
}

// Distance from the centre of pixel (x, y) to the segment.
double distance_to(const Segment& s, int x, int y) {
    const double px = x + 0.5, py = y + 0.5, dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    const double length2 = dx * dx + dy * dy;
    const double t = length2 == 0 ? 0 : std::clamp(((px - s.x0) * dx + (py - s.y0) * dy) / length2, 0.0, 1.0);
    return std::hypot(s.x0 + t * dx - px, s.y0 + t * dy - py);
}

TEST(Coverage, SetsThePixelsALinePassesThroughAndNoOthers) {
    const Segment cases[] = {
        {0.5, 0.5, 20.5, 0.5}, {3.2, 17.9, 3.2, 1.1},  {0, 0, 29.99, 19.99}, {29.5, 0.2, 0.3, 19.7},
        {4, 4, 12, 4},         {12, 4, 4, 4},          {8, 2, 8, 15},        {8, 15, 8, 2},  // on pixel edges
        {-40, -30, 70, 50},    {15.5, 9.5, 15.5, 9.5}, {5.1, 5.1, 7.2, 6.9}, {29.9, 19.9, 29.99, 19.99},
        {-5, 10, -1, 10},      {31, -3, 40, 25},
    };
    for (const Segment& s : cases) {
        Coverage picture(30, 20);
        picture.line(s.x0, s.y0, s.x1, s.y1);
        // Every pixel a fine walk along the segment meets is set (an end that
        // only touches a pixel's edge may leave it out); each set pixel lies
        // within a pixel of the segment.
        for (int i = 0; i < 10000; ++i) {
            const double t = (i + 0.5) / 10000.0;
            const double x = s.x0 + t * (s.x1 - s.x0), y = s.y0 + t * (s.y1 - s.y0);
            if (x < 0 || y < 0 || x >= 30 || y >= 20) continue;
            EXPECT_EQ(picture.alpha(static_cast<int>(x), static_cast<int>(y)), 255)
                << s.x0 << "," << s.y0 << " to " << s.x1 << "," << s.y1 << " at t=" << t;
        }
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 30; ++x) {
                if (picture.alpha(x, y) == 255) {
                    EXPECT_LE(distance_to(s, x, y), std::sqrt(0.5) + 1e-9)
                        << s.x0 << "," << s.y0 << " to " << s.x1 << "," << s.y1 << ": pixel " << x << "," << y;
                } else {
                    EXPECT_EQ(picture.alpha(x, y), 0);
                }
            }
        }
    }
    // A step to a diagonal neighbour is drawn as a one-pixel pen draws it:
    // the two pixels, not the corner between them.
    Coverage step(30, 20);
    step.line(5.1, 5.1, 6.2, 6.9);
    std::vector<bool> expected(30 * 20);
    expected[5 * 30 + 5] = expected[6 * 30 + 6] = true;
    EXPECT_EQ(pixels_of(step), expected);

    Coverage picture(30, 20);
    picture.line(std::nan(""), 1, 5, 5);
    picture.line(1, 1, std::numeric_limits<double>::infinity(), 5);
    const auto set = pixels_of(picture);
    EXPECT_EQ(std::count(set.begin(), set.end(), true), 0);
}

TEST(Coverage, FullSquaresPassedOverLoseNoPixel) {
    // Enough segments to fill most of the picture (its size no multiple of
    // the squares), then more: the picture equals the union of the segments
    // each drawn alone, where nothing is full and every pixel is walked.
    std::mt19937 random(20261215);
    std::normal_distribution<double> across(70, 30), down(40, 20);
    std::vector<Segment> segments;
    double x = 70, y = 40;
    for (int i = 0; i < 12000; ++i) {
        const double nx = across(random), ny = down(random);
        segments.push_back({x, y, nx, ny});
        x = nx;
        y = ny;
    }
    Coverage all(150, 75), first_half(150, 75), second_half(150, 75);
    std::vector<bool> alone(150 * 75);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        all.line(s.x0, s.y0, s.x1, s.y1);
        (i < segments.size() / 2 ? first_half : second_half).line(s.x0, s.y0, s.x1, s.y1);
        Coverage one(150, 75);
        one.line(s.x0, s.y0, s.x1, s.y1);
        const auto pixels = pixels_of(one);
        for (std::size_t p = 0; p < alone.size(); ++p) alone[p] = alone[p] || pixels[p];
    }
    const auto set = pixels_of(all);
    EXPECT_GT(std::count(set.begin(), set.end(), true), 150 * 75 / 2);  // full squares did occur
    EXPECT_EQ(set, alone);
    // Two pictures of halves put together are the picture of the whole.
    first_half.take(second_half);
    EXPECT_EQ(pixels_of(first_half), set);
}

TEST(Coverage, MarkersKeepTheLargestAlphaAndAreCutAtTheEdges) {
    const std::vector<std::uint8_t> shape = {0, 90, 0, 90, 255, 90, 0, 90, 0};  // a small plus, 3 × 3
    MarkerField field(6, 5, shape, 3);
    const std::pair<int, int> corners[] = {{0, 0}, {1, 0}, {4, 3}, {-2, 2}, {-3, 0}, {6, 1}};
    for (const auto& [left, top] : corners) field.mark(left, top);
    const auto alpha = field.alpha();
    ASSERT_EQ(alpha.size(), 30u);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            std::uint8_t expected = 0;
            for (const auto& [left, top] : corners) {
                const int i = x - left, j = y - top;
                if (i >= 0 && i < 3 && j >= 0 && j < 3) expected = std::max(expected, shape[j * 3 + i]);
            }
            EXPECT_EQ(alpha[y * 6 + x], expected) << x << "," << y;
        }
    }
    // The same markers placed in two fields, one taken into the other: the
    // same picture.
    MarkerField first(6, 5, shape, 3), second(6, 5, shape, 3);
    for (std::size_t i = 0; i < std::size(corners); ++i)
        (i % 2 == 0 ? first : second).mark(corners[i].first, corners[i].second);
    first.take(second);
    EXPECT_EQ(first.alpha(), alpha);

    // Laid from coordinates at once, kept within bounds: the markers whose
    // corners' floors mark() is given, for those within the bounds, and the
    // field's own edges cut the same. Fractions either side of a pixel's
    // edge, negative ones among them, a coordinate that is not a number.
    const std::pair<double, double> at[] = {
        {0.0, 0.0},  {1.99, -0.01}, {4.5, 3.0},  {-2.5, 2.2}, {-3.0, 0.0},         {-3.01, 0}, {5.99, 1.0},  {6.0, 1.0},
        {2.0, 4.99}, {2.0, 5.0},    {3.2, -3.0}, {3.2, -3.1}, {std::nan(""), 1.0}, {1.0, 3.5}, {5.995, -1.0}};
    const struct {
        double left, top, right, bottom;
    } bounds[] = {{-2.75, -3.05, 5.995, 3.5}, {-3.5, -3.5, 6.5, 5.5}};  // within the field, beyond it
    for (const auto& [left, top, right, bottom] : bounds) {
        MarkerField each(6, 5, shape, 3), one_by_one(6, 5, shape, 3);
        each.mark_each(
            std::size(at), [&](std::size_t i) { return at[i]; }, left, top, right, bottom);
        for (const auto& [x, y] : at) {
            if (x >= left && x <= right && y >= top && y <= bottom) {
                one_by_one.mark(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
            }
        }
        EXPECT_EQ(each.alpha(), one_by_one.alpha()) << left;
        EXPECT_NE(each.alpha(), MarkerField(6, 5, shape, 3).alpha());
    }
}

}  // namespace

namespace summary_test {

struct Series {
    std::vector<double> keys, values;
    std::size_t size() const { return keys.size(); }
    double key(std::size_t row) const { return keys[row]; }
    double value(std::size_t row) const { return values[row]; }
};

using Summary = analysis::KeyOrderSummary<Series>;

// The pixels of the line through `rows` in order, broken at a row without a
// value, as a one-pixel pen draws it.
std::vector<bool> line_pixels(const Series& s, const std::vector<std::size_t>& rows, const analysis::PixelAxis& x,
                              const analysis::PixelAxis& y, int width, int height) {
    Coverage picture(width, height);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::size_t a = rows[i - 1], b = rows[i];
        picture.line(x(s.key(a)), y(s.value(a)), x(s.key(b)), y(s.value(b)));  // NaN: no segment
    }
    return pixels_of(picture);
}

// The pixels the given rows' points are in, within the picture's rows.
std::vector<std::pair<double, double>> marker_cells(const Series& s, const std::vector<std::size_t>& rows,
                                                    const analysis::PixelAxis& x, const analysis::PixelAxis& y,
                                                    int height) {
    std::vector<std::pair<double, double>> cells;
    for (const std::size_t row : rows) {
        const double px = std::floor(x(s.key(row))), py = std::floor(y(s.value(row)));
        if (std::isnan(s.value(row)) || py < 0 || py >= height) continue;
        cells.emplace_back(px, py);
    }
    return cells;
}

}  // namespace summary_test

// A day-long series drawn from its summary marks the pixels that drawing
// every row marks and no other, at every zoom from thousands of rows a pixel
// column to less than one: noise, a spike, a flat stretch, runs without a
// value, clock steps shared by several rows, a view of part of the rows.
TEST(KeyOrderSummary, DrawsThePixelsEveryRowDraws) {
    using namespace summary_test;
    std::mt19937_64 random(27);
    std::normal_distribution<double> noise(0.0, 1.0);
    Series s;
    for (int i = 0; i < 300000; ++i) {
        s.keys.push_back(std::floor(i / 3.0));  // three rows a second
        double v = 50 + 0.05 * std::sin(i / 5000.0) + 0.01 * noise(random);
        if (i % 70001 == 0) v += 0.3;                                      // a spike
        if (i > 150000 && i < 160000) v = 50.02;                           // flat
        if (i % 9973 < 3 || (i > 200000 && i < 200500)) v = std::nan("");  // no value
        s.values.push_back(v);
    }
    const Summary summary(s);
    constexpr int width = 400, height = 300;
    const struct {
        const char* what;
        double first_key, last_key;  // across the picture
        double low, high;            // up it
        std::size_t begin, end;      // the rows drawn
    } views[] = {
        {"everything", 0, 100000, 49.9, 50.4, 0, 300000},
        {"everything, values cut", 0, 100000, 49.98, 50.03, 0, 300000},
        {"an hour", 20000, 23600, 49.9, 50.1, 59000, 71500},
        {"the gap and the flat", 49000, 67000, 49.95, 50.1, 140000, 210000},
        {"a minute", 33000, 33060, 49.9, 50.1, 98990, 99200},
        {"seconds, rows apart", 40000, 40010, 49.9, 50.1, 119990, 120040},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.what);
        const analysis::PixelAxis x{v.first_key, 0, width / (v.last_key - v.first_key)};
        const analysis::PixelAxis y{v.low, height, -height / (v.high - v.low)};
        std::vector<std::size_t> every(v.end - v.begin);
        std::iota(every.begin(), every.end(), v.begin);
        std::vector<std::size_t> line;
        summary.line(v.begin, v.end, x, line);
        EXPECT_TRUE(std::is_sorted(line.begin(), line.end()));
        EXPECT_EQ(line_pixels(s, line, x, y, width, height), line_pixels(s, every, x, y, width, height));

        std::vector<std::size_t> markers;
        summary.markers(v.begin, v.end, x, y, 0, height - 1, markers);
        auto drawn = marker_cells(s, markers, x, y, height);
        auto expected = marker_cells(s, every, x, y, height);
        const std::size_t kept = drawn.size();
        std::sort(drawn.begin(), drawn.end());
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(drawn, expected);
        EXPECT_EQ(kept, expected.size());  // one row a pixel
        if (std::string(v.what) == "everything") {
            // What the painter is given follows the pixels: four rows a
            // column, a few more where a row breaks the line.
            EXPECT_LT(line.size(), 6u * width);
            EXPECT_LT(markers.size(), 20000u);
        }
    }
}

// A static receiver's cloud in row order, drawn with the runs of rows that
// lie where the picture is full passed over, sets the pixels that drawing
// every segment sets and no other: the whole cloud, its core, its rim, a
// view the cloud leaves partly, rows from the middle of a block, and rows
// without a point (no key, no value) that break the line.
TEST(RowOrderBoxes, DrawsThePixelsEveryRowDraws) {
    using namespace summary_test;
    std::mt19937_64 random(28);
    std::normal_distribution<double> cloud(0.0, 0.01);
    Series s;
    for (int i = 0; i < 400000; ++i) {
        double east = cloud(random), north = cloud(random);
        if (i > 300000) {  // then a slow walk away from it
            east = s.keys.back() + 0.0005 * cloud(random) / 0.01;
            north = s.values.back() + 0.0005 * cloud(random) / 0.01;
        }
        if (i % 7919 == 0) east = std::nan("");
        if (i % 6007 < 2) north = std::nan("");
        s.keys.push_back(east);
        s.values.push_back(north);
    }
    const analysis::RowOrderBoxes<Series> boxes(s);
    constexpr int width = 500, height = 400;
    const struct {
        const char* what;
        double left, right, low, high;  // the view
        std::size_t begin, end;         // the rows drawn
        int pixels;                     // at least this many set
    } views[] = {
        {"everything", -0.06, 0.06, -0.05, 0.05, 0, 400000, 1000},
        {"the core", -0.01, 0.01, -0.008, 0.008, 0, 400000, 1000},
        {"the rim", 0.025, 0.045, -0.01, 0.01, 0, 400000, 1000},
        {"half out of view", 0.0, 0.12, -0.1, 0.0, 0, 400000, 1000},
        {"rows from mid-block", -0.06, 0.06, -0.05, 0.05, 100003, 333331, 1000},
        {"the walk", -0.06, 0.06, -0.05, 0.05, 290001, 399990, 1000},
        // Runs of the walk within one pixel, some of them broken by a row
        // without a point, and some on the picture's edges.
        {"the walk from far away", -3.0, 3.0, -2.5, 2.5, 290001, 399990, 30},
        {"the walk at the edges", 0.0, 6.0, 0.0, 5.0, 290001, 399990, 5},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.what);
        const analysis::PixelAxis x{v.left, 0, width / (v.right - v.left)};
        const analysis::PixelAxis y{v.low, height, -height / (v.high - v.low)};
        Coverage passed_over(width, height);
        boxes.line(passed_over, v.begin, v.end, x, y);
        std::vector<std::size_t> every(v.end - v.begin);
        std::iota(every.begin(), every.end(), v.begin);
        const std::vector<bool> expected = line_pixels(s, every, x, y, width, height);
        EXPECT_EQ(pixels_of(passed_over), expected);
        EXPECT_GT(std::count(expected.begin(), expected.end(), true), v.pixels);
    }
}

// The first row of each point, found through a table that grows many times:
// every point once, at its first row, in row order; rows without a point
// left out; nothing once the points are too many.
TEST(DistinctPoints, FindsTheFirstRowOfEachPoint) {
    using summary_test::Series;
    // 20,000 points on a grid, each seen at five rows in a shuffled order,
    // with -0 beside 0 (the same pixel, another point) and NaN rows.
    std::mt19937_64 random(20261218);
    std::vector<std::pair<double, double>> grid;
    for (int i = 0; i < 200; ++i) {
        for (int j = 0; j < 100; ++j) grid.emplace_back(1e-7 * i, 37.5 + 1e-9 * j);
    }
    grid[1] = {-0.0, 37.5};  // beside (0, 37.5)
    Series s;
    for (int round = 0; round < 5; ++round) {
        std::shuffle(grid.begin(), grid.end(), random);
        for (const auto& [key, value] : grid) {
            s.keys.push_back(key);
            s.values.push_back(value);
        }
        s.keys.push_back(std::nan(""));
        s.values.push_back(1.0);
        s.keys.push_back(2.0);
        s.values.push_back(std::numeric_limits<double>::infinity());
    }
    const auto firsts = analysis::first_row_of_each_point(s);
    ASSERT_TRUE(firsts.has_value());
    // The rows of the first round, in order: each point's first.
    std::vector<std::size_t> first_round(grid.size());
    std::iota(first_round.begin(), first_round.end(), 0);
    EXPECT_EQ(*firsts, first_round);

    // Worth it up to a quarter of the rows, or the most asked for.
    EXPECT_FALSE(analysis::first_row_of_each_point(s, 19999).has_value());
    EXPECT_TRUE(analysis::first_row_of_each_point(s, 20000).has_value());
    Series spread = s;
    spread.keys.resize(79000);  // 20,000 points in 79,000 rows: more than a quarter
    spread.values.resize(79000);
    EXPECT_FALSE(analysis::first_row_of_each_point(spread).has_value());
    EXPECT_TRUE(analysis::first_row_of_each_point(Series{}).has_value());
}

// Runs of rows within a pixel or a few, between rows without a point: an
// unbroken run within one pixel sets it at once; a run broken at every other
// row has no segment, and sets nothing; a run across four pixels, diagonally
// through their corner, sets two of them.
TEST(RowOrderBoxes, ARunWithinAFewPixelsSetsWhatItsSegmentsSet) {
    using namespace summary_test;
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    Series s;
    const auto add = [&](double key, double value) {
        s.keys.push_back(key);
        s.values.push_back(value);
    };
    for (int row = 0; row < 64; ++row) add(none, none);
    for (int row = 64; row <= 128; ++row)
        add(10.1 + 0.001 * (row % 7), 10.2 + 0.001 * (row % 5));  // a block and the row after
    for (int row = 129; row < 192; ++row) add(none, none);
    for (int row = 192; row <= 256; ++row) add(row % 2 == 0 ? 20.5 : none, 20.5);
    for (int row = 257; row < 384; ++row) add(none, none);
    for (int row = 384; row <= 448; ++row) add(row % 2 == 0 ? 30.5 : 31.5, row % 2 == 0 ? 20.5 : 21.5);
    for (int row = 449; row < 470; ++row) add(none, none);

    const analysis::RowOrderBoxes<Series> boxes(s);
    const analysis::PixelAxis x{0, 0, 1}, y{0, 0, 1};
    Coverage picture(40, 30);
    boxes.line(picture, 0, s.size(), x, y);
    std::vector<std::size_t> every(s.size());
    std::iota(every.begin(), every.end(), 0);
    const std::vector<bool> expected = line_pixels(s, every, x, y, 40, 30);
    EXPECT_EQ(pixels_of(picture), expected);
    EXPECT_EQ(std::count(expected.begin(), expected.end(), true), 3);
    EXPECT_EQ(picture.alpha(10, 10), 255);
    EXPECT_EQ(picture.alpha(30, 20), 255);
    EXPECT_EQ(picture.alpha(31, 21), 255);
}
