#include "sky_window.hpp"

#include <qcustomplot.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "cn0_bars.hpp"
#include "signal_table.hpp"
#include "sky_colours.hpp"
#include "sky_plot.hpp"

namespace sky_window {
namespace {

QString one_decimal(const std::optional<double>& value, const char* unit = "") {
    return value ? QString::number(*value, 'f', 1) + unit : QString("-");
}

QString two_decimals(const std::optional<double>& value) {
    return value ? QString::number(*value, 'f', 2) : QString("-");
}

}  // namespace

SkyWindow::SkyWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle("위성");
    setAttribute(Qt::WA_DeleteOnClose, false);  // closing hides it; the next "위성" shows it again
    resize(960, 720);

    lbl_state = new QLabel;
    lbl_state->setStyleSheet("color: #b00000;");

    plot = new SkyPlot;
    lbl_summary = new QLabel;
    lbl_summary->setTextFormat(Qt::RichText);
    lbl_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    history_chart = new QCustomPlot;
    history_chart->setMinimumHeight(170);
    history_chart->addGraph(history_chart->xAxis, history_chart->yAxis);
    history_chart->addGraph(history_chart->xAxis, history_chart->yAxis2);
    history_chart->graph(0)->setName("사용 위성 평균 C/N0 (dB-Hz)");
    history_chart->graph(1)->setName("사용 위성 수");
    history_chart->yAxis->setRange(0, Cn0Bars::top_cn0);
    history_chart->yAxis->setLabel("dB-Hz");
    history_chart->yAxis2->setVisible(true);
    history_chart->yAxis2->setLabel("위성 수");
    auto whole = QSharedPointer<QCPAxisTickerFixed>::create();  // counts of satellites: whole numbers
    whole->setTickStep(1);
    whole->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    history_chart->yAxis2->setTicker(whole);
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat("HH:mm");
    history_chart->xAxis->setTicker(ticker);
    history_chart->legend->setVisible(true);
    history_chart->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignLeft);

    auto* right = new QVBoxLayout;
    right->addWidget(lbl_summary);
    right->addWidget(history_chart, 1);
    auto* upper = new QHBoxLayout;
    upper->addWidget(plot, 1);
    upper->addLayout(right, 1);

    bars = new Cn0Bars;
    model = new SignalTable(this);
    table = new QTableView;
    table->setModel(model);
    table->setAccessibleName("위성 신호 표");
    table->verticalHeader()->setVisible(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tabs = new QTabWidget;
    tabs->addTab(bars, "신호 세기");
    tabs->addTab(table, "표");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbl_state);
    layout->addLayout(upper, 3);
    layout->addWidget(tabs, 2);
    show_link(false, "연결 안 됨");
}

void SkyWindow::show_sky(const sky::Snapshot& snapshot, const sky::History& history, const sky::Trails& trails) {
    snapshot_ = snapshot;
    sort_for_display(snapshot_.signal_list);
    history_ = &history;
    trails_ = &trails;
    redraw();
}

void SkyWindow::show_link(bool live, const QString& why) {
    lbl_state->setText(live ? QString() : why);
    lbl_state->setVisible(!live);
    if (live == live_ && history_) return;
    live_ = live;
    redraw();
}

QString SkyWindow::summary_html(const sky::Summary& s, bool live) {
    const QString grey = live ? QString() : QString(" style=\"color:%1\"").arg(stale_grey.name());
    QString html = QString(
                       "<table cellspacing=\"0\" cellpadding=\"2\"%1>"
                       "<tr><th align=\"left\">시스템</th><th align=\"right\">가시</th>"
                       "<th align=\"right\">사용</th></tr>")
                       .arg(grey);
    for (std::size_t i = 0; i < sky::system_count; ++i) {
        if (s.in_view[i] == 0 && s.used[i] == 0) continue;
        const auto system = static_cast<sky::System>(i);
        const std::string_view name = sky::system_name(system);
        html += QString("<tr><td style=\"color:%1\">%2</td><td align=\"right\">%3</td><td align=\"right\">%4</td></tr>")
                    .arg((live ? system_colour(system) : stale_grey).name(),
                         QString::fromUtf8(name.data(), qsizetype(name.size())))
                    .arg(s.in_view[i])
                    .arg(s.used[i]);
    }
    html += QString(
                "<tr><td><b>합계</b></td><td align=\"right\"><b>%1</b></td><td align=\"right\"><b>%2</b></td></tr>"
                "</table>")
                .arg(s.total_in_view())
                .arg(s.total_used());
    html += QString("<p%1>PDOP %2 · HDOP %3 · VDOP %4<br>사용 위성 평균 C/N0 %5<br>상위 4개 위성 평균 C/N0 %6</p>")
                .arg(grey, two_decimals(s.dops.pdop), two_decimals(s.dops.hdop), two_decimals(s.dops.vdop),
                     one_decimal(s.mean_cn0_used, " dB-Hz"), one_decimal(s.mean_cn0_strongest4, " dB-Hz"));
    return html;
}

void SkyWindow::redraw() {
    static const sky::History no_history;
    static const sky::Trails no_trails;
    const sky::History& history = history_ ? *history_ : no_history;
    plot->set_sky(snapshot_.signal_list, trails_ ? *trails_ : no_trails, live_);
    bars->set_signals(snapshot_.signal_list, live_);
    model->set_signals(snapshot_.signal_list, live_);
    lbl_summary->setText(summary_html(snapshot_.summary, live_));

    QVector<double> times, cn0, used;
    for (const auto& sample : history.samples()) {
        times.push_back(sample.time);
        cn0.push_back(sample.mean_cn0_used ? *sample.mean_cn0_used : qQNaN());
        used.push_back(sample.used);
    }
    history_chart->graph(0)->setData(times, cn0, true);
    history_chart->graph(1)->setData(times, used, true);
    history_chart->graph(0)->setPen(QPen(live_ ? QColor(31, 119, 180) : stale_grey, 2));
    history_chart->graph(1)->setPen(QPen(live_ ? QColor(44, 160, 44) : stale_grey, 1.5));
    const double end = times.isEmpty() ? QDateTime::currentMSecsSinceEpoch() / 1000.0 : times.back();
    history_chart->xAxis->setRange(end - sky::History::span_seconds, end);
    double most = 4;
    for (const double u : used) most = std::max(most, u);
    history_chart->yAxis2->setRange(0, most + 2);
    if (isVisible()) history_chart->replot();
}

}  // namespace sky_window
