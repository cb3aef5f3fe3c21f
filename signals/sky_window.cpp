/*
 * Builds the satellite window and spreads each snapshot over its views: sky plot, summary labels,
 * history chart, strength bars and signal table. show_sky keeps a sorted copy of the signals and,
 * when they differ from the last ones, calls redraw, which feeds all the views; otherwise only the
 * chart is drawn. show_link sets the state that decides between live colours and grey. The history
 * and trails are held by pointer, not copied, so their owner must outlive the window's use of
 * them.
 */
#include "sky_window.hpp"

#include <qcustomplot.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "cn0_bars.hpp"
#include "signal_table.hpp"
#include "sky_colours.hpp"
#include "sky_plot.hpp"

namespace sky_window {
namespace {

// A missing value becomes a bare "-" without its unit, so it cannot be read as a measured zero.
QString one_decimal(const std::optional<double>& value, const char* unit = "") {
    return value ? QString::number(*value, 'f', 1) + unit : QString("-");
}

QString two_decimals(const std::optional<double>& value) {
    return value ? QString::number(*value, 'f', 2) : QString("-");
}

}  // namespace

// Qt::Window makes this a top-level window even when it has a parent, which still owns it.
SkyWindow::SkyWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle("위성");
    // Closing only hides it (no WA_DeleteOnClose): the next "위성" shows it again.
    resize(960, 720);

    lbl_state = new QLabel;
    lbl_state->setStyleSheet("color: #b00000;");

    plot = new SkyPlot;
    // The summary in plain labels: a rich-text table laid out anew twice a
    // second costs more than the whole sky plot.
    auto* summary = new QWidget;
    auto* grid = new QGridLayout(summary);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(1);
    // Adds one label to the grid and returns it, so that the value cells can be kept and updated
    // in place. Column 0 holds names and is aligned left, the figures right.
    const auto cell = [&](const QString& text, int row, int column, bool bold = false) {
        auto* label = new QLabel(text);
        label->setAlignment(column == 0 ? Qt::AlignLeft : Qt::AlignRight);
        if (bold) {
            QFont font = label->font();
            font.setBold(true);
            label->setFont(font);
        }
        grid->addWidget(label, row, column);
        return label;
    };
    cell("시스템", 0, 0, true);
    cell("가시", 0, 1, true);
    cell("사용", 0, 2, true);
    // Runs one step past the last system: that extra round makes the total row, so summary_rows
    // needs system_count + 1 entries.
    for (std::size_t i = 0; i <= sky::system_count; ++i) {
        const bool total = i == sky::system_count;
        const std::string_view name = total ? "합계" : sky::system_name(static_cast<sky::System>(i));
        // Row 0 holds the headings, so system i sits in row i + 1 and the total in row
        // system_count + 1, directly above the DOPs.
        const int row = int(i) + 1;
        summary_rows[i] = {cell(QString::fromUtf8(name.data(), qsizetype(name.size())), row, 0, total),
                           cell("0", row, 1, total), cell("0", row, 2, total)};
    }
    lbl_dops = new QLabel;
    lbl_cn0 = new QLabel;
    lbl_cn0->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(lbl_dops, int(sky::system_count) + 2, 0, 1, 4);
    grid->addWidget(lbl_cn0, int(sky::system_count) + 3, 0, 1, 4);
    // The empty fourth column takes the spare width, which keeps the three columns of the summary
    // close together.
    grid->setColumnStretch(3, 1);

