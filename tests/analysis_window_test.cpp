/*
 * Drives the analysis window the way its user does and checks what comes out. A test builds a log
 * as text, writes it to its own folder, opens it through the scripted file box, then works the
 * combos, buttons and tabs and reads back chart data, painted pixels or report text. Two
 * generators supply the larger logs, and small helpers turn charts and reports into values that
 * can be compared. The precision tab has to be selected before its report is read, since nothing
 * is computed until then. The dialogs' record grows through a test, so a count of boxes covers
 * everything shown since it was last cleared.
 */
#include "analysis_window.hpp"

#include <gtest/gtest.h>
#include <qcustomplot.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "analysis_fixture.hpp"
#include "axis_tickers.hpp"
#include "chart_data.hpp"
#include "fake_dialogs.hpp"
#include "plot_items.hpp"
#include "precision_view.hpp"
#include "wording.hpp"

namespace {

using analysis::AnalysisWindow;

// Seconds since 1970 with the clock taken as UTC, so no local time zone shifts it: 20802 days *
// 86400 + 47107 s (13:05:07) = 1797339907.
constexpr double first_clock = 1797339907;  // "2026-12-15 13:05:07" read as written

// A log as the recorder writes it: BOM, CR LF, every column, one row a
// second. The longitude wanders back and forth, as a receiver standing still does.
std::string recorder_log(int rows) {
    std::string csv = "\xEF\xBB\xBFTime,Altitude,Latitude,Longitude,Speed,Lat_Error,Lon_Error,Alt_Error,RTK_Status\r\n";
    // The row number goes straight into the seconds field, starting at 7, and does not carry into
    // the minutes. 53 rows are the most that give valid clocks (7 + 52 = 59); the longest log
    // asked for here has 40 and ends at second 46.
    for (int i = 0; i < rows; ++i) {
        char line[160];
        // Altitude and latitude climb with each row, while the longitude's last digit runs 0, 3,
        // 1, 4, 2 and starts over. It therefore falls as early as the third row, which is what
        // makes Longitude an X column that does not ascend. The 1e-05 cell puts scientific
        // notation into every row.
        std::snprintf(line, sizeof line, "2026-12-15 13:05:%02d,%.2f,%.7f,%.7f,0.0,0.01,0.012,1e-05,4\r\n", 7 + i,
                      52.0 + 0.25 * i, 37.5 + 1e-7 * i, 127.0 + 1e-7 * ((i * 3) % 5));
        csv += line;
    }
    return csv;
}

// The X values a chart holds, whichever of the two plottables it was drawn with: a graph keeps its
// points sorted by key, a curve by row. Rows that are only breaks are included, so the result can
// be longer than points_drawn(). Anything else, null included, gives an empty list.
std::vector<double> keys_of(const QCPAbstractPlottable* plottable) {
    std::vector<double> keys;
    if (const auto* graph = qobject_cast<const QCPGraph*>(plottable)) {
        for (const auto& point : *graph->data()) keys.push_back(point.key);
    } else if (const auto* curve = qobject_cast<const QCPCurve*>(plottable)) {
        for (const auto& point : *curve->data()) keys.push_back(point.key);  // in row (t) order
    }
    return keys;
}

// The title is expected in the top cell of the plot layout. If that cell holds something other
// than text, the cast gives null and the result is an empty string, so a missing title fails the
// comparison instead of crashing the test.
QString title_of(QCustomPlot* chart) {
    const auto* title = qobject_cast<QCPTextElement*>(chart->plotLayout()->element(0, 0));
    return title ? title->text() : QString();
}

// Adds two shortcuts to the shared fixture. Windows opened here belong to main_window, so the raw
// pointers need no delete and hold until the window is closed or main_window goes.
struct AnalysisWindowTest : AnalysisFixture {
    // Each call overwrites the same log.csv. A loop can still use it, because open() returns after
    // the reading has ended and the next call only then replaces the file.
    AnalysisWindow* open_csv(const std::string& bytes) { return open(write("log.csv", bytes)); }

    // Picks a column by its name, so a test does not depend on column order. The ASSERT leaves
    // this function only, not the calling test: with an unknown name the failure is recorded, the
    // combo keeps its old choice and the test runs on.
    static void choose(QComboBox* combo, const QString& name) {
        const int index = combo->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        combo->setCurrentIndex(index);
    }
};

TEST_F(AnalysisWindowTest, OpensARecorderLogWithAltitudeOverTime) {
    auto* window = open(write("20261215_130507.csv", recorder_log(40)));
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(dialogs.of_kind("file").size(), 1u);
    EXPECT_EQ(dialogs.of_kind("file")[0].title,
              "CSV Files (*.csv);;NMEA Logs (*.nmea *.log *.txt *.ubx);;All Files (*)");
    EXPECT_EQ(dialogs.of_kind("file")[0].text, dir.path());
    EXPECT_TRUE(dialogs.of_kind("error").empty());

    EXPECT_EQ(window->windowTitle(), "데이터 분석: 20261215_130507.csv");
    EXPECT_EQ(window->size(), QSize(900, 700));
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    // The window is a top-level one and still a child of the main window. The parent deletes it
    // when the main window goes, and WA_DeleteOnClose deletes it when the user closes it first.
    EXPECT_EQ(window->parentWidget(), main_window.get());
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));

    QStringList labels;
    for (const auto* label : window->tabs->widget(0)->findChildren<QLabel*>()) labels << label->text();
    // Compares the whole list, so it also fails when another label turns up on the chart tab, not
    // just when one of these two is missing.
    EXPECT_EQ(labels, (QStringList{"X축(가로):", "Y축(세로):"}));
    EXPECT_EQ(window->btn_draw->text(), "그래프 그리기");
    const QStringList names = {"Time",      "Altitude",  "Latitude",  "Longitude", "Speed",
                               "Lat_Error", "Lon_Error", "Alt_Error", "RTK_Status"};
    // Both combos offer the full header in file order; neither leaves out the column chosen in the
    // other.
    for (auto* combo : {window->x_combo, window->y_combo}) {
        EXPECT_FALSE(combo->isEditable());
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        EXPECT_EQ(items, names);
    }
    EXPECT_EQ(window->x_combo->currentText(), "Time");
    EXPECT_EQ(window->y_combo->currentText(), "Altitude");

    QCustomPlot* chart = window->chart();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->width(), 900 - 2 * 10);  // the graph area fills the window but for its gaps
    ASSERT_EQ(chart->plottableCount(), 1);
    EXPECT_EQ(window->points_drawn(), 40u);
    EXPECT_EQ(title_of(chart), "Altitude vs Time");
    EXPECT_EQ(chart->xAxis->label(), "Time");
    EXPECT_EQ(chart->yAxis->label(), "Altitude");
    EXPECT_TRUE(chart->xAxis->grid()->visible());
    EXPECT_TRUE(chart->yAxis->grid()->visible());
    EXPECT_NE(dynamic_cast<analysis::ClockTicker*>(chart->xAxis->ticker().data()), nullptr);
    EXPECT_TRUE(chart->interactions().testFlag(QCP::iRangeDrag));
    EXPECT_TRUE(chart->interactions().testFlag(QCP::iRangeZoom));

    const auto* graph = qobject_cast<QCPGraph*>(chart->plottable(0));
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->lineStyle(), QCPGraph::lsLine);
    EXPECT_EQ(graph->pen().style(), Qt::SolidLine);
    EXPECT_EQ(graph->scatterStyle().shape(), QCPScatterStyle::ssCircle);
    EXPECT_EQ(graph->scatterStyle().size(), 3);
    const auto keys = keys_of(graph);
    ASSERT_EQ(keys.size(), 40u);
    // Exact comparison of doubles works here: the keys are whole seconds, and the altitudes are
    // multiples of 0.25, which two decimals write in full and binary holds exactly. The last row
    // is 52.0 + 0.25 * 39 = 61.75.
    EXPECT_EQ(keys.front(), first_clock);
    EXPECT_EQ(keys.back(), first_clock + 39);
    EXPECT_EQ(graph->data()->at(39)->value, 52.0 + 0.25 * 39);
}

