#include "precision_view.hpp"

#include <qcustomplot.h>

#include <QClipboard>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "axis_tickers.hpp"
#include "log_format.hpp"
#include "number.hpp"
#include "plot_items.hpp"
#include "precision.hpp"
#include "precision_report.hpp"
#include "row_order_curve.hpp"
#include "wording.hpp"

namespace analysis {
namespace {

QColor colour_of(precision::Quality quality) {
    switch (quality) {
        case precision::Quality::rtk_fixed:
            return QColor(44, 160, 44);
        case precision::Quality::rtk_float:
            return QColor(255, 127, 14);
        case precision::Quality::dgps:
            return QColor(31, 119, 180);
        case precision::Quality::gps:
            return QColor(148, 103, 189);
        case precision::Quality::other:
        case precision::Quality::none:
            break;
    }
    return QColor(127, 127, 127);
}

// Every point in view, with a margin.
void show_everything(QCustomPlot& chart) {
    chart.rescaleAxes();
    chart.xAxis->scaleRange(1.1);
    chart.yAxis->scaleRange(1.1);
}

void interactive(QCustomPlot& chart) {
    chart.setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    QObject::connect(&chart, &QCustomPlot::mouseDoubleClick, &chart, [&chart] {
        if (auto* scatter = dynamic_cast<EqualScalePlot*>(&chart)) {
            scatter->show_everything();
        } else {
            show_everything(chart);
        }
        chart.replot();
    });
}

// A circle about the reference, as a closed curve: its pen and radius go to
// the legend, where no label can fall on another or on the data.
void circle(QCustomPlot& chart, double radius, const QString& name, Qt::PenStyle style,
            const QColor& colour = Qt::black) {
    if (!std::isfinite(radius)) return;
    constexpr int steps = 180;
    QVector<QCPCurveData> points;
    for (int k = 0; k <= steps; ++k) {
        const double angle = 2 * std::numbers::pi * k / steps;
        points.push_back({static_cast<double>(k), radius * std::cos(angle), radius * std::sin(angle)});
    }
    auto* ring = new QCPCurve(chart.xAxis, chart.yAxis);
    ring->data()->set(points, true);
    ring->setPen(QPen(colour, 1, style));
    ring->setName(name);
}

}  // namespace

PrecisionView::PrecisionView(Dialogs& dialogs, std::shared_ptr<const Table> table, const QString& folder)
    : dialogs_(dialogs), table_(std::move(table)), folder_(folder) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);

    auto* reference = new QHBoxLayout;
    reference->addWidget(new QLabel("기준점:"));
    mean_choice = new QRadioButton("평균 위치");
    typed_choice = new QRadioButton("입력");
    mean_choice->setChecked(true);
    ref_lat = new QLineEdit;
    ref_lon = new QLineEdit;
    ref_alt = new QLineEdit;
    ref_lat->setPlaceholderText("위도");
    ref_lon->setPlaceholderText("경도");
    ref_alt->setPlaceholderText("고도 (m)");
    btn_compute = new QPushButton("계산");
    btn_copy = new QPushButton("보고서 복사");
    btn_save_png = new QPushButton("산점도 PNG 저장");
    for (QWidget* w :
         std::initializer_list<QWidget*>{mean_choice, typed_choice, ref_lat, ref_lon, ref_alt, btn_compute}) {
        reference->addWidget(w);
    }
    reference->addStretch(1);
    reference->addWidget(btn_copy);
    reference->addWidget(btn_save_png);
    layout->addLayout(reference);

    // One log: the report beside the charts, one above the other. Two: the
    // reports side by side across the width, the charts beside each other
    // under them.
    body_ = new QBoxLayout(QBoxLayout::LeftToRight);
    auto* reports = new QHBoxLayout;
    for (QPlainTextEdit** box : {&report_box, &second_report_box}) {
        *box = new QPlainTextEdit;
        (*box)->setReadOnly(true);
        (*box)->setLineWrapMode(QPlainTextEdit::NoWrap);
        (*box)->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        reports->addWidget(*box, 1);
    }
    second_report_box->hide();
    // The two scroll as one, so their lines stay side by side.
    for (auto [from, to] : {std::pair{report_box, second_report_box}, std::pair{second_report_box, report_box}}) {
        connect(from->verticalScrollBar(), &QScrollBar::valueChanged, to->verticalScrollBar(), &QScrollBar::setValue);
    }
    body_->addLayout(reports, 1);
    charts_ = new QBoxLayout(QBoxLayout::TopToBottom);
    scatter = new EqualScalePlot;
    over_time = new QCustomPlot;
    charts_->addWidget(scatter, 3);
    charts_->addWidget(over_time, 2);
    body_->addLayout(charts_, 1);
    layout->addLayout(body_, 1);
    log_note = new QLabel;
    log_note->setWordWrap(true);
    log_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    log_note->hide();
    layout->addWidget(log_note);

    interactive(*scatter);
    interactive(*over_time);
    // The legend goes under the plot, where it hides no point, in two columns.
    scatter->legend->setVisible(true);
    scatter->axisRect()->insetLayout()->take(scatter->legend);
    scatter->plotLayout()->addElement(1, 0, scatter->legend);
    scatter->plotLayout()->setRowStretchFactor(1, 0.001);
    scatter->plotLayout()->setRowSpacing(0);
    scatter->legend->setFillOrder(QCPLegend::foColumnsFirst);
    scatter->legend->setWrap(2);
    scatter->legend->setBorderPen(Qt::NoPen);
    scatter->legend->setMargins(QMargins(4, 0, 4, 4));
    connect(btn_compute, &QPushButton::clicked, this, &PrecisionView::compute);
    connect(typed_choice, &QRadioButton::toggled, this, [this](bool typed) {
        for (QLineEdit* e : {ref_lat, ref_lon, ref_alt}) e->setEnabled(typed);
    });
    for (QLineEdit* e : {ref_lat, ref_lon, ref_alt}) e->setEnabled(false);
    connect(btn_copy, &QPushButton::clicked, this, &PrecisionView::copy_report);
    connect(btn_save_png, &QPushButton::clicked, this, &PrecisionView::save_scatter);
}

