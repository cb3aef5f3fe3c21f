#include "row_order_curve.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "coverage.hpp"
#include "distinct_points.hpp"
#include "marker_stamps.hpp"
#include "parts.hpp"
#include "row_order_boxes.hpp"

namespace analysis {

QVector<QCPCurveData> row_order_points(const AxisData& xs, const AxisData& ys) {
    const std::size_t rows = xs.size();
    QVector<QCPCurveData> points;
    points.resize(static_cast<qsizetype>(rows));
    QCPCurveData* const out = points.data();
    in_parts(rows, parts_for(rows, 100'000), [&](std::size_t first, std::size_t end, std::size_t) {
        for (std::size_t row = first; row < end; ++row) {
            out[row] = QCPCurveData(static_cast<double>(row), xs[row], ys[row]);
        }
    });
    return points;
}

namespace {

using marker_stamps::DeviceGrid;
using marker_stamps::marker_mask;
using marker_stamps::MarkerMask;
using marker_stamps::painted_markers;
using marker_stamps::stamp_markers;

// Key and value to pixels for linear axes, the key across: two multiply-adds
// instead of two calls through QCPAxis per point.
struct PixelMap {
    double x0, x_scale, y0, y_scale;
    double key0, value0;

    PixelMap(const QCPAxis& key_axis, const QCPAxis& value_axis)
        : key0(key_axis.range().lower), value0(value_axis.range().lower) {
        x0 = key_axis.coordToPixel(key0);
        x_scale = (key_axis.coordToPixel(key_axis.range().upper) - x0) / key_axis.range().size();
        y0 = value_axis.coordToPixel(value0);
        y_scale = (value_axis.coordToPixel(value_axis.range().upper) - y0) / value_axis.range().size();
    }
    QPointF operator()(double key, double value) const {
        return {x0 + (key - key0) * x_scale, y0 + (value - value0) * y_scale};
    }
};

// Up to these sizes the painter draws a row-order curve's line itself, within
// a few milliseconds; beyond them the line is drawn into a Coverage picture,
// one colour, painted at once. Measured on this kind of machine: about 150 ns
// a vertex and 3 ns a pixel of line for antialiased polylines.
constexpr qsizetype painted_vertices = 50000;
constexpr double painted_line_pixels = 2e6;

// The line of a dense curve.
class DensePicture {
public:
    DensePicture(const QCPPainter* painter, const QRectF& area)
        : grid_(painter, area), coverage_(grid_.width, grid_.height) {}

    void line(const QPointF& a, const QPointF& b) {
        const QPointF from = grid_.to_device(a), to = grid_.to_device(b);
        coverage_.line(from.x(), from.y(), to.x(), to.y());
    }
    // The line through rows [first, end) of the curve, in order, straight
    // from the data: a row without a point breaks it, the picture leaves out
    // what is outside it, and runs whose boxes lie where the picture is full
    // already are passed over.
    template <class Boxes>
    void rows(const Boxes& boxes, std::size_t first, std::size_t end, const PixelMap& to_pixel) {
        const double ratio = grid_.ratio;
        const PixelAxis x{to_pixel.key0, (to_pixel.x0 - grid_.origin.x()) * ratio, to_pixel.x_scale * ratio};
        const PixelAxis y{to_pixel.value0, (to_pixel.y0 - grid_.origin.y()) * ratio, to_pixel.y_scale * ratio};
        boxes.line(coverage_, first, end, x, y);
    }
    void take(const DensePicture& other) { coverage_.take(other.coverage_); }
    void paint(QCPPainter* painter, const QColor& colour) const {
        std::vector<std::uint8_t> alpha(static_cast<std::size_t>(coverage_.width()));
        const auto row = [&](int y) {
            coverage_.row(y, alpha.data());
            return alpha.data();
        };
        grid_.paint(painter, row, colour);
    }

private:
    DeviceGrid grid_;
    Coverage coverage_;
};

// Where the runs of a row-order line go: to the painter while they are few
// and short. From the moment they are not, they go into a DensePicture, and
// the caller draws the rest of the line straight into it. A vertex in the
// pixel of the vertex before it adds nothing and is left out.
class LineOutput {
public:
    // `may_go_dense`: the pen is solid and one pixel wide, as the picture is.
    LineOutput(QCPPainter* painter, const QRectF& area, bool may_go_dense)
        : painter_(painter), area_(area), may_go_dense_(may_go_dense) {}

    bool in_run() const { return have_last_; }
    // The picture the line went into, once it has.
    DensePicture* dense() { return dense_ ? &*dense_ : nullptr; }