TEST_F(AnalysisWindowTest, DefaultChoices) {
    // A header with the choices it should lead to. charted is false where no Y can be chosen, and
    // then there must be no chart widget at all.
    struct Case {
        std::string csv;
        QString x, y;
        bool charted;
    };
    // Without Time and Altitude the first two columns become X and Y. With them the names win over
    // the position: Speed comes first in the second case, yet Time is X although it is the last
    // column. A single column fills X and leaves Y empty.
    const Case cases[] = {
        {"Latitude,Longitude,Speed\r\n37.5,127.0,0.0\r\n", "Latitude", "Longitude", true},
        {"Speed,Altitude,Time\r\n1.0,52.0,2026-12-15 13:05:07\r\n", "Time", "Altitude", true},
        {"Speed\r\n1.0\r\n2.0\r\n", "Speed", "", false},
    };
    for (const auto& c : cases) {
        auto* window = open_csv(c.csv);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->x_combo->currentText(), c.x);
        EXPECT_EQ(window->y_combo->currentText(), c.y);
        EXPECT_EQ(window->chart() != nullptr, c.charted) << c.csv;
        EXPECT_EQ(window->tabs->widget(0)->findChildren<QCustomPlot*>().size(), c.charted ? 1 : 0);
    }
    // The log that could not be charted counts as well: an empty Y choice at opening is no error
    // and brings up no box.
    EXPECT_TRUE(dialogs.of_kind("error").empty());
}

// Covers both sides of an empty Y choice. With no chart yet, none is made; with a chart already
// there, pressing the draw button leaves it as it was.
TEST_F(AnalysisWindowTest, SingleColumnChartsOnceAYIsChosenAndKeepsItWhenTheChoiceEmpties) {
    auto* window = open_csv("Speed\r\n1.0\r\n2.0\r\n3.0\r\n");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->y_combo->currentIndex(), -1);
    EXPECT_EQ(window->chart(), nullptr);

    window->y_combo->setCurrentIndex(0);
    window->btn_draw->click();
    QCustomPlot* chart = window->chart();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(window->points_drawn(), 3u);
    EXPECT_EQ(title_of(chart), "Speed vs Speed");

    window->y_combo->setCurrentIndex(-1);
    window->btn_draw->click();
    // Compares the pointers, so the chart has to be the very same widget, not a new one with equal
    // content.
    EXPECT_EQ(window->chart(), chart);
    EXPECT_EQ(window->points_drawn(), 3u);
}

// The button is pressed twice on purpose, so that a chart built from the button replaces both the
// opening one and one of its own kind.
TEST_F(AnalysisWindowTest, RedrawReplacesTheChart) {
    auto* window = open_csv(recorder_log(10));
    ASSERT_NE(window, nullptr);
    choose(window->y_combo, "Latitude");
    window->btn_draw->click();
    window->btn_draw->click();
    // Counted straight after the clicks, with no event loop run by the test in between. A replaced
    // chart must therefore already have left the tab; one merely waiting for deferred deletion
    // would be found as a second child.
    const auto charts = window->tabs->widget(0)->findChildren<QCustomPlot*>();
    ASSERT_EQ(charts.size(), 1);
    EXPECT_EQ(charts[0], window->chart());
    EXPECT_EQ(charts[0]->plottableCount(), 1);
    EXPECT_EQ(title_of(charts[0]), "Latitude vs Time");
    EXPECT_EQ(charts[0]->yAxis->label(), "Latitude");
    EXPECT_EQ(window->points_drawn(), 10u);
}

TEST_F(AnalysisWindowTest, ClockCellThatIsNoDateGivesGraphErrorAndAnEmptyArea) {
    auto* window =
        open_csv("Time,Altitude\r\n2026-12-15 13:05:07,52.0\r\n2026-12-15 13:05:08,52.5\r\nGPS lost,53.0\r\n");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    const auto errors = dialogs.of_kind("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "그래프 오류");
    EXPECT_EQ(errors[0].text,
              "오류: \"Time\" 열의 3번째 행이 날짜와 시각(YYYY-MM-DD hh:mm:ss)이 아닙니다: \"GPS lost\"");
    EXPECT_EQ(window->chart(), nullptr);
    EXPECT_TRUE(window->tabs->widget(0)->findChildren<QCustomPlot*>().isEmpty());

    // Another X column draws as usual.
    choose(window->x_combo, "Altitude");
    // X and Y are now both Altitude. The bad cell is in a column that is no longer used, so all
    // three rows are drawn, and the error count stays at the one from opening.
    window->btn_draw->click();
    ASSERT_NE(window->chart(), nullptr);
    EXPECT_EQ(window->points_drawn(), 3u);
    EXPECT_EQ(dialogs.of_kind("error").size(), 1u);
}

TEST_F(AnalysisWindowTest, MissingValuesBreakTheLine) {
    auto* window = open_csv(
        "Time,Altitude\r\n2026-12-15 13:05:07,52.0\r\n2026-12-15 13:05:08,\r\n,52.5\r\n2026-12-15 13:05:10,nan\r\n"
        "2026-12-15 13:05:11,53.0\r\n");
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->chart(), nullptr);
    // Of the five rows only the first and the last have both a time and a value. The third has no
    // time and takes the key of the row before it, which is why first_clock + 1 appears twice
    // below: the keys must not fall, or the line could not be a graph over time.
    EXPECT_EQ(window->points_drawn(), 2u);
    // The rows without a point stay in the data as breaks, in row order.
    EXPECT_EQ(keys_of(window->chart()->plottable(0)),
              (std::vector<double>{first_clock, first_clock + 1, first_clock + 1, first_clock + 3, first_clock + 4}));
}

// A graph would sort its points by X and join neighbours in longitude instead of neighbours in
// time. The cast to QCPCurve checks that the window chose the plottable that keeps row order.
TEST_F(AnalysisWindowTest, XThatDoesNotAscendIsDrawnInRowOrder) {
    auto* window = open_csv(recorder_log(12));
    ASSERT_NE(window, nullptr);
    choose(window->x_combo, "Longitude");
    choose(window->y_combo, "Latitude");
    window->btn_draw->click();
    ASSERT_NE(window->chart(), nullptr);
    const auto* curve = qobject_cast<QCPCurve*>(window->chart()->plottable(0));
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->lineStyle(), QCPCurve::lsLine);
    EXPECT_EQ(curve->scatterStyle().shape(), QCPScatterStyle::ssCircle);
    std::vector<double> longitudes;
    for (int i = 0; i < 12; ++i) longitudes.push_back(127.0 + 1e-7 * ((i * 3) % 5));
    const auto keys = keys_of(curve);
    ASSERT_EQ(keys.size(), longitudes.size());
    // The expected values repeat recorder_log's formula. The tolerance is a hundredth of the 1e-7
    // step between longitudes, so it absorbs the rounding of seven decimals and still catches two
    // rows that changed places.
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_NEAR(keys[i], longitudes[i], 1e-9) << "row " << i;
    EXPECT_EQ(window->points_drawn(), 12u);
    EXPECT_EQ(title_of(window->chart()), "Latitude vs Longitude");
}

