#include "analysis_window.hpp"

#include <qcustomplot.h>

#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <span>
#include <utility>

#include "axis_tickers.hpp"
#include "chart_data.hpp"
#include "compare_view.hpp"
#include "file_load.hpp"
#include "log_format.hpp"
#include "plot_items.hpp"
#include "precision_view.hpp"
#include "row_order_curve.hpp"
#include "track_export.hpp"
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
                const Column& cells = table->columns[column];
                if (cells.kind == ColumnKind::clock) return from_utf8(cells.clocks.text(rows[category]));
                return from_utf8(cells.texts[rows[category]]);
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

AnalysisWindow::AnalysisWindow(QWidget* main_window, Dialogs& dialogs, const QString& file_name, LogFile log,
                               const QString& folder)
    : QWidget(main_window, Qt::Window), dialogs_(dialogs) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("데이터 분석: " + file_name);
    resize(900, 700);
    const QString note = problems_text(log);
    table_ = std::make_shared<const Table>(std::move(log.table));
    logs_.push_back({table_, file_name, folder, note, log.raw});

    const std::vector<std::string> names = table_->names();
    const AxisChoice choice = default_axes(names);

    // Two views of the log: a column against another, and its precision.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The logs shown, a second to compare, and the first saved for others.
    auto* file_row = new QHBoxLayout;
    file_row->setContentsMargins(10, 6, 10, 0);
    files_label = new QLabel;
    files_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btn_add_compare = new QPushButton("비교할 파일 추가");
    btn_remove_first = new QPushButton("첫 파일 빼기");
    btn_remove_second = new QPushButton("비교 파일 빼기");
    btn_save_csv = new QPushButton("CSV로 저장");
    btn_save_gpx = new QPushButton("GPX로 저장");
    btn_save_kml = new QPushButton("KML로 저장");
    btn_save_csv->setToolTip("NMEA 로그를 읽은 표를 이 프로그램의 CSV 형식으로 저장합니다");
    btn_save_gpx->setToolTip("첫 파일의 궤적을 GPX 1.1로 저장합니다");
    btn_save_kml->setToolTip("첫 파일의 궤적을 측위 품질별 색의 KML로 저장합니다");
    file_row->addWidget(files_label, 1);
    for (QPushButton* b :
         {btn_add_compare, btn_remove_first, btn_remove_second, btn_save_csv, btn_save_gpx, btn_save_kml}) {
        file_row->addWidget(b);
    }
    outer->addLayout(file_row);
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
    compare_view = new CompareView;  // a tab while two logs are shown
    compare_view->setParent(this);
    compare_view->hide();
    // The keyboard starts at the X choice, as before there were two views.
    x_combo->setFocus();
    // Worked out when first looked at, so opening a large log stays quick.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (tabs->widget(index) == precision_view && !precision_view->computed()) precision_view->compute();
        if (tabs->widget(index) == compare_view && !compare_view->computed()) compare_view->compute();
    });
    connect(btn_add_compare, &QPushButton::clicked, this, [this] { add_compare_file(); });
    connect(btn_remove_first, &QPushButton::clicked, this, [this] { remove_log(0); });
    connect(btn_remove_second, &QPushButton::clicked, this, [this] { remove_log(1); });
    connect(btn_save_csv, &QPushButton::clicked, this, [this] { save_as(Export::csv); });
    connect(btn_save_gpx, &QPushButton::clicked, this, [this] { save_as(Export::gpx); });
    connect(btn_save_kml, &QPushButton::clicked, this, [this] { save_as(Export::kml); });
    logs_changed();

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