    history_chart = new QCustomPlot;
    history_chart->setMinimumHeight(170);
    // Graph 0 uses the left axis for dB-Hz and graph 1 the right axis for counts. draw_history
    // addresses them by these indices, so the order of the two calls matters.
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
    // Lets the step grow to whole multiples of 1 when the range is large, so the ticks thin out
    // without ever falling on a fraction.
    whole->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    history_chart->yAxis2->setTicker(whole);
    // This ticker reads axis values as seconds since the epoch, so the history's sample times must
    // be on that clock.
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat("HH:mm");
    history_chart->xAxis->setTicker(ticker);
    history_chart->legend->setVisible(true);
    history_chart->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignLeft);

    auto* right = new QVBoxLayout;
    right->addWidget(summary);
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
    // Columns sized once, for their titles and the widest values they hold
    // ("GLONASS", "L1 C/A"): sizing to the contents at every refresh would
    // measure every cell twice a second.
    const QFontMetrics fm(table->font());
    for (int c = 0; c < SignalTable::column_count; ++c) {
        const QString title = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        const int widest = std::max(fm.horizontalAdvance(title), fm.horizontalAdvance(c == 0 ? "GLONASS" : "L2C-M"));
        table->setColumnWidth(c, widest + 4 * fm.averageCharWidth());
    }
    table->verticalHeader()->setDefaultSectionSize(fm.height() + 6);
    tabs = new QTabWidget;
    tabs->addTab(bars, "신호 세기");
    tabs->addTab(table, "표");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbl_state);
    layout->addLayout(upper, 3);
    layout->addWidget(tabs, 2);
    auto* legend = new QLabel(
        "채운 점과 막대: 사용 위성 · 빈 점, 빗금 막대: 미사용 · "
        "막대 색: 30 dB-Hz 미만 빨강, 30–40 주황, 40 초과 초록");
    legend->setStyleSheet("color: #555555;");
    layout->addWidget(legend);
    // history_ is still null here, so show_link does not return early although live_ may already
    // be false, and the views get their first, empty drawing. It must stay after the creation of
    // every widget that redraw touches.
    show_link(false, "연결 안 됨");
}

void SkyWindow::show_sky(const sky::Snapshot& snapshot, const sky::History& history, const sky::Trails& trails) {
    // Kept beyond this call, because show_link can cause a redraw without new data. SkyMonitor
    // deletes the window before its own history and trails go.
    history_ = &history;
    trails_ = &trails;
    std::vector<sky::Signal> sorted = snapshot.signal_list;
    // snapshot_ holds its list in this same order, so the comparison below is not upset by signals
    // that merely arrive in another order.
    sort_for_display(sorted);
    // A receiver sends its satellites once a second, whatever its rate: most
    // refreshes find them as they were, and only the chart moves on.
    const bool same_sky =
        std::equal(sorted.begin(), sorted.end(), snapshot_.signal_list.begin(), snapshot_.signal_list.end(),
                   [](const sky::Signal& a, const sky::Signal& b) {
                       return std::tie(a.system, a.number, a.signal_id, a.elevation, a.azimuth, a.cn0, a.used) ==
                              std::tie(b.system, b.number, b.signal_id, b.elevation, b.azimuth, b.cn0, b.used);
                   });
    // Only after the comparison, which still needs the previous list; sorted is empty or
    // unspecified from here on.
    snapshot_.signal_list = std::move(sorted);
    snapshot_.summary = snapshot.summary;
    snapshot_.lines = snapshot.lines;
    if (same_sky) {
        draw_history();
        return;
    }
    redraw();
}

void SkyWindow::show_link(bool live, const QString& why) {
    lbl_state->setText(live ? QString() : why);
    lbl_state->setVisible(!live);
    // An unchanged state needs no redraw once show_sky has supplied data; the text above is
    // updated in either case, as the reason may differ.
    if (live == live_ && history_) return;
    // Set before redraw, since every view takes its colours from it.
    live_ = live;
    redraw();
}