// Darkest grey level around a point of the chart's picture (255 is white; the
// line is about 100, grid lines about 200).
int darkest_near(const QImage& picture, QCPAxis* x_axis, QCPAxis* y_axis, double x, double y) {
    // coordToPixel uses the axes' present ranges and the widget's pixels. The picture must
    // therefore be as large as the chart and painted with the same ranges, and the point must lie
    // within it.
    const int px = static_cast<int>(std::lround(x_axis->coordToPixel(x)));
    const int py = static_cast<int>(std::lround(y_axis->coordToPixel(y)));
    int darkest = 255;
    // Looks at a square of 3 by 3 pixels, since rounding to whole pixels or a smoothed line can
    // put the darkest pixel one to the side.
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) darkest = std::min(darkest, qGray(picture.pixel(px + dx, py + dy)));
    }
    return darkest;
}

TEST_F(AnalysisWindowTest, TrackIsPaintedInRowOrderWithBreaksAndClippedSegments) {
    // A square walked anticlockwise, a row without a position, then a diagonal.
    auto* window = open_csv("Longitude,Latitude\r\n0,0\r\n10,0\r\n10,10\r\n0,10\r\n0,0\r\n,\r\n2,2\r\n8,8\r\n");
    ASSERT_NE(window, nullptr);
    QCustomPlot* chart = window->chart();
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(qobject_cast<QCPCurve*>(chart->plottable(0)), nullptr);
    // Eight rows were read and the one with both cells empty is no point. The longitude goes back
    // from 10 to 0, so the track is a curve.
    EXPECT_EQ(window->points_drawn(), 7u);
    const auto picture = [&] { return chart->toPixmap(chart->width(), chart->height()).toImage(); };

    const QImage whole = picture();
    // Reads the axes at the time of the call, not at the time the image was made. The whole
    // picture has to be probed in the loop below before the ranges are changed for the zoomed one.
    const auto darkness = [&](const QImage& image, double x, double y) {
        return darkest_near(image, chart->xAxis, chart->yAxis, x, y);
    };
    struct Spot {
        double x, y;
        bool on_line;
    };
    const Spot spots[] = {
        {5, 0, true},  {10, 5, true}, {5, 10, true}, {0, 5, true},  // the square's sides, in row order
        {5, 5, true},  {3, 3, true},                                // the diagonal
        {1, 1, false},                                              // the break: no line from (0,0) to (2,2)
        {7, 3, false}, {3, 7, false},                               // nothing across the square
    };
    for (const auto& spot : spots) {
        // 170 lies between the line at about 100 and the grid at about 200, so a grid line under a
        // spot is not taken for the track. Comparing with on_line tests both directions: lines
        // that must be there and lines that must not.
        EXPECT_EQ(darkness(whole, spot.x, spot.y) < 170, spot.on_line) << spot.x << "," << spot.y;
    }

    // Zoomed into the middle, the diagonal's ends are far outside yet it crosses.
    chart->xAxis->setRange(4.9, 5.1);
    chart->yAxis->setRange(4.9, 5.1);
    const QImage zoomed = picture();
    EXPECT_LT(darkness(zoomed, 5.0, 5.0), 170);
    EXPECT_LT(darkness(zoomed, 4.95, 4.95), 170);
    // In this view, 0.2 wide, the point lies a quarter in from the left and three quarters up,
    // well off the diagonal. It shows that the two dark spots come from a line and not from a view
    // painted full.
    EXPECT_GT(darkness(zoomed, 4.95, 5.05), 170);
}

TEST_F(AnalysisWindowTest, StaticCloudDrawsEveryPointInView) {
    // A receiver standing still: 100,000 rows scattered about one point, the
    // track jumping across the cloud each row, and one far outlier. Drawn as
    // a picture of pixels, every point in view still shows and a corner the
    // track never crosses stays blank.
    std::mt19937 random(20261215);
    // The fixed seed gives the same cloud on each run of one build, so a failure can be repeated.
    std::normal_distribution<double> noise(0.0, 1.0);
    std::string csv = "Longitude,Latitude\r\n";
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 100000; ++i) {
        const bool outlier = i == 54321;
        const double lon = outlier ? 8.0 : noise(random), lat = outlier ? 0.0 : noise(random);
        points.emplace_back(lon, lat);
        // to_string writes six decimals while points keeps the full value. The difference is below
        // 0.000001, far less than a pixel in either view.
        csv += std::to_string(lon) + "," + std::to_string(lat) + "\r\n";
    }
    auto* window = open_csv(csv);
    ASSERT_NE(window, nullptr);
    QCustomPlot* chart = window->chart();
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(qobject_cast<QCPCurve*>(chart->plottable(0)), nullptr);
    const auto check = [&](const char* view) {
        const QImage picture = chart->toPixmap(chart->width(), chart->height()).toImage();
        const QCPRange x = chart->xAxis->range(), y = chart->yAxis->range();
        int checked = 0;
        // Probing all 100,000 rows would be slow, so about 200 are sampled. The index runs 0, 500,
        // ... 54000, then takes one step of 321 to land on the outlier at 54321, and goes on by
        // 500 from there.
        for (std::size_t i = 0; i < points.size(); i += (i == 54000 ? 321 : 500)) {  // the outlier included
            const auto [lon, lat] = points[i];
            if (!x.contains(lon) || !y.contains(lat)) continue;
            ++checked;
            EXPECT_LT(darkest_near(picture, chart->xAxis, chart->yAxis, lon, lat), 170) << view << ": row " << i;
        }
        // Rows out of view are skipped above, so the loop could pass without having looked at
        // anything. This makes sure that the view really held points to check.
        EXPECT_GT(checked, 20) << view;
        // The segments to and from the outlier cross the blank side.
        for (const std::size_t from : {std::size_t{54320}, std::size_t{54321}}) {
            // The middle of the segment lies near x = 4, halfway between the cloud about 0 and the
            // outlier at 8, where few points could darken the picture in its place. In the zoomed
            // view, which ends at x = 0.5, the test below skips it.
            const double lon = (points[from].first + points[from + 1].first) / 2;
            const double lat = (points[from].second + points[from + 1].second) / 2;
            if (x.contains(lon) && y.contains(lat)) {
                EXPECT_LT(darkest_near(picture, chart->xAxis, chart->yAxis, lon, lat), 170) << view << ": " << from;
            }
        }
        // Top left, beyond four deviations on both axes: no row, no segment.
        const double corner_x = std::max(x.lower, -4.5) + 0.05 * x.size(),
                     corner_y = std::min(y.upper, 4.5) - 0.05 * y.size();
        // The corner is probed only where the view reaches far enough out. Zoomed, it is -4.5 +
        // 0.05 * 5.1 = -4.245 and 4.5 - 0.05 * 5.1 = 4.245, both just past 4.2. The limit is 230
        // here, not 170, so that even a faint trace counts as a mark.
        if (corner_x < -4.2 && corner_y > 4.2) {
            EXPECT_GT(darkest_near(picture, chart->xAxis, chart->yAxis, corner_x, corner_y), 230) << view;
        }
    };
    check("whole");
    chart->xAxis->setRange(-4.6, 0.5);  // zoomed towards the empty corner
    chart->yAxis->setRange(-0.5, 4.6);
    check("zoomed");
}

