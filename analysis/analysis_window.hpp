#pragma once
// The analysis window: one saved CSV log, a choice of two columns and a chart
// of the one against the other.

#include <QString>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "csv_table.hpp"
#include "dialogs.hpp"
#include "log_file.hpp"

class QComboBox;
class QLabel;
class QCustomPlot;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace analysis {

class CompareView;
class FileLoad;
class PrecisionView;

// A log the window shows, as read.
struct ShownLog {
    std::shared_ptr<const Table> table;
    QString name;    // the file's name
    QString folder;  // the file's folder
    QString note;    // what was wrong in a raw log, worded; empty for none
    bool raw = false;
};

class AnalysisWindow : public QWidget {
    Q_OBJECT
public:
    // A top-level window owned by main_window, so it closes with it, and
    // deleted when closed. It shows nothing until draw_graph.
    // `folder` is the log's, where pictures are offered to be saved.
    AnalysisWindow(QWidget* main_window, Dialogs& dialogs, const QString& file_name, LogFile log,
                   const QString& folder = {});

    // "비교할 파일 추가": asks for a second log and reads it on a thread of its
    // own; once read it is shown beside the first. Returns the reading, or
    // nullptr when no file was chosen.
    FileLoad* add_compare_file();
    // Shows `log` beside the first, in place of a second shown before.
    void set_compare(ShownLog log);
    // Takes the first (0) or the second (1) log away; the other stays, as the
    // only one. Nothing happens when only one is shown.
    void remove_log(std::size_t index);
    // The logs shown: one, or two compared.
    const std::vector<ShownLog>& logs() const { return logs_; }

    // The first log's table as the recorder's CSV, its track as GPX or KML,
    // to a file chosen in the save box (offered under a name no file has).
    enum class Export { csv, gpx, kml };
    void save_as(Export format);

    // Charts the Y choice against the X choice, replacing the chart shown.
    // Does nothing while either choice is empty. A column that cannot be
    // placed on its axis is reported in a "그래프 오류" box and leaves the
    // graph area empty; exceptions escape only from clearing the area and
    // creating the chart.
    void draw_graph();

    QComboBox* x_combo = nullptr;
    QComboBox* y_combo = nullptr;
    QPushButton* btn_draw = nullptr;
    QTabWidget* tabs = nullptr;  // "그래프", "정밀도 분석" and, comparing, "두 파일 차이"
    PrecisionView* precision_view = nullptr;
    CompareView* compare_view = nullptr;
    QLabel* files_label = nullptr;
    QPushButton* btn_add_compare = nullptr;
    QPushButton* btn_remove_first = nullptr;
    QPushButton* btn_remove_second = nullptr;
    QPushButton* btn_save_csv = nullptr;
    QPushButton* btn_save_gpx = nullptr;
    QPushButton* btn_save_kml = nullptr;

    // The chart in the graph area, or nullptr when the area is empty.
    QCustomPlot* chart() const { return chart_; }
    // Points of the chart with both coordinates in place (a row with a
    // missing value breaks the line instead).
    std::size_t points_drawn() const;

private:
    void plot(QCustomPlot& chart, std::size_t x, std::size_t y);
    void clear_graph_area();
    // The column choices, the views and the file line for the logs now shown.
    void logs_changed();

    Dialogs& dialogs_;
    std::vector<ShownLog> logs_;
    // The first log's table, shared with the category axis labels, which
    // read their texts from it; the second's, or nullptr.
    std::shared_ptr<const Table> table_;
    std::shared_ptr<const Table> second_;
    QVBoxLayout* graph_area_ = nullptr;
    QCustomPlot* chart_ = nullptr;
};

// The file chooser's filters: the recorder's CSV first, the default.
extern const QString log_file_filters;

// Handler of the main window's analysis button: asks for a log (a CSV, or a
// receiver's raw NMEA log) starting in save_dir and reads it on a thread of
// its own. When it has been read, one more analysis window opens on it and
// `opened` is called with the window; with nullptr when the reading was
// cancelled or failed (then an "오류" box has said why). Returns the reading,
// which ends by itself, or nullptr when no file was chosen.
FileLoad* open_analysis_window(QWidget* main_window, Dialogs& dialogs, const QString& save_dir,
                               std::function<void(AnalysisWindow*)> opened = {});

}  // namespace analysis