void AnalysisWindow::logs_changed() {
    setWindowTitle("데이터 분석: " + logs_[0].name);
    table_ = logs_[0].table;
    second_ = logs_.size() > 1 ? logs_[1].table : nullptr;
    const bool two = logs_.size() > 1;
    // The colours name the logs where the charts draw both.
    const auto swatch = [](const QColor& colour) {
        return QString("<span style=\"color:%1\">■</span> ").arg(colour.name());
    };
    files_label->setText(two ? swatch(first_colour) + logs_[0].name.toHtmlEscaped() + "&nbsp;&nbsp;" +
                                   swatch(second_colour) + logs_[1].name.toHtmlEscaped()
                             : logs_[0].name.toHtmlEscaped());
    btn_add_compare->setText(two ? "비교 파일 바꾸기" : "비교할 파일 추가");
    btn_remove_first->setVisible(two);
    btn_remove_second->setVisible(two);
    // The table of a raw log is what the window made of it: worth keeping.
    btn_save_csv->setVisible(logs_[0].raw);

    // The column choices are the first log's, kept by name where it has them.
    const std::vector<std::string> names = table_->names();
    const AxisChoice defaults = default_axes(names);
    for (QComboBox* combo : {x_combo, y_combo}) {
        const QString kept = combo->currentText();
        const QSignalBlocker quiet(combo);
        combo->clear();
        for (const auto& name : names) combo->addItem(from_utf8(name));
        const int index = combo->findText(kept);
        const auto fallback = combo == x_combo ? defaults.x : defaults.y;
        combo->setCurrentIndex(index >= 0 ? index : fallback ? static_cast<int>(*fallback) : -1);
    }

    QStringList shown_names;
    QStringList notes;
    for (const ShownLog& log : logs_) {
        shown_names << log.name;
        if (!log.note.isEmpty()) notes << (two ? log.name + ": " + log.note : log.note);
    }
    precision_view->set_logs(table_, second_, shown_names);
    precision_view->set_note(notes.join("\n"));
    compare_view->set_logs(table_, second_, shown_names);
    const int compare_tab = tabs->indexOf(compare_view);
    if (two && compare_tab < 0) {
        tabs->addTab(compare_view, "두 파일 차이");
    } else if (!two && compare_tab >= 0) {
        tabs->removeTab(compare_tab);
        compare_view->setParent(this);
        compare_view->hide();
    }
    // The view in front is worked out again at once; the others when looked at.
    if (tabs->currentWidget() == precision_view) precision_view->compute();
    if (tabs->currentWidget() == compare_view) compare_view->compute();
}

FileLoad* AnalysisWindow::add_compare_file() {
    const QString path = dialogs_.choose_open_file(this, logs_[0].folder, log_file_filters);
    if (path.isEmpty()) return nullptr;
    auto* load = new FileLoad(this, path, this);
    connect(load, &FileLoad::done, this, [this, load] {
        load->deleteLater();
        if (const QString failure = load->failure(); !failure.isEmpty()) {
            dialogs_.show_error(this, "오류", "파일 읽기 오류: " + failure);
            return;
        }
        if (load->result().cancelled) return;
        LogFile& log = *load->result().log;
        const QString note = problems_text(log);
        const QFileInfo file(load->path());
        set_compare(
            {std::make_shared<const Table>(std::move(log.table)), file.fileName(), file.absolutePath(), note, log.raw});
    });
    return load;
}

void AnalysisWindow::set_compare(ShownLog log) {
    logs_.resize(1);
    logs_.push_back(std::move(log));
    logs_changed();
    if (chart_ != nullptr) draw_graph();
}

void AnalysisWindow::remove_log(std::size_t index) {
    if (logs_.size() < 2 || index > 1) return;
    logs_.erase(logs_.begin() + static_cast<std::ptrdiff_t>(index));
    logs_changed();
    if (chart_ != nullptr) draw_graph();
}

void AnalysisWindow::save_as(Export format) {
    const ShownLog& log = logs_[0];
    const QString stem = QFileInfo(log.name).completeBaseName();
    const char* extension = format == Export::csv ? ".csv" : format == Export::gpx ? ".gpx" : ".kml";
    const QString filter = format == Export::csv   ? "CSV Files (*.csv)"
                           : format == Export::gpx ? "GPX Files (*.gpx)"
                                                   : "KML Files (*.kml)";
    // Offered beside the log under a name no file has yet, as recordings are.
    const std::filesystem::path offered =
        track_export::free_name(std::filesystem::path(log.folder.toStdU16String()), stem.toStdString(), extension);
    const QString path =
        dialogs_.choose_save_file(this, QString::fromStdU16String(offered.generic_u16string()), filter);
    if (path.isEmpty()) return;
    // A recorder's log holds the PC's wall clock; GPX and KML want UTC. The
    // PC's offset at the log's first instant is taken for the whole log. A
    // raw log's clock is the receiver's, UTC already.
    std::chrono::minutes utc_offset{0};
    if (!log.raw) {
        if (const auto clock = log.table->find(log_format::name_of(log_format::Column::time))) {
            const Column& column = log.table->columns[*clock];
            for (std::size_t row = 0; row < log.table->rows && column.kind == ColumnKind::text; ++row) {
                const auto seconds = parse_date_time(column.texts[row]);
                if (!seconds) continue;
                const QDateTime wall = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(*seconds), Qt::UTC);
                const QDateTime local(wall.date(), wall.time(), Qt::LocalTime);
                utc_offset = std::chrono::minutes(local.offsetFromUtc() / 60);
                break;
            }
        }
    }
    std::ofstream out(std::filesystem::path(path.toStdU16String()), std::ios::binary);
    if (out) {
        switch (format) {
            case Export::csv:
                track_export::write_csv(*log.table, out);
                break;
            case Export::gpx:
                track_export::write_gpx(*log.table, out, utc_offset);
                break;
            case Export::kml:
                track_export::write_kml(*log.table, out, utc_offset);
                break;
        }
        out.flush();
    }
    if (!out) dialogs_.show_error(this, "오류", "저장 실패: " + path);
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