TEST_F(AnalysisWindowTest, TextColumnIsPlacedAsCategories) {
    auto* window = open_csv(
        "Time,RTK_Status\r\n2026-12-15 13:05:07,-\r\n2026-12-15 13:05:08,1\r\n2026-12-15 13:05:09,4\r\n"
        "2026-12-15 13:05:10,1\r\n");
    ASSERT_NE(window, nullptr);
    choose(window->y_combo, "RTK_Status");
    window->btn_draw->click();
    QCustomPlot* chart = window->chart();
    ASSERT_NE(chart, nullptr);
    const auto* graph = qobject_cast<QCPGraph*>(chart->plottable(0));
    ASSERT_NE(graph, nullptr);
    std::vector<double> values;
    for (const auto& point : *graph->data()) values.push_back(point.value);
    // The "-" keeps the column from being read as numbers, so "1" and "4" become categories too.
    // They sit at places 0, 1 and 2: the 4 is drawn at 2, not at 4, and the last row's 1 comes
    // back to place 1.
    EXPECT_EQ(values, (std::vector<double>{0, 1, 2, 1}));
    EXPECT_NE(dynamic_cast<analysis::CategoryTicker*>(chart->yAxis->ticker().data()), nullptr);
    QVector<double> ticks;
    QVector<QString> labels;
    // Asks the ticker for its labels directly, over the three places, so that the check does not
    // depend on which ticks fit into the painted axis.
    chart->yAxis->ticker()->generate(QCPRange(0, 2), QLocale::c(), 'g', 6, ticks, nullptr, &labels);
    EXPECT_EQ(labels, (QVector<QString>{"-", "1", "4"}));
}