void SkyWindow::show_summary() {
    const sky::Summary& s = snapshot_.summary;
    // Setting a text can trigger a new layout and repaint, so labels that already show the right
    // one are left alone. The colour helper below does the same for palettes.
    const auto set = [](QLabel* label, const QString& text) {
        if (label->text() != text) label->setText(text);
    };
    const auto colour = [this](QLabel* label, QColor c) {
        QPalette palette = label->palette();
        if (palette.color(QPalette::WindowText) == c) return;
        palette.setColor(QPalette::WindowText, c);
        label->setPalette(palette);
    };
    // The common text colour, grey as a whole when the link is not live.
    const QColor text = live_ ? palette().color(QPalette::WindowText) : stale_grey;
    for (std::size_t i = 0; i <= sky::system_count; ++i) {
        const bool total = i == sky::system_count;
        const SummaryRow& row = summary_rows[i];
        // The last round has no entry in the per-system arrays, so the total must be chosen before
        // s.in_view or s.used is indexed.
        const auto in_view = total ? s.total_in_view() : std::size_t(s.in_view[i]);
        const auto used = total ? s.total_used() : std::size_t(s.used[i]);
        // Systems the receiver does not report stay out of the way.
        const bool shown = total || in_view > 0 || used > 0;
        row.name->setVisible(shown);
        row.in_view->setVisible(shown);
        row.used->setVisible(shown);
        set(row.in_view, QString::number(in_view));
        set(row.used, QString::number(used));
        // Only a system's name carries its colour, matching its dots in the plot; the total and
        // the figures keep the text colour.
        colour(row.name, live_ && !total ? system_colour(static_cast<sky::System>(i)) : text);
        colour(row.in_view, text);
        colour(row.used, text);
    }
    set(lbl_dops, QString("PDOP %1 · HDOP %2 · VDOP %3")
                      .arg(two_decimals(s.dops.pdop), two_decimals(s.dops.hdop), two_decimals(s.dops.vdop)));
    set(lbl_cn0, QString("사용 위성 평균 C/N0 %1\n상위 4개 위성 평균 C/N0 %2")
                     .arg(one_decimal(s.mean_cn0_used, " dB-Hz"), one_decimal(s.mean_cn0_strongest4, " dB-Hz")));
    colour(lbl_dops, text);
    colour(lbl_cn0, text);
}

void SkyWindow::redraw() {
    // Stands in until the first show_sky. Static, so it is made once and outlives the call.
    static const sky::Trails no_trails;
    plot->set_sky(snapshot_.signal_list, trails_ ? *trails_ : no_trails, live_);
    bars->set_signals(snapshot_.signal_list, live_);
    model->set_signals(snapshot_.signal_list, live_);
    show_summary();
    draw_history();
}

void SkyWindow::draw_history() {
    static const sky::History no_history;
    const sky::History& history = history_ ? *history_ : no_history;
    QVector<double> times, cn0, used;
    for (const auto& sample : history.samples()) {
        times.push_back(sample.time);
        // NaN leaves a gap in the curve where no mean exists, while keeping the three vectors
        // equally long, one entry per sample.
        cn0.push_back(sample.mean_cn0_used ? *sample.mean_cn0_used : qQNaN());
        used.push_back(sample.used);
    }
    // The final true promises ascending times and spares a sort. History::add keeps that promise,
    // as it refuses a sample less than min_step after the last, which includes earlier ones.
    history_chart->graph(0)->setData(times, cn0, true);
    history_chart->graph(1)->setData(times, used, true);
    history_chart->graph(0)->setPen(QPen(live_ ? QColor(31, 119, 180) : stale_grey, 2));
    history_chart->graph(1)->setPen(QPen(live_ ? QColor(44, 160, 44) : stale_grey, 1.5));
    // The axis ends at the newest sample, or at the present when there is none, and always spans
    // the full 600 seconds, so a young history fills in from the right.
    const double end = times.isEmpty() ? QDateTime::currentMSecsSinceEpoch() / 1000.0 : times.back();
    history_chart->xAxis->setRange(end - sky::History::span_seconds, end);
    // The floor of 4 keeps the axis up to at least 6, so small counts do not fill the chart; 12
    // used satellites give a top of 14.
    double most = 4;
    for (const double u : used) most = std::max(most, u);
    history_chart->yAxis2->setRange(0, most + 2);
    // The data and ranges are set even while hidden; only the costly drawing is left out.
    if (isVisible()) history_chart->replot();
}

}  // namespace sky_window
