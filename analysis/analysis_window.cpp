#include "analysis_window.hpp"

#include <qcustomplot.h>

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <new>
#include <span>
#include <utility>

#include "axis_tickers.hpp"
#include "chart_data.hpp"
#include "log_format.hpp"
#include "plot_items.hpp"
#include "precision_view.hpp"
#include "row_order_curve.hpp"
#include "wording.hpp"

namespace analysis {
namespace {

QString from_utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A widget with the same gap on its left and right.
void add_padded(QHBoxLayout* row, QWidget* widget, int gap_x) {
    row->addSpacing(gap_x);
    row->addWidget(widget);
    row->addSpacing(gap_x);
}

QComboBox* column_combo(const std::vector<std::string>& names, std::optional<std::size_t> chosen) {
    auto* combo = new QComboBox;
    combo->setEditable(false);
    combo->setMinimumContentsLength(15);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (const auto& name : names) combo->addItem(from_utf8(name));
    combo->setCurrentIndex(chosen ? static_cast<int>(*chosen) : -1);
    return combo;
}

void use_scale(QCPAxis& axis, AxisData& data, const std::shared_ptr<const Table>& table, std::size_t column) {
    switch (data.scale) {
        case AxisScale::linear:
            axis.setTicker(QSharedPointer<PreciseTicker>::create());
            break;
        case AxisScale::date_time:
            axis.setTicker(QSharedPointer<ClockTicker>::create());
            break;
        case AxisScale::categories: {
            const std::size_t count = data.category_rows.size();
            auto label = [table, column, rows = std::move(data.category_rows)](std::size_t category) {
                return from_utf8(table->columns[column].texts[rows[category]]);
            };
            axis.setTicker(QSharedPointer<CategoryTicker>::create(count, std::move(label)));
            break;
        }
    }
}

// Every point in view, with a margin so that markers at the ends stay whole.
void show_all_data(QCustomPlot& chart) {
    chart.rescaleAxes();
    chart.xAxis->scaleRange(1.05);
    chart.yAxis->scaleRange(1.05);
}

template <class Container>
std::size_t count_placed(const Container& data) {
    std::size_t count = 0;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        if (std::isfinite(it->mainKey()) && std::isfinite(it->mainValue())) ++count;
    }
    return count;
}

}  // namespace

AnalysisWindow::AnalysisWindow(QWidget* main_window, Dialogs& dialogs, const QString& file_name, Table table,
                               const QString& folder)
    : QWidget(main_window, Qt::Window), dialogs_(dialogs), table_(std::make_shared<const Table>(std::move(table))) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("데이터 분석: " + file_name);
    resize(900, 700);

    const std::vector<std::string> names = table_->names();
    const AxisChoice choice = default_axes(names);

    // Two views of the log: a column against another, and its precision.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    tabs = new QTabWidget;
    tabs->setDocumentMode(true);  // no frame: the chart keeps the window's full width but for its gaps
    outer->addWidget(tabs);
    auto* chart_view = new QWidget;
    auto* layout = new QVBoxLayout(chart_view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* control_row = new QHBoxLayout;
    control_row->setContentsMargins(10, 10, 10, 10);
    control_row->setSpacing(0);
    x_combo = column_combo(names, choice.x);
    y_combo = column_combo(names, choice.y);
    btn_draw = new QPushButton("그래프 그리기");
    add_padded(control_row, new QLabel("X축(가로):"), 5);
    add_padded(control_row, x_combo, 5);
    add_padded(control_row, new QLabel("Y축(세로):"), 5);
    add_padded(control_row, y_combo, 5);
    add_padded(control_row, btn_draw, 20);
    control_row->addStretch(1);
    layout->addLayout(control_row);

    graph_area_ = new QVBoxLayout;
    graph_area_->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(graph_area_, 1);
    tabs->addTab(chart_view, "그래프");

    precision_view = new PrecisionView(dialogs_, table_, folder);
    tabs->addTab(precision_view, "정밀도 분석");
    // The keyboard starts at the X choice, as before there were two views.
    x_combo->setFocus();
    // Worked out when first looked at, so opening a large log stays quick.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (tabs->widget(index) == precision_view && !precision_view->computed()) precision_view->compute();
    });

    connect(btn_draw, &QPushButton::clicked, this, [this] {
        try {
            draw_graph();
        } catch (const NotAClockReading& e) {
            clear_graph_area();
            dialogs_.show_error(this, "그래프 오류", "오류: " + clock_cell_text(e));
        } catch (const std::exception& e) {
            clear_graph_area();
            dialogs_.show_error(this, "그래프 오류", "오류: " + QString::fromUtf8(e.what()));
        }
    });
}

void AnalysisWindow::draw_graph() {
    const int x = x_combo->currentIndex();
    const int y = y_combo->currentIndex();
    if (x < 0 || y < 0) return;
    clear_graph_area();
    chart_ = new QCustomPlot(this);
    graph_area_->addWidget(chart_);
    // Shown and laid out now, not at the next turn of the event loop, so the
    // first replot is at the size the chart will have.
    chart_->show();
    layout()->activate();
    chart_->parentWidget()->layout()->activate();
    try {
        plot(*chart_, static_cast<std::size_t>(x), static_cast<std::size_t>(y));
    } catch (const NotAClockReading& e) {
        clear_graph_area();
        dialogs_.show_error(this, "그래프 오류", "오류: " + clock_cell_text(e));
    } catch (const std::exception& e) {
        clear_graph_area();
        dialogs_.show_error(this, "그래프 오류", "오류: " + QString::fromUtf8(e.what()));
    }
}