    void add(const QPointF& p) {
        if (dense_) return;  // the rest of the line goes straight into the picture
        const int column = floor_to_int(p.x()), row = floor_to_int(p.y());  // in the area: small
        if (have_last_) {
            if (column == last_column_ && row == last_row_) return;
            length_ += std::abs(p.x() - last_.x()) + std::abs(p.y() - last_.y());
        }
        run_.push_back(p);
        last_ = p;
        last_column_ = column;
        last_row_ = row;
        have_last_ = true;
        if (may_go_dense_ && (waiting_.size() + run_.size() > painted_vertices || length_ > painted_line_pixels)) {
            go_dense();
        }
    }

    void end_run() {
        if (!dense_ && run_.size() >= 2) {
            waiting_ += run_;
            ends_.push_back(waiting_.size());
        }
        run_.clear();
        have_last_ = false;
    }

    void finish(const QColor& colour) {
        end_run();
        if (dense_) {
            dense_->paint(painter_, colour);
            return;
        }
        for_each_run(waiting_, [&](const QPointF* points, qsizetype count) {
            painter_->drawPolyline(points, static_cast<int>(count));
        });
    }

private:
    template <typename Draw>
    void for_each_run(const QVector<QPointF>& points, Draw draw) const {
        qsizetype begin = 0;
        for (const qsizetype end : ends_) {
            draw(points.constData() + begin, end - begin);
            begin = end;
        }
    }
    void go_dense() {
        dense_.emplace(painter_, area_);
        const auto to_picture = [&](const QPointF* points, qsizetype count) {
            for (qsizetype i = 1; i < count; ++i) dense_->line(points[i - 1], points[i]);
        };
        for_each_run(waiting_, to_picture);
        to_picture(run_.constData(), run_.size());
        waiting_ = {};
        run_ = {};
        ends_.clear();
    }

    QCPPainter* painter_;
    QRectF area_;
    bool may_go_dense_;
    QVector<QPointF> run_, waiting_;  // the run now, the runs before it end to end
    std::vector<qsizetype> ends_;     // where each waiting run ends
    double length_ = 0;               // of all runs so far, in pixels across plus down
    std::optional<DensePicture> dense_;
    QPointF last_;
    int last_column_ = 0, last_row_ = 0;
    bool have_last_ = false;
};

// Walks the rows of a curve in order and hands the visible runs of its line
// to a LineOutput: segments are clipped to the area, a row without a point
// breaks the line.
class RowWalker {
public:
    RowWalker(const PixelMap& to_pixel, const QRectF& area)
        : to_pixel_(to_pixel), left_(area.left()), right_(area.right()), top_(area.top()), bottom_(area.bottom()) {}

    // Starts after `row`, as if the walk had just passed it.
    void resume_after(const QCPCurveData& row, LineOutput& output) {
        output.end_run();
        have_previous_ = std::isfinite(row.key) && std::isfinite(row.value);
        if (!have_previous_) return;
        previous_ = to_pixel_(row.key, row.value);
        previous_sides_ = outside(previous_);
        if (previous_sides_ == 0) output.add(previous_);
    }

    void step(const QCPCurveData& row, LineOutput& output) {
        if (!std::isfinite(row.key) || !std::isfinite(row.value)) {
            output.end_run();
            have_previous_ = false;
            return;
        }
        const QPointF point = to_pixel_(row.key, row.value);
        const int sides = outside(point);
        if (!have_previous_) {
            if (sides == 0) output.add(point);
        } else if ((previous_sides_ | sides) == 0) {  // all in view, the common case
            output.add(point);
        } else if ((previous_sides_ & sides) != 0) {  // all beyond one side
            output.end_run();
        } else {
            double t0 = 0, t1 = 1;
            if (!clip_segment(previous_.x(), previous_.y(), point.x(), point.y(), left_, top_, right_, bottom_, t0,
                              t1)) {
                output.end_run();
            } else {
                const QPointF along = point - previous_;
                if (t0 > 0 || !output.in_run()) {  // entering the area
                    output.end_run();
                    output.add(previous_ + t0 * along);
                }
                output.add(previous_ + t1 * along);
                if (t1 < 1) output.end_run();  // leaving it
            }
        }
        previous_ = point;
        previous_sides_ = sides;
        have_previous_ = true;
    }

private:
    // Which sides of the area a point is beyond, one bit each: a segment with
    // both ends beyond the same side is out of view without clipping.
    int outside(const QPointF& p) const {
        return (p.x() < left_ ? 1 : 0) | (p.x() > right_ ? 2 : 0) | (p.y() < top_ ? 4 : 0) | (p.y() > bottom_ ? 8 : 0);
    }

