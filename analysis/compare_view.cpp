/*
 * Draws and sums up the difference between two logs on demand. set_logs stores the pair and wipes
 * the old text and curves without calculating; compute then matches the epochs, fills the text box
 * and adds two curves over time. computed_ joins the two: set_logs lowers it and compute raises
 * it, so a caller can tell whether the view belongs to the present pair. Without shared epochs a
 * message takes the place of the figures and the chart stays empty.
 */
#include "compare_view.hpp"

#include <qcustomplot.h>

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <cmath>
#include <string>

#include "axis_tickers.hpp"
#include "compare.hpp"
#include "plot_items.hpp"
#include "precision_report.hpp"

namespace analysis {
namespace {

// NaN marks a figure with nothing behind it, such as the vertical ones when no epoch has an
// altitude; it shows as a dash.
QString metres(double value) {
    return std::isfinite(value) ? QString::fromStdString(fixed(value, 3)) + " m" : QString("-");
}

// Both vectors must be equally long, since values is indexed by time's size. The new graph
// registers with the chart through its axes, and the chart owns it: the returned pointer is dead
// after the next clearPlottables.
QCPGraph* line_over_time(QCustomPlot& chart, const std::vector<double>& time, const std::vector<double>& values,
                         const QString& name, const QColor& colour) {
    QVector<QCPGraphData> points;
    points.reserve(static_cast<qsizetype>(time.size()));
    for (std::size_t i = 0; i < time.size(); ++i) points.push_back({time[i], values[i]});
    auto* graph = new KeyOrderGraph(chart.xAxis, chart.yAxis);
    // true promises that the points are already in key order, which skips a sort; it holds because
    // the epochs come in time order. A NaN value leaves a gap in the curve.
    graph->data()->set(points, true);
    graph->setAdaptiveSampling(true);
    graph->setPen(QPen(colour));
    graph->setName(name);
    return graph;
}

}  // namespace

CompareView::CompareView() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    summary_box = new QPlainTextEdit;
    summary_box->setReadOnly(true);
    summary_box->setLineWrapMode(QPlainTextEdit::NoWrap);
    summary_box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    summary_box->setMaximumHeight(summary_box->fontMetrics().lineSpacing() * 8);
    layout->addWidget(summary_box);
    chart = new QCustomPlot;
    chart->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    connect(chart, &QCustomPlot::mouseDoubleClick, chart, [this] {
        chart->rescaleAxes();
        chart->replot();
    });
    layout->addWidget(chart, 1);
}

void CompareView::set_logs(std::shared_ptr<const Table> first, std::shared_ptr<const Table> second,
                           const QStringList& names) {
    first_ = std::move(first);
    second_ = std::move(second);
    names_ = names;
    computed_ = false;
    summary_box->clear();
    chart->clearPlottables();
    chart->replot();
}

void CompareView::compute() {
    // Raised before the early returns, so a pair without shared epochs counts as computed too.
    computed_ = true;
    chart->clearPlottables();
    if (!first_ || !second_) return;
    const compare::Difference difference = compare::difference_over_shared_epochs(*first_, *second_);
    const compare::DifferenceStats stats = compare::summarize(difference);
    const QString b_from_a = names_.value(1) + " − " + names_.value(0);
    if (stats.epochs == 0) {
        summary_box->setPlainText(
            "두 파일에 같은 시각의 위치가 없습니다: 같은 수신기 시각(이 프로그램의 CSV끼리는 같은 초)의 "
            "측위가 있는 행끼리 비교합니다.");
        chart->replot();
        return;
    }
    QString text = QString("같은 시각의 위치 %1개: %2\n").arg(stats.epochs).arg(b_from_a);
    // The last figure is the length of the mean offset, not the mean distance: differences of (3,
    // 4) and (-3, -4) give 0 here but 5 as the mean distance below.
    text += "평균 차이  동 " + metres(stats.mean_east) + "  북 " + metres(stats.mean_north) + "  수평 " +
            metres(std::hypot(stats.mean_east, stats.mean_north)) + "\n";
    text += "수평 거리  평균 " + metres(stats.mean_h) + "  RMS " + metres(stats.rms_h) + "  95% " +
            metres(stats.p95_h) + "  최대 " + metres(stats.max_h) + "\n";
    text += "수직 차이  평균 " + metres(stats.mean_v) + "  표준편차 " + metres(stats.std_v) + "  RMS " +
            metres(stats.rms_v) + "  최대 |차이| " + metres(stats.max_abs_v) + "\n";
    summary_box->setPlainText(text);

    line_over_time(*chart, difference.time, difference.horizontal, "수평 거리 m", first_colour);
    line_over_time(*chart, difference.time, difference.up, "수직 차이 m", second_colour);
    auto ticker = QSharedPointer<ClockTicker>::create();
    chart->xAxis->setTicker(ticker);
    chart->xAxis->setLabel("Time");
    chart->yAxis->setLabel(b_from_a + " (m)");
    chart->xAxis->grid()->setVisible(true);
    chart->legend->setVisible(true);
    chart->rescaleAxes();
    // Widens the fitted range by a tenth about its centre, so that curves keep clear of the frame:
    // 0 to 10 becomes -0.5 to 10.5.
    chart->yAxis->scaleRange(1.1);
    chart->replot();
}

}  // namespace analysis