namespace {

// One log's Y over X as a line with markers, in row order when X does not
// ascend.
QCPAbstractPlottable* add_series(QCustomPlot& chart, const AxisData& xs, const AxisData& ys, const QColor& colour) {
    const QCPScatterStyle marker(QCPScatterStyle::ssCircle, colour, colour, 3);
    if (ascending(xs)) {
        // Rows already in key order: a sorted graph keeps their order and
        // gets adaptive sampling.
        const QVector<QCPGraphData> points = key_order_points(xs, ys);
        auto* graph = new KeyOrderGraph(chart.xAxis, chart.yAxis);
        graph->data()->set(points, true);
        graph->setAdaptiveSampling(true);
        graph->setPen(QPen(colour));
        graph->setLineStyle(QCPGraph::lsLine);
        graph->setScatterStyle(marker);
        return graph;
    }
    const QVector<QCPCurveData> points = row_order_points(xs, ys);
    auto* curve = new RowOrderCurve(chart.xAxis, chart.yAxis);
    curve->data()->set(points, true);
    curve->setPen(QPen(colour));
    curve->setLineStyle(QCPCurve::lsLine);
    curve->setScatterStyle(marker);
    return curve;
}

}  // namespace

void AnalysisWindow::plot(QCustomPlot& chart, std::size_t x, std::size_t y) {
    const Column& x_column = table_->columns[x];
    const QString x_name = from_utf8(x_column.name);
    const QString y_name = from_utf8(table_->columns[y].name);
    {
        // Only the recorder's clock column is read as dates: a column of the
        // same texts under another name stays categories, as it was written.
        const bool clock = x_column.name == log_format::name_of(log_format::Column::time);
        AxisData along = place_on_axis(*table_, x, clock);
        AxisData up = place_on_axis(*table_, y, false);
        const bool categories = along.scale == AxisScale::categories || up.scale == AxisScale::categories;
        use_scale(*chart.xAxis, along, table_, x);
        use_scale(*chart.yAxis, up, table_, y);
        QCPAbstractPlottable* first = add_series(chart, along, up, first_colour);

        // The log compared: the columns of the same names on the same axes.
        // Categories are each log's own numbering, so they are not shared.
        const auto second_x = second_ ? second_->find(x_column.name) : std::nullopt;
        const auto second_y = second_ ? second_->find(table_->columns[y].name) : std::nullopt;
        if (second_x && second_y && !categories) {
            AxisData second_along = place_on_axis(*second_, *second_x, clock);
            AxisData second_up = place_on_axis(*second_, *second_y, false);
            if (second_along.scale != AxisScale::categories && second_up.scale != AxisScale::categories) {
                QCPAbstractPlottable* second = add_series(chart, second_along, second_up, second_colour);
                first->setName(logs_[0].name);
                second->setName(logs_[1].name);
                chart.legend->setVisible(true);
            }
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

const QString log_file_filters = "CSV Files (*.csv);;NMEA Logs (*.nmea *.log *.txt *.ubx);;All Files (*)";

FileLoad* open_analysis_window(QWidget* main_window, Dialogs& dialogs, const QString& save_dir,
                               std::function<void(AnalysisWindow*)> opened) {
    const QString path = dialogs.choose_open_file(main_window, save_dir, log_file_filters);
    if (path.isEmpty()) return nullptr;
    auto* load = new FileLoad(main_window, path, main_window);
    QObject::connect(load, &FileLoad::done, main_window, [main_window, &dialogs, load, opened = std::move(opened)] {
        load->deleteLater();
        AnalysisWindow* window = nullptr;
        // Whatever goes wrong with the file (its text, its size, memory
        // running out) ends in the box, never in the program: an unsaved
        // recording may be running beside this window.
        const auto read_error = [&](const QString& reason) {
            dialogs.show_error(main_window, "오류", "파일 읽기 오류: " + reason);
        };
        if (const QString failure = load->failure(); !failure.isEmpty()) {
            read_error(failure);
        } else if (!load->result().cancelled) {
            try {
                LogFileResult& result = load->result();
                window = new AnalysisWindow(main_window, dialogs, QFileInfo(load->path()).fileName(),
                                            std::move(*result.log), QFileInfo(load->path()).absolutePath());
                window->show();
                window->draw_graph();
            } catch (const std::bad_alloc&) {
                read_error("이 파일을 읽을 메모리가 부족합니다");
            } catch (const std::exception& e) {
                read_error(QString::fromUtf8(e.what()));
            }
        }
        if (opened) opened(window);
    });
    return load;
}

}  // namespace analysis