    PixelMap to_pixel_;
    double left_, right_, top_, bottom_;
    QPointF previous_;
    int previous_sides_ = 0;
    bool have_previous_ = false;
};

}  // namespace

// The curve's rows as the boxes read them.
struct RowOrderCurve::Boxed {
    using Rows = marker_stamps::PlotRows<QCPCurveData>;

    Boxed(const QCPCurveData* data, std::size_t count) : rows{data, count}, boxes(rows) {}

    Rows rows;
    RowOrderBoxes<Rows> boxes;
};

RowOrderCurve::RowOrderCurve(QCPAxis* key_axis, QCPAxis* value_axis) : QCPCurve(key_axis, value_axis) {}
RowOrderCurve::~RowOrderCurve() = default;

const RowOrderCurve::Ranges& RowOrderCurve::ranges() const {
    const QCPCurveData* data = mDataContainer->isEmpty() ? nullptr : &*mDataContainer->constBegin();
    if (ranges_.data != data || ranges_.count != mDataContainer->size()) {
        ranges_.data = data;
        ranges_.count = mDataContainer->size();
        ranges_.key = QCPCurve::getKeyRange(ranges_.found_key, QCP::sdBoth);
        ranges_.value = QCPCurve::getValueRange(ranges_.found_value, QCP::sdBoth, QCPRange());
    }
    return ranges_;
}

QCPRange RowOrderCurve::getKeyRange(bool& found_range, QCP::SignDomain in_sign_domain) const {
    if (in_sign_domain != QCP::sdBoth) return QCPCurve::getKeyRange(found_range, in_sign_domain);
    found_range = ranges().found_key;
    return ranges_.key;
}

QCPRange RowOrderCurve::getValueRange(bool& found_range, QCP::SignDomain in_sign_domain,
                                      const QCPRange& in_key_range) const {
    if (in_sign_domain != QCP::sdBoth || in_key_range != QCPRange()) {
        return QCPCurve::getValueRange(found_range, in_sign_domain, in_key_range);
    }
    found_range = ranges().found_value;
    return ranges_.value;
}

const RowOrderCurve::Boxed& RowOrderCurve::boxes() {
    const QCPCurveData* data = &*mDataContainer->constBegin();
    const auto count = static_cast<std::size_t>(mDataContainer->size());
    if (!boxes_ || boxes_->rows.data != data || boxes_->rows.count != count) {
        boxes_ = std::make_unique<Boxed>(data, count);
    }
    return *boxes_;
}

const std::vector<QCPCurveData>& RowOrderCurve::distinct_points() {
    const QCPCurveData* data = &*mDataContainer->constBegin();
    const auto count = static_cast<std::size_t>(mDataContainer->size());
    if (distinct_.data != data || distinct_.count != count) {
        distinct_ = {data, count, {}};
        if (count >= distinct_from_rows) {
            const marker_stamps::PlotRows<QCPCurveData> rows{data, count};
            if (const auto firsts = first_row_of_each_point(rows)) {
                distinct_.points.reserve(firsts->size());
                for (const std::size_t row : *firsts) distinct_.points.push_back(data[row]);
            }
        }
    }
    return distinct_.points;
}

void RowOrderCurve::draw_line(QCPPainter* painter, const QRectF& area) {
    const PixelMap to_pixel(*mKeyAxis, *mValueAxis);
    applyDefaultAntialiasingHint(painter);
    painter->setPen(mPen);
    painter->setBrush(Qt::NoBrush);

    LineOutput output(painter, area, mPen.style() == Qt::SolidLine && mPen.widthF() <= 1);
    RowWalker walker(to_pixel, area);
    const auto begin = mDataContainer->constBegin(), end = mDataContainer->constEnd();
    auto row = begin;
    for (; row != end && output.dense() == nullptr; ++row) walker.step(*row, output);
    if (DensePicture* picture = output.dense()) {
        // Dense, so the order of the segments no longer matters, and the
        // rest goes straight into the picture from the row before. A share
        // of it fills the picture first (a full region is then crossed in a
        // few steps, and runs of rows within it are passed over); the
        // picture is copied, the second half of what remains is drawn into
        // the copy at the same time, and the two are put together.
        const auto& boxes = this->boxes().boxes;
        const std::size_t rows = boxes.rows();
        auto from = static_cast<std::size_t>(row - begin) - 1;
        const std::size_t share = std::min(rows - from, std::max<std::size_t>(65536, (rows - from) / 16));
        picture->rows(boxes, from, from + share, to_pixel);
        from += share - 1;
        if (rows - from > 65536) {
            const std::size_t middle = from + (rows - from) / 2;
            // The copy lives on the heap: beside `picture` on this stack, the
            // two threads wrote the same cache lines and took twice as long.
            auto second = std::make_unique<DensePicture>(*picture);
            std::thread helper([&, to = second.get()] { to->rows(boxes, middle, rows, to_pixel); });
            picture->rows(boxes, from, middle + 1, to_pixel);
            helper.join();
            picture->take(*second);
        } else {
            picture->rows(boxes, from, rows, to_pixel);
        }
    }
    output.finish(mPen.color());
}

namespace {

// The markers of a row-order curve, one a pixel: placed (on any thread), then
// painted. While they are few each is stamped; from the moment they are many,
// all go into one MarkerField picture.
class Markers {
public:
    Markers(const QCPPainter* painter, const QRectF& area, const PixelMap& to_pixel, const QCPScatterStyle& style,
            const QPen& curve_pen)
        : area_(area),
          cells_(area.toAlignedRect()),
          to_pixel_(to_pixel),
          style_(style),
          curve_pen_(curve_pen),
          pen_(style.isPenDefined() ? style.pen() : curve_pen),
          grid_(painter, area),
          width_(std::max(cells_.width(), 1)),
          height_(std::max(cells_.height(), 1)),
          marked_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {
        // The shape once (made here, as pixmaps belong to the GUI thread).
        MarkerMask mask = marker_mask(painter, style, curve_pen);
        mask_ = std::move(mask.alpha);
        side_ = mask.side;
    }