void PrecisionView::set_note(const QString& note) {
    log_note->setText(note);
    log_note->setVisible(!note.isEmpty());
}

void PrecisionView::set_logs(std::shared_ptr<const Table> first, std::shared_ptr<const Table> second,
                             const QStringList& names) {
    table_ = std::move(first);
    second_ = std::move(second);
    names_ = names;
    computed_ = false;
    const bool two = second_ != nullptr;
    body_->setDirection(two ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    charts_->setDirection(two ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    charts_->setStretch(0, two ? 1 : 3);
    charts_->setStretch(1, two ? 1 : 2);
    second_report_box->setVisible(two);
    report_box->clear();
    second_report_box->clear();
    scatter->clearPlottables();
    over_time->clearPlottables();
    scatter->replot();
    over_time->replot();
}

namespace {

constexpr std::size_t kinds = static_cast<std::size_t>(precision::Quality::none) + 1;

// What a log's report puts on the two charts: its dots about the reference,
// by fix quality or all as one (at 0), and its horizontal deviation over the
// recorder's clock, or over the rows. Plain data: made off the GUI thread,
// the two at once, as each is a walk over millions of rows.
struct ChartPoints {
    std::array<QVector<QCPCurveData>, kinds> dots;
    QVector<QCPGraphData> deviation;
    bool deviation_sorted = true;
};

void make_dots(const precision::Report& report, bool by_quality, ChartPoints& out) {
    const std::size_t rows = report.east.size();
    std::array<std::size_t, kinds> counts{};
    const auto kind = [&](std::size_t row) { return by_quality ? static_cast<std::size_t>(report.quality[row]) : 0; };
    for (std::size_t row = 0; row < rows; ++row) {
        if (std::isfinite(report.east[row])) ++counts[kind(row)];
    }
    for (std::size_t k = 0; k < kinds; ++k) out.dots[k].reserve(counts[k]);
    for (std::size_t row = 0; row < rows; ++row) {
        if (!std::isfinite(report.east[row])) continue;
        QVector<QCPCurveData>& to = out.dots[kind(row)];
        to.push_back({static_cast<double>(to.size()), report.east[row], report.north[row]});
    }
}

// The line breaks where the report counts a gap: one step after the row
// before it, nothing is known.
void make_deviation(const precision::Report& report, ChartPoints& out) {
    const bool clock = !report.time.empty();
    QVector<QCPGraphData>& deviation = out.deviation;
    const std::vector<std::size_t> none;
    const auto& gap_after = clock && report.timing ? report.timing->gap_after : none;
    auto next_gap = gap_after.begin();
    deviation.reserve(report.east.size() + gap_after.size());
    for (std::size_t row = 0; row < report.east.size(); ++row) {
        const double key = clock ? report.time[row] : static_cast<double>(row);
        if (std::isfinite(report.east[row]) && std::isfinite(key)) {
            // Metres on the ground: no square here can overflow, as hypot guards against.
            deviation.push_back(
                {key, std::sqrt(report.east[row] * report.east[row] + report.north[row] * report.north[row])});
        }
        if (next_gap != gap_after.end() && *next_gap == row) {
            deviation.push_back({key + report.timing->median_step_s, std::nan("")});
            ++next_gap;
        }
    }
    // A clock that went back is put in order by the graph; the usual log needs no sort.
    out.deviation_sorted = std::is_sorted(deviation.cbegin(), deviation.cend(),
                                          [](const QCPGraphData& a, const QCPGraphData& b) { return a.key < b.key; });
}

ChartPoints chart_points(const precision::Report& report, bool by_quality) {
    ChartPoints points;
    std::thread dots([&] { make_dots(report, by_quality, points); });
    make_deviation(report, points);
    dots.join();
    return points;
}

// One set of dots as markers.
void add_dots(QCustomPlot& scatter, const QVector<QCPCurveData>& dots, const QString& name, const QColor& colour) {
    if (dots.isEmpty()) return;
    auto* markers = new RowOrderCurve(scatter.xAxis, scatter.yAxis);
    markers->data()->set(dots, true);
    markers->setName(name);
    markers->setLineStyle(QCPCurve::lsNone);
    markers->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, 4));
}

void add_deviation(QCustomPlot& chart, const ChartPoints& points, const QString& name, const QColor& colour) {
    auto* graph = new KeyOrderGraph(chart.xAxis, chart.yAxis);
    graph->data()->set(points.deviation, points.deviation_sorted);
    graph->setAdaptiveSampling(true);
    graph->setPen(QPen(colour));
    graph->setName(name);
}

}  // namespace

