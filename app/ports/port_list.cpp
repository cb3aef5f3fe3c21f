#include "port_list.hpp"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFont>
#include <QLineEdit>
#include <QScrollBar>

namespace port_list {

QVariant PortListModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
        const QVariant label = QStandardItemModel::data(index, label_role);
        if (label.isValid()) return label;
        if (role != Qt::DisplayRole) return {};
    }
    if (role == Qt::FontRole && QStandardItemModel::data(index, gnss_maker_role).isValid()) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return QStandardItemModel::data(index, role);
}

void PortListModel::set_ports(const std::vector<ports::PortFacts>& ports) {
    clear();
    for (const ports::PortFacts& port : ports) {
        auto* item = new QStandardItem(QString::fromStdString(port.name));
        const std::string label = ports::port_label(port);
        if (label != port.name) item->setData(QString::fromStdString(label), label_role);
        if (const auto maker = ports::gnss_maker(port)) {
            item->setData(QString::fromUtf8(maker->data(), static_cast<qsizetype>(maker->size())), gnss_maker_role);
        }
        appendRow(item);
    }
}

void install(QComboBox& box) {
    box.setModel(new PortListModel(&box));
    // Hovering the box tells what the port in it is, when the list knows it.
    QObject::connect(&box, &QComboBox::editTextChanged, &box, [&box](const QString& text) {
        const int at = box.findData(text, Qt::EditRole, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        box.setToolTip(at < 0 ? QString() : box.itemData(at, Qt::ToolTipRole).toString());
    });
}

void fill(QComboBox& box, const std::vector<ports::PortFacts>& ports) {
    auto* model = qobject_cast<PortListModel*>(box.model());
    Q_ASSERT(model);
    const QString typed = box.currentText();
    model->set_ports(ports);
    if (ports.empty()) {
        box.setEditText(typed);
        return;
    }
    box.setCurrentIndex(0);
    // The drop-down as wide as its longest label: the box itself stays as
    // narrow as the panel has it.
    box.view()->setMinimumWidth(box.view()->sizeHintForColumn(0) + box.view()->verticalScrollBar()->sizeHint().width());
}

}  // namespace port_list