    void place(const QCPCurveData* begin, const QCPCurveData* end) {
        const QCPCurveData* it = begin;
        for (; it != end && !field_; ++it) {
            const QCPCurveData& row = *it;
            if (!std::isfinite(row.key) || !std::isfinite(row.value)) continue;
            const QPointF point = to_pixel_(row.key, row.value);
            if (!(point.x() >= area_.left() && point.x() <= area_.right() && point.y() >= area_.top() &&
                  point.y() <= area_.bottom())) {
                continue;
            }
            keep(point);
        }
        if (field_) mark_all(it, end);
    }

    // Takes the markers another placed (of the rows after this one's) into
    // this one, so that they paint as one placing of every row paints them:
    // one picture, or a stamp for the first row in each pixel.
    void take(Markers& other) {
        if (field_ || other.field_) {
            as_picture();
            other.as_picture();
        }
        if (field_ && other.field_) {
            field_->take(*other.field_);
            other.field_.reset();
            return;
        }
        for (const QPointF& point : other.kept_) keep(point);
        other.kept_ = {};
    }

    // The picture of the markers placed, once they all are; on any thread.
    void make_picture() {
        if (field_ && picture_.empty()) picture_ = field_->alpha();
    }

    void paint(QCPPainter* painter) {
        if (!field_) {
            stamp_markers(painter, kept_, style_, curve_pen_);
            return;
        }
        make_picture();
        const auto row = [&](int y) {
            return picture_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(grid_.width);
        };
        grid_.paint(painter, row, pen_.color());
    }

private:
    // A marker at `point` (within the area), unless its pixel has one; all
    // into the picture from the moment they are many.
    void keep(const QPointF& point) {
        if (field_) {
            mark(point);
            return;
        }
        const int column = floor_to_int(point.x()) - cells_.left(), row = floor_to_int(point.y()) - cells_.top();
        if (column < 0 || row < 0 || column >= width_ || row >= height_) return;
        std::uint8_t& marked = marked_[static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) +
                                       static_cast<std::size_t>(column)];
        if (marked != 0) return;
        marked = 1;
        kept_.push_back(point);
        if (kept_.size() > painted_markers) as_picture();
    }

    // Every marker kept so far into the picture, and those to come, when
    // the shape has one colour (a mask).
    void as_picture() {
        if (field_ || mask_.empty()) return;
        field_.emplace(grid_.width, grid_.height, mask_, side_);
        for (const QPointF& earlier : kept_) mark(earlier);
        kept_ = {};
    }

