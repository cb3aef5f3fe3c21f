#pragma once
// The analysis window: one saved CSV log, a choice of two columns and a chart
// of the one against the other.

#include <QString>
#include <QWidget>
#include <cstddef>
#include <memory>

#include "csv_table.hpp"
#include "dialogs.hpp"

class QComboBox;
class QCustomPlot;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace analysis {

class PrecisionView;

class AnalysisWindow : public QWidget {
    Q_OBJECT
public:
    // A top-level window owned by main_window, so it closes with it, and
    // deleted when closed. It shows nothing until draw_graph.
    // `folder` is the log's, where pictures are offered to be saved.
    AnalysisWindow(QWidget* main_window, Dialogs& dialogs, const QString& file_name, Table table,
                   const QString& folder = {});

    // Charts the Y choice against the X choice, replacing the chart shown.
    // Does nothing while either choice is empty. A column that cannot be
    // placed on its axis is reported in a "그래프 오류" box and leaves the
    // graph area empty; exceptions escape only from clearing the area and
    // creating the chart.
    void draw_graph();

    QComboBox* x_combo = nullptr;
    QComboBox* y_combo = nullptr;
    QPushButton* btn_draw = nullptr;
    QTabWidget* tabs = nullptr;  // "그래프" and "정밀도 분석"
    PrecisionView* precision_view = nullptr;

    // The chart in the graph area, or nullptr when the area is empty.
    QCustomPlot* chart() const { return chart_; }
    // Points of the chart with both coordinates in place (a row with a
    // missing value breaks the line instead).
    std::size_t points_drawn() const;

private:
    void plot(QCustomPlot& chart, std::size_t x, std::size_t y);
    void clear_graph_area();

    Dialogs& dialogs_;
    // Shared with the category axis labels, which read their texts from it.
    std::shared_ptr<const Table> table_;
    QVBoxLayout* graph_area_ = nullptr;
    QCustomPlot* chart_ = nullptr;
};

// Handler of the main window's analysis button: asks for a CSV file starting
// in save_dir and opens one more analysis window on it. Returns the window, or
// nullptr when the user cancelled or the file could not be read (then an
// "오류" box says why).
AnalysisWindow* open_analysis_window(QWidget* main_window, Dialogs& dialogs, const QString& save_dir);

}  // namespace analysis
