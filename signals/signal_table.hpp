#pragma once
// The signals of the sky view as a table, one row per satellite and signal:
// system, number, signal, elevation, azimuth, C/N0 and whether the solution
// uses it. Rows keep their places while their number stays the same, so a
// selection and the scroll position survive the refreshes.

#include <QAbstractTableModel>
#include <vector>

#include "sky.hpp"

namespace sky_window {

// By system, number and signal: the order of the table and the bars.
void sort_for_display(std::vector<sky::Signal>& signal_list);

class SignalTable : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { system, number, signal, elevation, azimuth, cn0, used, column_count };

    explicit SignalTable(QObject* parent = nullptr);

    // Signals already in display order; grey text when the link is not live.
    void set_signals(const std::vector<sky::Signal>& signal_list, bool live);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A cell's text as shown.
    static QString text(const sky::Signal& s, int column);

private:
    std::vector<sky::Signal> rows_;
    bool live_ = false;
};

}  // namespace sky_window