    void mark(const QPointF& point) {
        const QPointF corner = grid_.to_device(point) - QPointF(side_ / 2.0, side_ / 2.0);
        field_->mark(floor_to_int(corner.x() + 0.5), floor_to_int(corner.y() + 0.5));
    }
    // mark() for each row in the area, from the data straight to the
    // markers' corners.
    void mark_all(const QCPCurveData* first, const QCPCurveData* end) {
        if (first == end) return;
        const double ratio = grid_.ratio, to_corner = 0.5 - side_ / 2.0, key0 = to_pixel_.key0,
                     value0 = to_pixel_.value0;
        const double x_scale = to_pixel_.x_scale * ratio, y_scale = to_pixel_.y_scale * ratio;
        const double x0 = (to_pixel_.x0 - grid_.origin.x()) * ratio + to_corner;
        const double y0 = (to_pixel_.y0 - grid_.origin.y()) * ratio + to_corner;
        const double left = (area_.left() - grid_.origin.x()) * ratio + to_corner;
        const double right = (area_.right() - grid_.origin.x()) * ratio + to_corner;
        const double top = (area_.top() - grid_.origin.y()) * ratio + to_corner;
        const double bottom = (area_.bottom() - grid_.origin.y()) * ratio + to_corner;
        const QCPCurveData* rows = first;
        const auto corner = [&](std::size_t i) {
            return std::pair{x0 + (rows[i].key - key0) * x_scale, y0 + (rows[i].value - value0) * y_scale};
        };
        field_->mark_each(static_cast<std::size_t>(end - first), corner, left, top, right, bottom);
    }

    QRectF area_;
    QRect cells_;
    PixelMap to_pixel_;
    QCPScatterStyle style_;
    QPen curve_pen_, pen_;
    DeviceGrid grid_;
    int width_, height_;
    std::vector<std::uint8_t> marked_;  // pixels of the area with a kept marker
    QVector<QPointF> kept_;
    std::vector<std::uint8_t> mask_;  // empty when the shape has two colours
    int side_ = 0;
    std::optional<MarkerField> field_;
    std::vector<std::uint8_t> picture_;  // made from field_ once every marker is in
};

}  // namespace

void RowOrderCurve::draw(QCPPainter* painter) {
    const QCPAxis* key_axis = mKeyAxis.data();
    const QCPAxis* value_axis = mValueAxis.data();
    if (key_axis == nullptr || value_axis == nullptr || mDataContainer->isEmpty()) return;
    if (painter->modes().testFlag(QCPPainter::pmVectorized) || key_axis->scaleType() != QCPAxis::stLinear ||
        value_axis->scaleType() != QCPAxis::stLinear || key_axis->orientation() != Qt::Horizontal) {
        QCPCurve::draw(painter);
        return;
    }
    // The painter is clipped to the axis rectangle; a little room around it
    // keeps the clipped ends of the line and the edge markers whole.
    const double room = mPen.widthF() + mScatterStyle.size() + 2;
    const QRectF area = QRectF(clipRect()).adjusted(-room, -room, room, room);
    const bool line = lineStyle() != lsNone;
    const bool many = mDataContainer->size() > 2 * painted_markers;
    // The rows to place markers at: a curve's points without repeats, when
    // it has few among many rows.
    const QCPCurveData *begin = &*mDataContainer->constBegin(), *end = begin + mDataContainer->size();
    if (const std::vector<QCPCurveData>* points = mScatterStyle.isNone() ? nullptr : &distinct_points();
        points != nullptr && !points->empty()) {
        begin = points->data();
        end = begin + points->size();
    }
    // Many rows: the markers are placed in parts, all but the first on
    // threads of their own while the line is drawn, and the first after it.
    // Placing a day's markers walks every row, and takes longer than the
    // line, which passes over much of it.
    const auto count = static_cast<std::size_t>(end - begin);
    const std::size_t parts = mScatterStyle.isNone() ? 0
                              : many                 ? std::max<std::size_t>(parts_for(count, 100'000), 2)
                                                     : 1;
    std::vector<Markers> markers;
    markers.reserve(parts);
    for (std::size_t part = 0; part < parts; ++part) {
        markers.emplace_back(painter, area, PixelMap(*key_axis, *value_axis), mScatterStyle, mPen);
    }
    if (parts == 0) {
        if (line) draw_line(painter, area);
    } else {
        in_parts(count, parts, [&](std::size_t first, std::size_t last, std::size_t part) {
            if (part == 0 && line) draw_line(painter, area);
            markers[part].place(begin + first, begin + last);
        });
    }
    for (std::size_t part = 1; part < markers.size(); ++part) markers[0].take(markers[part]);
    applyScattersAntialiasingHint(painter);
    if (!markers.empty()) markers[0].paint(painter);
}

}  // namespace analysis