void PrecisionView::compute() {
    computed_ = true;
    scatter->clearPlottables();
    scatter->clearItems();
    over_time->clearPlottables();
    scatter->replot();
    over_time->replot();

    std::optional<precision::Reference> typed;
    if (typed_choice->isChecked()) {
        const auto lat = nmea::parse_number(ref_lat->text().toStdString());
        const auto lon = nmea::parse_number(ref_lon->text().toStdString());
        const auto alt = nmea::parse_number(ref_alt->text().toStdString());
        if (!lat || !lon || !alt || std::abs(*lat) > 90 || std::abs(*lon) > 180 || !std::isfinite(*alt)) {
            report_box->setPlainText("기준점의 위도(-90~90), 경도(-180~180), 고도(m)를 숫자로 입력하세요.");
            return;
        }
        typed = precision::Reference{*lat, *lon, *alt};
    }
    // Each log about its own mean, or both about the one typed mark, so that
    // an offset between them shows.
    std::vector<precision::Result> results;
    results.push_back(precision::compute(*table_, typed));
    if (second_) results.push_back(precision::compute(*second_, typed));
    const auto text_of = [](const precision::Result& result) {
        return result.report ? report_text(*result.report)
                             : "정밀도 분석을 할 수 없습니다: " + no_report_text(*result.missing).toStdString();
    };
    if (results.size() == 1) {
        report_box->setPlainText(QString::fromStdString(text_of(results[0])));
        if (!results[0].report) return;
    } else {
        last_texts_ = {text_of(results[0]), text_of(results[1])};
        const AlignedReports both =
            align_reports(last_texts_[0], last_texts_[1], names_.value(0).toStdString(), names_.value(1).toStdString());
        report_box->setPlainText(QString::fromStdString(both.left));
        second_report_box->setPlainText(QString::fromStdString(both.right));
        if (!results[0].report && !results[1].report) return;
    }

    if (results.size() == 1) {
        // One log: a set of markers per fix quality present, each pixel
        // marked once however many rows fall in it (nothing in view is
        // dropped). RTK Fixed first, so the rarer, poorer fixes lie on top.
        const precision::Report& report = *results[0].report;
        const ChartPoints points = chart_points(report, true);
        for (const precision::Quality q :
             {precision::Quality::rtk_fixed, precision::Quality::rtk_float, precision::Quality::dgps,
              precision::Quality::gps, precision::Quality::other}) {
            add_dots(*scatter, points.dots[static_cast<std::size_t>(q)], quality_name(q), colour_of(q));
        }
        // The circles are centred on the reference, the origin of the chart:
        // they hold 50 and 95 % of the rows measured from it.
        const precision::FromPoint& from_reference = report.all.about_reference;
        circle(*scatter, from_reference.cep50, QString("CEP50 %1 m").arg(from_reference.cep50, 0, 'f', 3),
               Qt::DashLine);
        circle(*scatter, from_reference.cep95, QString("CEP95 %1 m").arg(from_reference.cep95, 0, 'f', 3),
               Qt::SolidLine);
        add_deviation(*over_time, points, {}, QColor(31, 119, 180));
    } else {
        // Two logs: one colour each, their CEP95 circles in it.
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (!results[i].report) continue;
            const precision::Report& report = *results[i].report;
            const QColor colour = i == 0 ? first_colour : second_colour;
            const ChartPoints points = chart_points(report, false);
            add_dots(*scatter, points.dots[0], names_.value(static_cast<qsizetype>(i)), colour);
            const double cep95 = report.all.about_reference.cep95;
            circle(*scatter, cep95, QString("CEP95 %1 m").arg(cep95, 0, 'f', 3), Qt::SolidLine, colour);
            add_deviation(*over_time, points, names_.value(static_cast<qsizetype>(i)), colour);
        }
    }
    scatter->xAxis->setLabel("동(E) m");
    scatter->yAxis->setLabel("북(N) m");
    auto* origin = new QCPCurve(scatter->xAxis, scatter->yAxis);
    origin->data()->set({{0, 0, 0}}, true);
    origin->setLineStyle(QCPCurve::lsNone);
    origin->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, Qt::black, 10));
    origin->setName(results.size() == 1 || typed ? "기준점 (원의 중심)" : "각 파일의 평균 (원의 중심)");
    static_cast<EqualScalePlot*>(scatter)->show_everything();
    scatter->replot();

    const bool clock = results[0].report && !results[0].report->time.empty();
    if (clock) {
        auto ticker = QSharedPointer<ClockTicker>::create();
        ticker->setTickCount(3);  // the labels hold a date: no more fit the narrow chart
        over_time->xAxis->setTicker(ticker);
        const std::string_view time = log_format::name_of(log_format::Column::time);
        over_time->xAxis->setLabel(QString::fromUtf8(time.data(), static_cast<qsizetype>(time.size())));
    } else {
        over_time->xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
        over_time->xAxis->setLabel("행");
    }
    over_time->legend->setVisible(results.size() > 1);
    over_time->yAxis->setLabel("수평 편차 m");
    show_everything(*over_time);
    over_time->replot();
}

void PrecisionView::copy_report() {
    // Two reports go as one text of two columns, for a fixed-width editor.
    const QString text =
        second_report_box->isHidden()
            ? report_box->toPlainText()
            : QString::fromStdString(side_by_side(last_texts_[0], last_texts_[1], names_.value(0).toStdString(),
                                                  names_.value(1).toStdString()));
    QGuiApplication::clipboard()->setText(text);
}

void PrecisionView::save_scatter() {
    const QString path = dialogs_.choose_save_file(this, folder_, "PNG (*.png)");
    if (path.isEmpty()) return;
    if (!scatter->savePng(path)) dialogs_.show_error(this, "오류", "저장 실패: " + path);
}

}  // namespace analysis
