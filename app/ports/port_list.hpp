#pragma once
// The editable port box as a list of ports users recognise. Its drop-down
// shows each port's label ("COM7 — u-blox GNSS receiver (1546:01a9) · …",
// known receivers in bold); its edit line, currentText(), the completion of
// a typed name and what connecting opens stay the bare device name. A name
// typed by hand ("COM12", "/dev/pts/5") is used as typed.

#include <QStandardItemModel>
#include <vector>

#include "port_facts.hpp"

class QComboBox;

namespace port_list {

// The roles the entries answer besides the name (Qt::EditRole).
inline constexpr int gnss_maker_role = Qt::UserRole + 1;  // the known receiver's maker, or nothing

// An entry's Qt::DisplayRole (what the drop-down shows and screen readers
// read) is its label; Qt::EditRole, which an editable box puts in its edit
// line and completes typed text from, is its name. Entries the box adds
// itself (a typed name kept by Enter) have no label and show their name.
class PortListModel : public QStandardItemModel {
    Q_OBJECT
public:
    using QStandardItemModel::QStandardItemModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Replaces the entries with these ports, in this order.
    void set_ports(const std::vector<ports::PortFacts>& ports);

private:
    static constexpr int label_role = Qt::UserRole + 2;
};

// Gives the box its model; once, while the panel is built.
void install(QComboBox& box);

// The ports as the list's entries, in the order given. With at least one the
// first is chosen; with none the list is empty and the typed text stays.
void fill(QComboBox& box, const std::vector<ports::PortFacts>& ports);

}  // namespace port_list