void AnalysisWindow::plot(QCustomPlot& chart, std::size_t x, std::size_t y) {
    const Column& x_column = table_->columns[x];
    const QString x_name = from_utf8(x_column.name);
    const QString y_name = from_utf8(table_->columns[y].name);
    {
        // Only the recorder's clock column is read as dates: a column of the
        // same texts under another name stays categories, as it was written.
        AxisData along = place_on_axis(*table_, x, x_column.name == log_format::name_of(log_format::Column::time));
        AxisData up = place_on_axis(*table_, y, false);
        use_scale(*chart.xAxis, along, table_, x);
        use_scale(*chart.yAxis, up, table_, y);

        const QColor colour(31, 119, 180);
        const QCPScatterStyle marker(QCPScatterStyle::ssCircle, colour, colour, 3);
        const auto rows = static_cast<qsizetype>(table_->rows);
        const std::span<const double> xs = along.positions(), ys = up.positions();
        if (ascending(xs)) {
            // Rows already in key order: a sorted graph keeps their order and
            // gets adaptive sampling. A row without an X keeps the key before
            // it (the data stays sorted) and no value (the line breaks).
            constexpr double no_value = std::numeric_limits<double>::quiet_NaN();
            const auto first_placed = std::find_if(xs.begin(), xs.end(), [](double p) { return !std::isnan(p); });
            double key = first_placed != xs.end() ? *first_placed : 0;
            QVector<QCPGraphData> points(rows);
            for (qsizetype i = 0; i < rows; ++i) {
                const auto row = static_cast<std::size_t>(i);
                const bool placed = !std::isnan(xs[row]);
                if (placed) key = xs[row];
                points[i] = QCPGraphData(key, placed ? ys[row] : no_value);
            }
            auto* graph = new KeyOrderGraph(chart.xAxis, chart.yAxis);
            graph->data()->set(points, true);
            graph->setAdaptiveSampling(true);
            graph->setPen(QPen(colour));
            graph->setLineStyle(QCPGraph::lsLine);
            graph->setScatterStyle(marker);
        } else {
            QVector<QCPCurveData> points(rows);
            for (qsizetype i = 0; i < rows; ++i) {
                const auto row = static_cast<std::size_t>(i);
                points[i] = QCPCurveData(static_cast<double>(i), xs[row], ys[row]);
            }
            auto* curve = new RowOrderCurve(chart.xAxis, chart.yAxis);
            curve->data()->set(points, true);
            curve->setPen(QPen(colour));
            curve->setLineStyle(QCPCurve::lsLine);
            curve->setScatterStyle(marker);
        }
    }

    chart.plotLayout()->insertRow(0);
    chart.plotLayout()->addElement(
        0, 0, new QCPTextElement(&chart, y_name + " vs " + x_name, QFont(font().family(), 12, QFont::Bold)));
    chart.xAxis->setLabel(x_name);
    chart.yAxis->setLabel(y_name);
    chart.xAxis->grid()->setVisible(true);
    chart.yAxis->grid()->setVisible(true);

    // What users of charts expect: the wheel zooms, a drag pans, both axes;
    // a double click shows all the data again.
    chart.setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    connect(&chart, &QCustomPlot::mouseDoubleClick, &chart, [&chart] {
        show_all_data(chart);
        chart.replot();
    });
    show_all_data(chart);
    chart.replot();
}

void AnalysisWindow::clear_graph_area() {
    delete chart_;
    chart_ = nullptr;
}

std::size_t AnalysisWindow::points_drawn() const {
    if (chart_ == nullptr || chart_->plottableCount() == 0) return 0;
    QCPAbstractPlottable* plottable = chart_->plottable(0);
    if (const auto* graph = qobject_cast<QCPGraph*>(plottable)) return count_placed(*graph->data());
    if (const auto* curve = qobject_cast<QCPCurve*>(plottable)) return count_placed(*curve->data());
    return 0;
}

AnalysisWindow* open_analysis_window(QWidget* main_window, Dialogs& dialogs, const QString& save_dir) {
    const QString path = dialogs.choose_open_file(main_window, save_dir, "CSV Files (*.csv)");
    if (path.isEmpty()) return nullptr;
    // Whatever goes wrong with the file (its text, its size, memory running
    // out) ends in the box, never in the program: an unsaved recording may
    // be running beside this window.
    const auto read_error = [&](const QString& reason) {
        dialogs.show_error(main_window, "오류", "파일 읽기 오류: " + reason);
        return nullptr;
    };
    AnalysisWindow* window = nullptr;
    try {
        ReadResult read = read_csv_file(std::filesystem::path(path.toStdU16String()));
        if (!read.table) return read_error(read_error_text(*read.error));
        window = new AnalysisWindow(main_window, dialogs, path.mid(path.lastIndexOf('/') + 1), std::move(*read.table),
                                    QFileInfo(path).absolutePath());
        window->show();
        window->draw_graph();
    } catch (const std::bad_alloc&) {
        read_error("이 파일을 읽을 메모리가 부족합니다");
    } catch (const std::exception& e) {
        read_error(QString::fromUtf8(e.what()));
    }
    return window;
}

}  // namespace analysis