TEST_F(AnalysisWindowTest, WheelZoomsAndDoubleClickShowsAllDataAgain) {
    auto* window = open_csv(recorder_log(40));
    ASSERT_NE(window, nullptr);
    QCustomPlot* chart = window->chart();
    ASSERT_NE(chart, nullptr);
    // Taken before anything is zoomed: these are the ranges the double click has to bring back.
    const QCPRange all_x = chart->xAxis->range(), all_y = chart->yAxis->range();
    EXPECT_LE(all_x.lower, first_clock);
    EXPECT_GE(all_x.upper, first_clock + 39);

    const QPointF centre = chart->axisRect()->rect().center();
    // An angle of 120 is one notch of an ordinary wheel, turned away from the user. The event goes
    // straight to the chart at the middle of its plot area, so both axes should zoom.
    QWheelEvent wheel(centre, chart->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart, &wheel);
    EXPECT_LT(chart->xAxis->range().size(), all_x.size());
    EXPECT_LT(chart->yAxis->range().size(), all_y.size());

    QTest::mouseDClick(chart, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    EXPECT_DOUBLE_EQ(chart->xAxis->range().lower, all_x.lower);
    EXPECT_DOUBLE_EQ(chart->xAxis->range().upper, all_x.upper);
    EXPECT_DOUBLE_EQ(chart->yAxis->range().lower, all_y.lower);
    EXPECT_DOUBLE_EQ(chart->yAxis->range().upper, all_y.upper);
}

TEST_F(AnalysisWindowTest, CancelOpensNothing) {
    EXPECT_EQ(open(QString()), nullptr);
    EXPECT_EQ(dialogs.of_kind("file").size(), 1u);
    // Counts boxes of every kind. The file box is the only one, so giving up the choice is not
    // reported as an error.
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(main_window->findChildren<AnalysisWindow*>().isEmpty());
}

TEST_F(AnalysisWindowTest, ReadFailureShowsFileReadErrorAndNoWindow) {
    const std::pair<QString, QString> cases[] = {
        {write("ragged.csv", "Time,Altitude\r\n2026-12-15 13:05:07,52.0,7\r\n"),
         "파일 읽기 오류: 2번째 줄의 필드가 3개이지만 머리글의 열은 2개뿐입니다"},
        {write("empty.csv", ""), "파일 읽기 오류: 파일이 비어 있습니다"},
        {write("latin1.csv", "Altitude\r\n52\xB0\r\n"),
         "파일 읽기 오류: UTF-8 텍스트가 아닙니다: 2번째 줄의 바이트 0xB0"},
    };
    for (const auto& [path, text] : cases) {
        // Without clearing, the second case would find the first one's error box as well and the
        // count of one would fail.
        dialogs.shown.clear();
        EXPECT_EQ(open(path), nullptr);
        const auto errors = dialogs.of_kind("error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].title, "오류");
        EXPECT_EQ(errors[0].text, text);
    }

    dialogs.shown.clear();
    EXPECT_EQ(open(dir.filePath("gone.csv")), nullptr);
    const auto errors = dialogs.of_kind("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "오류");
    EXPECT_TRUE(errors[0].text.startsWith("파일 읽기 오류: ")) << errors[0].text.toStdString();
    // What follows the prefix is the system's own reason and differs between platforms, so the
    // test asks only that there is some text there.
    EXPECT_GT(errors[0].text.size(), QString("파일 읽기 오류: ").size());
    EXPECT_TRUE(main_window->findChildren<AnalysisWindow*>().isEmpty());
}

// Memory running out while a file is read is a box, not the end of the
// program (and of a recording running beside the window). The address space
// is capped for a moment, as a small laptop's memory would be; sanitizer
// runtimes reserve address space of their own, so only plain builds run it.
TEST_F(AnalysisWindowTest, RunningOutOfMemoryIsAReadErrorNotACrash) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizer runtimes do not run under an address-space limit";
#elif defined(_WIN32)
    GTEST_SKIP() << "caps the address space with setrlimit: POSIX only";
#else
    // Eight cells in each of 1.5 million rows make 12 million numbers of 8 bytes, about three
    // times what the cap below leaves free. The reading is thus bound to run out, whatever else it
    // allocates.
    std::string big = "A,B,C,D,E,F,G,H\n";
    for (int i = 0; i < 1'500'000; ++i) big += "1,2,3,4,5,6,7,8\n";  // 24 MB of text, 96 MB as numbers
    const QString path = write("big.csv", big);
    // Assigning a new string gives the buffer back, where clear() would usually keep it. The text
    // is on disk by now and need not take up memory during the reading.
    big = std::string();

    // In a process of its own, started afresh: the threads of earlier tests
    // leave address space reserved and free in this one (counted in VmSize,
    // usable by the reading thread), which a cap measured here would not
    // stop. The outcome comes back as the exit code, the reasons on stderr.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in the child process and returns an empty string for the expected outcome, otherwise
    // the reason. It uses no EXPECT of its own for this: a failure recorded in the child would not
    // reach the parent, which sees only the exit code and stderr.
    const auto capped_open = [&] {
        // The process's present address space in bytes, or 0 where /proc gives none; the caller
        // then reports that instead of setting a meaningless cap.
        const auto in_use = [] {
            QFile status("/proc/self/status");
            if (!status.open(QIODevice::ReadOnly)) return rlim_t{0};
            for (const QByteArray& line : status.readAll().split('\n')) {
                // The figure is in kB and the limit in bytes. A line "VmSize:   204800 kB" loses
                // its first 7 characters and the blanks, leaves "204800" before the space, and
                // gives 204800 * 1024 = 209715200.
                if (line.startsWith("VmSize:"))
                    return static_cast<rlim_t>(line.mid(7).trimmed().split(' ')[0].toULongLong()) * 1024;
            }
            return rlim_t{0};
        }();
        rlimit saved{};
        if (in_use == 0 || getrlimit(RLIMIT_AS, &saved) != 0) return "no address-space figures";
        rlimit capped = saved;
        // Leaves 32 MiB above what is in use, too little for the 96 MB of numbers. Only the soft
        // limit is lowered; the hard limit stays, which is what lets the process raise the soft
        // one again afterwards.
        capped.rlim_cur = in_use + (32u << 20);
        if (setrlimit(RLIMIT_AS, &capped) != 0) return "the cap could not be set";
        AnalysisWindow* window = open(path);
        // Lifted before the outcome is examined, since collecting the error boxes and comparing
        // texts needs memory too and should not fail under the cap.
        setrlimit(RLIMIT_AS, &saved);
        const auto errors = dialogs.of_kind("error");
        if (window != nullptr || !main_window->findChildren<AnalysisWindow*>().isEmpty()) return "a window opened";
        if (errors.size() != 1) return "not one error box";
        if (errors[0].text != "파일 읽기 오류: 이 파일을 읽을 메모리가 부족합니다") return "another error text";
        return "";
    };
    // In the threadsafe style the child starts the test program again and runs this test from its
    // beginning up to here. It has therefore written a big.csv in a folder of its own, and this
    // block runs in the child alone.
    EXPECT_EXIT(
        {
            const std::string fault = capped_open();
            std::fprintf(stderr, "%s\n", fault.c_str());
            dir.remove();  // the child's own copy of the file: _Exit runs no destructor
            std::_Exit(fault.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}

TEST_F(AnalysisWindowTest, EachOpenIsOneMoreIndependentWindowThatClosesWithTheMainWindow) {
    const QString path = write("log.csv", recorder_log(5));
    // QPointer turns null when the window is deleted, so the test can ask whether a window still
    // exists without touching freed memory.
    QPointer<AnalysisWindow> first = open(path);
    QPointer<AnalysisWindow> second = open(path);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(main_window->findChildren<AnalysisWindow*>().size(), 2);

    choose(first->y_combo, "Speed");
    first->btn_draw->click();
    EXPECT_EQ(title_of(second->chart()), "Altitude vs Time");

    first->close();
    // Closing only posts the deletion, and no event loop is running in the test to carry it out.
    // Sending the posted DeferredDelete events does it now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(second->points_drawn(), 5u);

    // Deleting a parent deletes its children at once, so the second window's pointer is null
    // without any events being sent.
    main_window.reset();
    EXPECT_TRUE(second.isNull());
}

// ---------------------------------------------------------------- precision

TEST_F(AnalysisWindowTest, PrecisionTabReportsDrawsCopiesAndSaves) {
    // Follows the tab through one visit: computed on first sight, copied, saved as a picture, then
    // measured against a typed mark. The log has status 4 in each row, so there is one quality
    // group with all 40 rows and the first fix comes at 0 s.
    auto* window = open(write("20261215_130507.csv", recorder_log(40)));
    ASSERT_NE(window, nullptr);
    analysis::PrecisionView* view = window->precision_view;
    EXPECT_FALSE(view->computed());  // not until it is looked at
    window->tabs->setCurrentWidget(view);
    ASSERT_TRUE(view->computed());

    const QString report = view->report_box->toPlainText();
    EXPECT_TRUE(report.startsWith("기준점: 평균 위치")) << report.toStdString();
    EXPECT_TRUE(report.contains("[RTK Fixed] 40행 (위치가 있는 행의 100.0 %)")) << report.toStdString();
    EXPECT_TRUE(report.contains("첫 RTK Fixed까지: 0 s")) << report.toStdString();
    // One fix quality in this log, the CEP50 and CEP95 circles, the reference.
    QStringList names;
    for (int i = 0; i < view->scatter->plottableCount(); ++i) names << view->scatter->plottable(i)->name();
    // The order matters to the checks below, which take plottables by index: the points of each
    // quality first, then the two circles, then the reference.
    ASSERT_EQ(names.size(), 4) << names.join(" | ").toStdString();
    EXPECT_EQ(names[0], "RTK Fixed");
    EXPECT_TRUE(names[1].startsWith("CEP50 ") && names[1].endsWith(" m")) << names[1].toStdString();
    EXPECT_TRUE(names[2].startsWith("CEP95 ")) << names[2].toStdString();
    EXPECT_EQ(names[3], "기준점 (원의 중심)");  // the circles are measured from it
    EXPECT_EQ(qobject_cast<QCPCurve*>(view->scatter->plottable(0))->data()->size(), 40);
    ASSERT_EQ(view->over_time->plottableCount(), 1);
    EXPECT_EQ(qobject_cast<QCPGraph*>(view->over_time->plottable(0))->data()->size(), 40);

    view->btn_copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), report);

    const QString png = dir.filePath("scatter.png");
    dialogs.files = {png};
    view->btn_save_png->click();
    ASSERT_EQ(dialogs.of_kind("save file").size(), 1u);
    EXPECT_EQ(dialogs.of_kind("save file")[0].text, dir.path());  // offered beside the log
    // Loading the file again shows that a readable picture was written, not just that the file
    // exists.
    EXPECT_FALSE(QImage(png).isNull());

    // A typed mark: against it, or a sentence when it is not one.
    view->typed_choice->setChecked(true);
    view->ref_lat->setText("37.5");
    view->ref_lon->setText("127");
    view->ref_alt->setText("52");
    view->btn_compute->click();
    EXPECT_TRUE(view->report_box->toPlainText().startsWith("기준점: 입력한 기준점  37.500000000, 127.000000000"));
    // A latitude that is no number replaces the report with a sentence about what is expected and
    // empties the scatter, so no points from the earlier reference stay beside it. It is told in
    // the report box, not in an error box.
    view->ref_lat->setText("north");
    view->btn_compute->click();
    EXPECT_TRUE(view->report_box->toPlainText().startsWith("기준점의 위도(-90~90)"));
    EXPECT_EQ(view->scatter->plottableCount(), 0);
    EXPECT_TRUE(dialogs.of_kind("error").empty());
}

TEST_F(AnalysisWindowTest, PrecisionTabSaysWhatTheLogLacks) {
    auto* window = open(write("alt.csv", "Time,Altitude\r\n2026-12-15 13:05:07,52.0\r\n2026-12-15 13:05:08,52.5\r\n"));
    ASSERT_NE(window, nullptr);
    window->tabs->setCurrentWidget(window->precision_view);
    EXPECT_EQ(window->precision_view->report_box->toPlainText(),
              "정밀도 분석을 할 수 없습니다: 파일에 Latitude 열이 없습니다");
    EXPECT_EQ(window->precision_view->scatter->plottableCount(), 0);
    // Only one box of any kind was shown, so a log without positions is explained inside the tab
    // and the rest of the window stays usable.
    EXPECT_TRUE(dialogs.shown.size() == 1u);  // the file chooser only
}

// A surveyor's log, one row a second from 09:00:00: two rows without a fix,
// 20 RTK Float rows scattered decimetres about a point 0.3 m east of where
// 40 RTK Fixed rows sit within millimetres, ten silent minutes, and 30 more
// Fixed rows. The receiver says 0.3 m in Float and 9 mm in Fixed.
std::string survey_log() {
    // Fixed seed, so the scatter repeats from run to run of one build. The tests compare the
    // resulting figures with bounds or with each other, not with exact random values.
    std::mt19937 random(20261215);
    std::normal_distribution<double> float_noise(0.0, 0.15), fixed_noise(0.0, 0.004);
    constexpr double lat0 = 37.5, lon0 = 127.0, metres_per_degree = 111'000;
    std::string csv = "Time,Altitude,Latitude,Longitude,Speed,Lat_Error,Lon_Error,Alt_Error,RTK_Status\r\n";
    // Writes one row from a time in seconds after 09:00:00 and an offset in metres. Second 662
    // gives 0 hours, 662 / 60 % 60 = 11 minutes and 2 seconds: 09:11:02. A degree of longitude is
    // shorter than one of latitude by the cosine of the latitude, hence the extra factor for east.
    // The altitude error is twice sigma, so 0.009 across becomes 0.018 up.
    const auto add = [&](int second, double east, double north, double up, const char* status, double sigma) {
        char line[200];
        std::snprintf(line, sizeof line, "2026-12-15 %02d:%02d:%02d,%.4f,%.10f,%.10f,0.0,%g,%g,%g,%s\r\n",
                      9 + second / 3600, second / 60 % 60, second % 60, 52.0 + up, lat0 + north / metres_per_degree,
                      lon0 + east / (metres_per_degree * std::cos(lat0 * std::numbers::pi / 180)), sigma, sigma,
                      2 * sigma, status);
        csv += line;
    };
    int second = 0;
    for (int i = 0; i < 2; ++i) add(second++, 0, 0, 0, "0", 0);
    for (int i = 0; i < 20; ++i) add(second++, 0.3 + float_noise(random), float_noise(random), 0, "5", 0.3);
    for (int i = 0; i < 40; ++i) add(second++, fixed_noise(random), fixed_noise(random), 0, "4", 0.009);
    // second already stands one past the last row. The rows on either side are at 61 and 61 + 1 +
    // 600 = 662, which is 601 s apart: ten minutes missing plus the usual one-second step.
    second += 600;
    for (int i = 0; i < 30; ++i) add(second++, fixed_noise(random), fixed_noise(random), 0, "4", 0.009);
    return csv;
}

// A mark 360 m north of the log's positions, as typed.
void type_far_mark(analysis::PrecisionView* view) {
    view->typed_choice->setChecked(true);
    // 360 / 111000 = 0.003243243 degrees, so 37.503243243 is typed. Nine decimals keep the mark to
    // about a tenth of a millimetre. The click is needed because the fields are taken up when the
    // button is pressed.
    view->ref_lat->setText(QString::number(37.5 + 360.0 / 111'000, 'f', 9));
    view->ref_lon->setText("127");
    view->ref_alt->setText("52");
    view->btn_compute->click();
}

// The section of the report headed by `title`, up to the next blank line.
QString section(const QString& report, const QString& title) {
    // Looks for the title with its brackets, since a name such as RTK Fixed also occurs in other
    // lines of the report. A missing section gives an empty string, and the last section, with no
    // blank line after it, runs to the end.
    const qsizetype from = report.indexOf("[" + title + "]");
    if (from < 0) return {};
    const qsizetype to = report.indexOf("\n\n", from);
    return report.mid(from, to < 0 ? -1 : to - from);
}

// The figure after `label` on the line of `section` that starts with `line_start`.
double figure(const QString& section, const QString& line_start, const QString& label) {
    // From "수신기 추정(σ의 RMS)  동 0.009  북 0.009  상 0.018 m" the label "상" gives 0.018: the text after
    // the label and one space, up to the next space. If nothing matches, the result is NaN, which
    // fails every comparison the tests make, so a changed wording cannot pass unnoticed.
    for (const QString& line : section.split('\n')) {
        if (!line.startsWith(line_start)) continue;
        const qsizetype at = line.indexOf(label + " ");
        if (at >= 0) return line.mid(at + label.size() + 1).section(' ', 0, 0).toDouble();
    }
    return std::nan("");
}

TEST_F(AnalysisWindowTest, PrecisionReportSaysFromWhichPointEachFigureIsMeasured) {
    auto* window = open(write("survey.csv", survey_log()));
    ASSERT_NE(window, nullptr);
    analysis::PrecisionView* view = window->precision_view;
    window->tabs->setCurrentWidget(view);
    // Kept as text before the mark is typed, because computing again replaces what the box holds.
    const QString about_mean = view->report_box->toPlainText();
    type_far_mark(view);
    const QString about_mark = view->report_box->toPlainText();

    // Against the mean of all rows, [전체] is measured from its own mean: one
    // set of lines; each quality has its own mean beside the reference.
    const QString all = section(about_mean, "전체");
    // The log has 92 rows, two of them without a fix. The report's shares count the 90 that have a
    // position, so Fixed is 70 of 90 = 77.8 %.
    EXPECT_TRUE(all.startsWith("[전체] 90행 (위치가 있는 행의 100.0 %)\n")) << all.toStdString();
    EXPECT_TRUE(all.contains("\n  자체 평균 = 기준점 기준 (정밀도 = 정확도)\n    표준편차  동 ")) << all.toStdString();
    EXPECT_FALSE(all.contains("\n  기준점 기준")) << all.toStdString();
    const QString fixed = section(about_mean, "RTK Fixed");
    EXPECT_TRUE(fixed.startsWith("[RTK Fixed] 70행 (위치가 있는 행의 77.8 %)\n")) << fixed.toStdString();
    for (const char* line : {"\n  자체 평균 기준 (정밀도)\n    표준편차  동 ", "\n    2DRMS ",
                             "\n    수신기 추정(σ의 RMS)  동 0.009  북 0.009  상 0.018 m\n  기준점 기준 (정확도)\n"
                             "    평균 편차  동 ",
                             "\n    RMS  동 ", "\n    CEP50 "}) {
        EXPECT_TRUE(fixed.contains(line)) << line << "\n---\n" << fixed.toStdString();
    }

    // Against a mark 360 m away, the spread about the group's own mean stays
    // what it was; only the figures from the mark see the 360 m.
    for (const QString title : {"전체", "RTK Fixed", "RTK Float"}) {
        const QString mean_section = section(about_mean, title), mark_section = section(about_mark, title);
        const double drms2 = figure(mean_section, "    2DRMS", "2DRMS");
        EXPECT_LT(drms2, 1.0) << title.toStdString();
        // Figures are printed to three decimals, so two roundings of the same value can differ by
        // 0.001. The tolerance of 0.0015 allows for that and for nothing a reader would notice.
        EXPECT_NEAR(figure(mark_section, "    2DRMS", "2DRMS"), drms2, 0.0015) << title.toStdString();
        EXPECT_NEAR(figure(mark_section, "    CEP50", "CEP95"), 360, 1) << title.toStdString();
        // The deviation is the group's mean minus the reference. The mark is north of the log, so
        // the figure is negative. One metre of tolerance covers the rounded 111,000 m per degree
        // and the scatter of the Float rows.
        EXPECT_NEAR(figure(mark_section, "    평균 편차", "북"), -360, 1) << title.toStdString();
    }
    // 2DRMS is twice the root of the sum of the two variances shown beside it.
    const QString float_section = section(about_mark, "RTK Float");
    const double sigma_e = figure(float_section, "    표준편차", "동");
    const double sigma_n = figure(float_section, "    표준편차", "북");
    // Each standard deviation is rounded by up to 0.0005. That can move the computed value by 2 *
    // 0.0005 * 1.414 = 0.0014, and the printed 2DRMS is off by up to 0.0005 itself: 0.0019 in all,
    // just within 0.002.
    EXPECT_NEAR(figure(float_section, "    2DRMS", "2DRMS"), 2 * std::hypot(sigma_e, sigma_n), 0.002);

    // The two shares name their bases; the gap is the time missing in it; all in Korean.
    for (const char* part :
         {"시간 비율(공백을 뺀 기록 시간 기준):\n  RTK Fixed 76.1 %  RTK Float 21.7 %  측위 없음 2.2 %\n",
          "\n공백(행 간격 2 s 초과): 1회, 가장 긴 공백 10 min 00 s\n"
          "  (빠진 시간 = 행 간격 10 min 01 s - 보통 간격 1 s)\n",
          "참고: 측위가 없는 행 2개(RTK_Status 0 또는 -)는 위치 수치에서 뺐습니다\n"}) {
        // These shares count recorded time without the gap, including the rows without a fix: 70
        // of 92 is 76.1 %, 20 of 92 is 21.7 %, 2 of 92 is 2.2 %. That is why Fixed has 76.1 % here
        // and 77.8 % in its own section. The gap is 601 s between rows less the usual 1 s.
        EXPECT_TRUE(about_mark.contains(QString::fromUtf8(part))) << part << "\n---\n" << about_mark.toStdString();
    }
    for (const char* english : {"rows", "fix ", "left out", "others", "without", "no "}) {
        // The search minds upper and lower case, so "RTK Fixed" does not set off "fix ". A new
        // report line that keeps an English word from this list fails here.
        EXPECT_FALSE(about_mark.contains(english)) << english << "\n---\n" << about_mark.toStdString();
    }
}

TEST_F(AnalysisWindowTest, PrecisionReportWordsWhatTheLogLacks) {
    // Two rows are the fewest a report accepts, and the second lies about a metre north of the
    // first. Everything except the position is missing, so each note about a missing column has to
    // appear.
    auto* window = open(write("bare.csv", "Latitude,Longitude\r\n37.5,127\r\n37.50001,127\r\n"));
    ASSERT_NE(window, nullptr);
    window->tabs->setCurrentWidget(window->precision_view);
    const QString report = window->precision_view->report_box->toPlainText();
    // endsWith fixes the order of the notes and also that nothing follows them.
    EXPECT_TRUE(
        report.endsWith("\n\n"
                        "참고: Altitude 열이 없어 수직 수치가 없습니다\n"
                        "참고: RTK_Status 열이 없어 측위 품질별 수치와 첫 RTK Fixed까지의 시간이 없습니다\n"
                        "참고: Lat_Error, Lon_Error, Alt_Error 열이 다 있지 않아 수신기 추정이 빠진 것이 "
                        "있습니다\n"
                        "참고: Time 열이 없어 기간, 첫 RTK Fixed까지의 시간, 공백이 없습니다\n"))
        << report.toStdString();
}

double pixels_per_metre(const QCPAxis* axis) {
    // Pixels count downwards while north counts upwards, so the difference is negative on the
    // vertical axis; the absolute value makes the two axes comparable.
    return std::abs(axis->coordToPixel(1.0) - axis->coordToPixel(0.0));
}

TEST_F(AnalysisWindowTest, ScatterKeepsEqualScalesAsShownAndResized) {
    auto* window = open(write("survey.csv", survey_log()));
    ASSERT_NE(window, nullptr);
    analysis::PrecisionView* view = window->precision_view;
    QCustomPlot* scatter = view->scatter;
    window->tabs->setCurrentWidget(view);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The window can already have its new size while the chart inside has not yet been laid out.
    // Its viewport matching its own rectangle shows that the chart has caught up.
    const auto settled = [&] { return scatter->isVisible() && scatter->viewport() == scatter->rect(); };
    const auto check = [&](const char* when) {
        // This ASSERT leaves the lambda, not the test, so the sizes that follow are still tried
        // after one has failed.
        ASSERT_TRUE(QTest::qWaitFor(settled, 2000)) << when;
        (void)scatter->grab();  // painted as shown
        const double east = pixels_per_metre(scatter->xAxis), north = pixels_per_metre(scatter->yAxis);
        EXPECT_GT(east, 0) << when;
        EXPECT_NEAR(north / east, 1.0, 1e-3) << when << ": " << east << " px/m east, " << north << " north";
        // Everything stays in view: the whole CEP95 circle and every point.
        const double radius = figure(section(view->report_box->toPlainText(), "전체"), "    2DRMS", "CEP95");
        for (const QCPAxis* axis : {scatter->xAxis, scatter->yAxis}) {
            // The reference is the origin of the chart, so the circle reaches from -radius to
            // +radius on both axes and the ranges have to hold both ends.
            EXPECT_LE(axis->range().lower, -radius) << when;
            EXPECT_GE(axis->range().upper, radius) << when;
        }
    };
    check("first shown");
    // A wide, a tall and the opening shape, so the spare room falls to a different axis each time
    // and the equal scale has to be worked out anew.
    const QSize sizes[] = {{1300, 650}, {700, 900}, {900, 700}};
    for (const QSize size : sizes) {
        window->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == size; }, 2000));
        check(QString("%1x%2").arg(size.width()).arg(size.height()).toUtf8().constData());
    }

    // Zoomed with the wheel and then resized: still one scale.
    const QPointF centre = scatter->axisRect()->rect().center();
    QWheelEvent wheel(centre, scatter->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Once zoomed, the chart no longer shows all data, so the full check with its CEP95 circle
    // does not apply. Only the ratio of the scales is tested after the resize.
    QApplication::sendEvent(scatter, &wheel);
    window->resize(1100, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(1100, 600); }, 2000));
    ASSERT_TRUE(QTest::qWaitFor(settled, 2000));
    EXPECT_NEAR(pixels_per_metre(scatter->yAxis) / pixels_per_metre(scatter->xAxis), 1.0, 1e-3);
}

TEST_F(AnalysisWindowTest, ScatterLabelsAndLegendCoverNoPointAndNoOtherLabel) {
    auto* window = open(write("survey.csv", survey_log()));
    ASSERT_NE(window, nullptr);
    analysis::PrecisionView* view = window->precision_view;
    QCustomPlot* scatter = view->scatter;
    window->tabs->setCurrentWidget(view);
    type_far_mark(view);  // CEP50 and CEP95 within centimetres of each other, 360 m out
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The legend's rectangles are valid only once the chart has its final size and has been
    // painted. The wait and the grab after it must come before any rectangle is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scatter->viewport() == scatter->rect(); }, 2000));
    (void)scatter->grab();

    QStringList texts;
    std::vector<QRect> rects;
    for (int i = 0; i < scatter->legend->itemCount(); ++i) {
        auto* item = qobject_cast<QCPPlottableLegendItem*>(scatter->legend->item(i));
        if (item == nullptr) continue;  // an empty cell of the grid
        texts << item->plottable()->name();
        rects.push_back(item->outerRect());
    }
    EXPECT_EQ(texts.filter("CEP50 ").size(), 1) << texts.join(" | ").toStdString();
    EXPECT_EQ(texts.filter("CEP95 ").size(), 1) << texts.join(" | ").toStdString();
    // The two rows without a fix are not drawn and get no entry of their own.
    EXPECT_EQ(texts.size(), 5);  // Fixed, Float, the two circles, the reference
    for (std::size_t a = 0; a < rects.size(); ++a) {
        EXPECT_TRUE(scatter->rect().contains(rects[a])) << texts[static_cast<qsizetype>(a)].toStdString();
        // Starts at a + 1, so each pair is compared once and no entry with itself.
        for (std::size_t b = a + 1; b < rects.size(); ++b) {
            EXPECT_FALSE(rects[a].intersects(rects[b])) << texts[static_cast<qsizetype>(a)].toStdString() << " / "
                                                        << texts[static_cast<qsizetype>(b)].toStdString();
        }
    }
    // Labels on the plot area itself would hide points: there are none.
    EXPECT_FALSE(scatter->legend->outerRect().intersects(scatter->axisRect()->rect()));
    // Text placed as an item would not show up in the legend checked above, so the items are
    // searched for it separately.
    for (int i = 0; i < scatter->itemCount(); ++i) {
        EXPECT_EQ(qobject_cast<QCPItemText*>(scatter->item(i)), nullptr);
    }
}

TEST_F(AnalysisWindowTest, DeviationOverTimeBreaksAtTheGapTheReportCounts) {
    auto* window = open(write("survey.csv", survey_log()));
    ASSERT_NE(window, nullptr);
    analysis::PrecisionView* view = window->precision_view;
    window->tabs->setCurrentWidget(view);
    // Typed before the graph is fetched, because computing again changes what the chart holds.
    // With all distances near 360 m, a line wrongly joined across the gap would run at a height
    // that can be foretold.
    type_far_mark(view);  // every row about 360 m out: the line runs level
    QCustomPlot* chart = view->over_time;
    const auto* graph = qobject_cast<QCPGraph*>(chart->plottable(0));
    ASSERT_NE(graph, nullptr);
    // The last Fixed row before the gap is at 09:01:01, the first after it at 09:11:02.
    const double before = *analysis::parse_date_time("2026-12-15 09:01:01");
    const double after = *analysis::parse_date_time("2026-12-15 09:11:02");
    std::vector<double> breaks;
    double value_before = 0, value_after = 0;
    // Keys can be compared exactly, since they are whole seconds parsed from the same form of
    // text. A point whose value is NaN is what makes QCustomPlot interrupt the line.
    for (const auto& point : *graph->data()) {
        if (std::isnan(point.value)) breaks.push_back(point.key);
        if (point.key == before) value_before = point.value;
        if (point.key == after) value_after = point.value;
    }
    // Exactly one break: the ordinary one-second steps and the change from Float to Fixed must not
    // interrupt the line.
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_GT(breaks[0], before);
    EXPECT_LT(breaks[0], after);

    // Nothing is drawn across the ten minutes.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QImage picture = chart->toPixmap(chart->width(), chart->height()).toImage();
    const double middle = (before + after) / 2, level = (value_before + value_after) / 2;
    // Probes where a straight line between the two rows would pass, halfway in time and in value.
    EXPECT_GT(darkest_near(picture, chart->xAxis, chart->yAxis, middle, level), 170);
    // The counterpart to the check above: were the probe blind or the scale wrong, the blank gap
    // would prove nothing. Twenty seconds before the gap is 09:00:41, inside the Fixed rows that
    // began at 09:00:22, so the line there is within millimetres of value_before.
    EXPECT_LT(darkest_near(picture, chart->xAxis, chart->yAxis, before - 20, value_before), 170);  // the line is there
}

// The words the windows give what the plain libraries report as data: every
// reason the CSV reader, the clock axis and the precision report give.
TEST(AnalysisWording, EveryReasonInTheWindowsWords) {
    using analysis::ReadError;
    using Kind = ReadError::Kind;
    // Each entry sets only the fields its reason uses. The large line number checks that figures
    // are written without grouping marks, and 0x0A that a byte is written with two hex digits.
    const std::pair<ReadError, QString> reads[] = {
        {{.kind = Kind::empty_file}, "파일이 비어 있습니다"},
        {{.kind = Kind::no_header}, "머리글 줄이 없습니다: 빈 줄뿐입니다"},
        {{.kind = Kind::too_many_fields, .line = 3, .count = 3, .limit = 2},
         "3번째 줄의 필드가 3개이지만 머리글의 열은 2개뿐입니다"},
        {{.kind = Kind::too_many_fields, .line = 150153, .count = 7, .limit = 6},
         "150153번째 줄의 필드가 7개이지만 머리글의 열은 6개뿐입니다"},
        {{.kind = Kind::unclosed_quote, .line = 3}, "3번째 줄: 따옴표로 연 필드가 파일 끝까지 닫히지 않았습니다"},
        {{.kind = Kind::not_utf8, .line = 3, .byte = 0xFF}, "UTF-8 텍스트가 아닙니다: 3번째 줄의 바이트 0xFF"},
        {{.kind = Kind::not_utf8, .line = 150153, .byte = 0xE9},
         "UTF-8 텍스트가 아닙니다: 150153번째 줄의 바이트 0xE9"},
        {{.kind = Kind::not_utf8, .line = 2, .byte = 0x0A}, "UTF-8 텍스트가 아닙니다: 2번째 줄의 바이트 0x0A"},
        {{.kind = Kind::too_wide, .count = 5, .limit = 4},
         "머리글의 열이 5개입니다: 그래프로 그릴 수 있는 열은 4개까지입니다"},
        {{.kind = Kind::too_wide, .count = 70000, .limit = 65536},
         "머리글의 열이 70000개입니다: 그래프로 그릴 수 있는 열은 65536개까지입니다"},
        {{.kind = Kind::too_many_cells, .line = 5, .count = 4, .limit = 12},
         "5번째 줄: 칸 수(행 수 × 열 4개)가 12개를 넘어 그래프로 그릴 수 없습니다"},
        {{.kind = Kind::changed_while_read}, "읽는 동안 파일이 바뀌었습니다"},
        {{.kind = Kind::cannot_seek_back}, "읽기 실패: 파일의 처음으로 돌아갈 수 없습니다"},
        {{.kind = Kind::read_failed, .detail = "Input/output error"}, "읽기 실패: Input/output error"},
        {{.kind = Kind::cannot_open, .detail = "No such file or directory"},
         "열 수 없습니다: No such file or directory"},
    };
    for (const auto& [error, text] : reads) EXPECT_EQ(analysis::read_error_text(error), text);

    // In the last case 39 letters and a three-byte character make 42 bytes before the "!". A cut
    // at byte 40 would fall inside that character, so it is dropped whole and 39 letters remain
    // before the dots.
    const std::pair<analysis::NotAClockReading, QString> clocks[] = {
        {{"Time", 2, "soon"}, "\"Time\" 열의 2번째 행이 날짜와 시각(YYYY-MM-DD hh:mm:ss)이 아닙니다: \"soon\""},
        {{"Time", 1, "12.5"}, "\"Time\" 열의 1번째 행이 날짜와 시각(YYYY-MM-DD hh:mm:ss)이 아닙니다: \"12.5\""},
        // A long cell is cut at a whole character after 40 bytes.
        {{"Time", 7, std::string(39, 'x') + "\xEA\xB3\xA0!"},
         "\"Time\" 열의 7번째 행이 날짜와 시각(YYYY-MM-DD hh:mm:ss)이 아닙니다: \"" + QString(39, 'x') + "...\""},
    };
    for (const auto& [error, text] : clocks) EXPECT_EQ(analysis::clock_cell_text(error), text);

    using precision::NoReport;
    // The second field names the column at fault; with too few positions no column is to blame and
    // the sentence does without it.
    const std::pair<NoReport, QString> reports[] = {
        {{NoReport::Kind::no_column, "Latitude"}, "파일에 Latitude 열이 없습니다"},
        {{NoReport::Kind::text_column, "Longitude"}, "Longitude 열이 좌표가 아닌 텍스트입니다"},
        {{NoReport::Kind::too_few_positions, ""},
         "위치가 있는 행이 두 개보다 적습니다: 산포를 구하려면 두 개 이상이 필요합니다"},
    };
    for (const auto& [why, text] : reports) EXPECT_EQ(analysis::no_report_text(why), text);
}

}  // namespace
