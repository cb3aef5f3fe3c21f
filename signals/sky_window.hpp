#pragma once
// "위성": which satellites the receiver sees, how strong each signal is, which
// the solution uses, and how that went over the last minutes. A window of its
// own beside the main one, never blocking it; everything in it turns grey
// while the link is silent or lost, and its top line says why.

#include <QString>
#include <QWidget>
#include <array>

#include "shared_sky.hpp"
#include "sky_history.hpp"

class QCustomPlot;
class QLabel;
class QTabWidget;
class QTableView;

namespace sky_window {

class Cn0Bars;
class SignalTable;
class SkyPlot;

class SkyWindow : public QWidget {
    Q_OBJECT
public:
    explicit SkyWindow(QWidget* parent = nullptr);

    void show_sky(const sky::Snapshot& snapshot, const sky::History& history, const sky::Trails& trails);
    // Live: values in colour and no reason. Otherwise grey, and `why` on top.
    void show_link(bool live, const QString& why);
    bool live() const { return live_; }

    QLabel* lbl_state = nullptr;
    // The summary: satellites in view and used, per system and in all (the
    // last row), then the DOPs and the mean C/N0 of the used satellites and
    // of the four strongest.
    struct SummaryRow {
        QLabel *name, *in_view, *used;
    };
    std::array<SummaryRow, sky::system_count + 1> summary_rows{};
    QLabel* lbl_dops = nullptr;
    QLabel* lbl_cn0 = nullptr;
    SkyPlot* plot = nullptr;
    Cn0Bars* bars = nullptr;
    QTabWidget* tabs = nullptr;
    QTableView* table = nullptr;
    SignalTable* model = nullptr;
    QCustomPlot* history_chart = nullptr;

private:
    void redraw();
    void draw_history();
    void show_summary();

    sky::Snapshot snapshot_;
    const sky::History* history_ = nullptr;
    const sky::Trails* trails_ = nullptr;
    bool live_ = false;
};

}  // namespace sky_window
