/*
 * Presents a list of signals to Qt's views as a flat, read-only table, and holds the sort that
 * gives the list its order. set_signals swaps the rows in and announces the difference in row
 * count, then a change of the cells, instead of resetting the model. The views then ask data for
 * each cell, which reads the stored row, takes its words from text and its colour from the live
 * flag and the C/N0.
 */
#include "signal_table.hpp"

#include <QColor>
#include <algorithm>
#include <array>
#include <tuple>

#include "sky_colours.hpp"

namespace sky_window {

// Puts the signals of one satellite side by side and the satellites of one system together, which
// the grouping of the bars depends on. Signals equal in all three keys may come out in either
// order, as std::sort is not stable.
void sort_for_display(std::vector<sky::Signal>& signal_list) {
    std::sort(signal_list.begin(), signal_list.end(), [](const sky::Signal& a, const sky::Signal& b) {
        return std::tuple(a.system, a.number, a.signal_id) < std::tuple(b.system, b.number, b.signal_id);
    });
}

SignalTable::SignalTable(QObject* parent) : QAbstractTableModel(parent) {}

// Rows are matched by position, not by satellite. Going from 20 rows to 23 announces rows 20 to 22
// as new, even if the added satellite sorts first and shifts the others down.
void SignalTable::set_signals(const std::vector<sky::Signal>& signal_list, bool live) {
    const int before = int(rows_.size());
    const int after = int(signal_list.size());
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        // The rows change between the begin and end calls, so that rowCount agrees with what the
        // views have been told at each point.
        rows_ = signal_list;
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows({}, after, before - 1);
        rows_ = signal_list;
        endRemoveRows();
    } else {
        rows_ = signal_list;
    }
    live_ = live;
    // Covers the rows that stayed, whose contents or colour may differ now. An empty table has no
    // corner cells to name, hence the check.
    if (after > 0) emit dataChanged(index(0, 0), index(after - 1, column_count - 1));
}

int SignalTable::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and the cells of a flat table have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int SignalTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : column_count;
}

QString SignalTable::text(const sky::Signal& s, int column) {
    const auto from = [](std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); };
    // Tests whether there is a value, not what it is: an elevation of 0 shows as "0", a missing
    // one as "-".
    const auto or_dash = [](const auto& value) { return value ? QString::number(*value) : QString("-"); };
    switch (column) {
        case system:
            return from(sky::system_name(s.system));
        case number:
            return QString::number(s.number);
        case signal: {
            // The signal's own name where the receiver sends its ID, else its band.
            const std::string_view name = sky::signal_name(s.system, s.signal_id);
            if (!name.empty()) return from(name);
            const std::string_view band = sky::band_name(s.band);
            return band.empty() ? QString("-") : from(band);
        }
        case elevation:
            return or_dash(s.elevation);
        case azimuth:
            return or_dash(s.azimuth);
        case cn0:
            return or_dash(s.cn0);
        case used:
            return s.used ? QString("예") : QString("-");
        default:
            return {};
    }
}

QVariant SignalTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const sky::Signal& s = rows_[std::size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return text(s, index.column());
        case Qt::TextAlignmentRole:
            // Relies on the order of Column: system, number and signal come first and are aligned
            // left.
            if (index.column() <= signal) return int(Qt::AlignLeft | Qt::AlignVCenter);
            return int((index.column() == used ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            if (!live_) return stale_grey;
            if (index.column() == cn0 && s.cn0) return strength_colour(*s.cn0).darker(140);
            return {};
        default:
            return {};
    }
}

QVariant SignalTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const std::array<const char*, column_count> titles = {"시스템",    "번호",        "신호", "고도각(°)",
                                                                 "방위각(°)", "C/N0(dB-Hz)", "사용"};
    // The titles follow the order of Column, so a column added or moved there has to be added or
    // moved here too.
    return section >= 0 && section < column_count ? QString(titles[std::size_t(section)]) : QVariant();
}

}  // namespace sky_window
