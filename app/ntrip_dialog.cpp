/*
 * Collects and checks the settings for an NTRIP caster and hands them on by signal, without
 * connecting itself. One check serves the connect button, the sourcetable request and later edits,
 * and its finding goes to the message line. cause_ records why that message stands, so an edit can
 * update or remove it when it no longer holds. A fetched sourcetable fills the table, and
 * selecting a row copies its mountpoint into the field. The dialog can be opened again after
 * closing, so closing ends a running fetch and resets what it had changed.
 */
#include "ntrip_dialog.hpp"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

// A code other than these three is shown as it came: "2" becomes "L1+L2", while "3" stays "3".
QString carrier_text(const std::string& carrier) {
    if (carrier == "0") return "없음";
    if (carrier == "1") return "L1";
    if (carrier == "2") return "L1+L2";
    return QString::fromStdString(carrier);
}

// One coordinate that is not finite is enough for the dash. Otherwise both get two decimals:
// 37.5665 and 126.978 give "37.57, 126.98".
QString position_text(const ntrip::Stream& stream) {
    if (!std::isfinite(stream.latitude) || !std::isfinite(stream.longitude)) return "-";
    return QString("%1, %2").arg(stream.latitude, 0, 'f', 2).arg(stream.longitude, 0, 'f', 2);
}

// The same dark red as the main window's line for a silent or lost link.
const QColor error_colour(0xb0, 0x00, 0x00);

}  // namespace

// Returns the first problem found, or nothing. The request is built only to learn whether these
// fields can form one, and is then thrown away; an empty host is caught before it to get a clearer
// text. A missing mountpoint matters only for a connection: with a host alone, a sourcetable can
// be asked for but a stream cannot.
std::optional<QString> ntrip_fields_problem(const ntrip::Caster& caster, bool for_connection) {
    if (caster.host.empty()) return "캐스터 주소를 입력하세요.";
    if (!ntrip::request(caster, ntrip::Client::agent(), {})) {
        return "캐스터 주소, 마운트포인트 또는 사용자 이름에 쓸 수 없는 문자가 있습니다.";
    }
    if (for_connection && caster.mountpoint.empty()) return "마운트포인트를 입력하거나 소스테이블에서 고르세요.";
    return std::nullopt;
}

NtripDialog::NtripDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("NTRIP");
    setMinimumWidth(640);  // the sourcetable's columns side by side

    host = new QLineEdit;
    host->setPlaceholderText("caster.example.com");
    port = new QSpinBox;
    // The range keeps the value within 16 bits, which the cast in caster_fields relies on.
    port->setRange(1, 65535);
    port->setValue(2101);
    mountpoint = new QLineEdit;
    btn_sourcetable = new QPushButton("소스테이블");
    btn_sourcetable->setAutoDefault(false);  // Enter connects, wherever the focus was
    user = new QLineEdit;
    password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    version = new QComboBox;
    version->addItems({"2.0", "1.0"});
    tls = new QCheckBox("TLS");
    gga_interval = new QSpinBox;
    gga_interval->setRange(0, 3600);
    gga_interval->setValue(10);
    // A spin box shows this text in place of its minimum, so 0 reads as not sending.
    gga_interval->setSpecialValueText("0 (보내지 않음)");

    auto* host_row = new QHBoxLayout;
    host_row->addWidget(host, 1);
    host_row->addWidget(new QLabel("포트:"));
    host_row->addWidget(port);
    host_row->addWidget(tls);
    auto* mount_row = new QHBoxLayout;
    mount_row->addWidget(mountpoint, 1);
    mount_row->addWidget(btn_sourcetable);

    // The column order must match the cells built in show_streams, and the mountpoint must stay in
    // column 0, where the selection handler reads it.
    streams = new QTableWidget(0, 6);
    streams->setHorizontalHeaderLabels({"마운트포인트", "형식", "반송파", "위성", "위치", "GGA"});
    streams->setEditTriggers(QAbstractItemView::NoEditTriggers);
    streams->setSelectionBehavior(QAbstractItemView::SelectRows);
    streams->setSelectionMode(QAbstractItemView::SingleSelection);
    streams->setTabKeyNavigation(false);  // Tab leaves the list for the next field
    streams->verticalHeader()->hide();
    // Rows follow the font: a text height of 15 pixels gives rows of 21.
    streams->verticalHeader()->setDefaultSectionSize(streams->fontMetrics().height() + 6);
    streams->horizontalHeader()->setStretchLastSection(true);
    streams->setMinimumHeight(160);
    streams->hide();  // until a sourcetable has come

    auto* form = new QFormLayout;
    form->addRow("캐스터", host_row);
    form->addRow("마운트포인트", mount_row);
    form->addRow(streams);
    form->addRow("사용자", user);
    form->addRow("비밀번호", password);
    form->addRow("NTRIP 버전", version);
    form->addRow("GGA 전송 간격(초)", gga_interval);

    message = new QLabel;
    message->setWordWrap(true);

    btn_connect = new QPushButton("연결");
    btn_disconnect = new QPushButton("연결 해제");
    auto* buttons = new QDialogButtonBox;
    // The box's accepted signal is not connected. The button's own handler closes the dialog, and
    // only once the fields pass. The destructive role emits neither accepted nor rejected, so the
    // disconnect button has a handler too.
    buttons->addButton(btn_connect, QDialogButtonBox::AcceptRole);
    buttons->addButton(btn_disconnect, QDialogButtonBox::DestructiveRole);
    buttons->addButton("닫기", QDialogButtonBox::RejectRole);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(message);
    layout->addWidget(buttons);
    // Only now, inside the dialog: a button made default before it has its
    // dialog is not the dialog's own default, and loses the part for good
    // the first time the focus leaves it (after a click that found the
    // fields wanting, Enter would then do nothing).
    btn_connect->setDefault(true);

    // The keyboard goes through the fields in the order they are read.
    QWidget* order[] = {host, port,     tls,     mountpoint,   btn_sourcetable, streams,
                        user, password, version, gga_interval, btn_connect};
    // Eleven widgets make ten pairs, linked front to back so that each call extends the chain
    // already set.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    // True marks a field that says which caster is meant or how it is reached, so a message about
    // an earlier sourcetable may no longer apply.
    for (QLineEdit* field : {host, user, password}) {
        connect(field, &QLineEdit::textChanged, this, [this] { on_edited(true); });
    }
    // The mountpoint does not change whose sourcetable it is, so editing it leaves a message about
    // the table in place.
    connect(mountpoint, &QLineEdit::textChanged, this, [this] { on_edited(false); });
    connect(port, &QSpinBox::valueChanged, this, [this] { on_edited(true); });
    connect(tls, &QCheckBox::toggled, this, [this] { on_edited(true); });
    connect(version, &QComboBox::currentIndexChanged, this, [this] { on_edited(true); });

    connect(btn_sourcetable, &QPushButton::clicked, this, &NtripDialog::fetch_sourcetable);
    connect(streams, &QTableWidget::itemSelectionChanged, this, [this] {
        const auto rows = streams->selectionModel()->selectedRows();
        // Emptying the table also clears the selection, and the field then keeps its text. Setting
        // the text runs on_edited, so a complaint about a missing mountpoint goes away when a row
        // is picked.
        if (!rows.isEmpty()) mountpoint->setText(streams->item(rows.first().row(), 0)->text());
    });
    connect(btn_connect, &QPushButton::clicked, this, [this] {
        // With no settings the problem is already on the message line, and the dialog stays open.
        if (const auto chosen = settings()) {
            emit connect_requested(*chosen);
            accept();
        }
    });
    connect(btn_disconnect, &QPushButton::clicked, this, [this] {
        emit disconnect_requested();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A fetch still under way is of no use once the dialog is closed.
    connect(this, &QDialog::finished, this, [this] {
        if (fetch.running()) {
            fetch.cancel();
            // Starting the fetch disabled the button and set a progress message. Both are undone
            // here, or they could still be there at the next opening.
            btn_sourcetable->setEnabled(true);
            clear_message();
        }
    });
    set_running(false);
}

void NtripDialog::set_running(bool running) {
    btn_disconnect->setEnabled(running);
}

ntrip::Caster NtripDialog::caster_fields() const {
    ntrip::Caster caster;
    // Host and mountpoint lose spaces around them, as a pasted text may bring. User and password
    // are taken exactly as typed, since a space can belong to them.
    caster.host = host->text().trimmed().toStdString();
    caster.port = static_cast<std::uint16_t>(port->value());
    caster.mountpoint = mountpoint->text().trimmed().toStdString();
    caster.user = user->text().toStdString();
    caster.password = password->text().toStdString();
    caster.version = version->currentText() == "1.0" ? 1 : 2;
    caster.tls = tls->isChecked();
    return caster;
}

// The cause stored with a problem says which of the two checks failed, so that on_edited can
// repeat that one. Passing removes whatever message stood before.
std::optional<ntrip::Caster> NtripDialog::checked_fields(bool for_connection) {
    const ntrip::Caster caster = caster_fields();
    if (const auto problem = ntrip_fields_problem(caster, for_connection)) {
        show_message(*problem, for_connection ? Cause::connection_fields : Cause::sourcetable_fields, true);
        return std::nullopt;
    }
    clear_message();
    return caster;
}

void NtripDialog::show_message(const QString& text, Cause cause, bool error) {
    cause_ = cause;
    // Starts from the dialog's own palette each time, so a plain message after an error is not
    // left red.
    QPalette colours = palette();
    if (error) colours.setColor(QPalette::WindowText, error_colour);
    message->setPalette(colours);
    message->setText(text);
}

void NtripDialog::clear_message() {
    // With no cause, on_edited returns at once and edits cost no check.
    cause_ = Cause::none;
    message->clear();
}

// Keeps the message in step with the fields. If connect was pressed with host and mountpoint both
// empty, the message asks for the host; typing one changes it to ask for the mountpoint, and
// filling that in clears it.
void NtripDialog::on_edited(bool caster_changed) {
    switch (cause_) {
        case Cause::none:
            return;
        case Cause::connection_fields:
        case Cause::sourcetable_fields: {
            // The same check again: the message follows what still stands in the way.
            const bool for_connection = cause_ == Cause::connection_fields;
            if (const auto problem = ntrip_fields_problem(caster_fields(), for_connection)) {
                show_message(*problem, cause_, true);
            } else {
                clear_message();
            }
            return;
        }
        case Cause::sourcetable:
            // A failed or empty table was another caster's; one under way says so until it ends.
            if (caster_changed && !fetch.running()) clear_message();
            return;
    }
}

std::optional<NtripSettings> NtripDialog::settings() {
    const auto caster = checked_fields(true);
    if (!caster) return std::nullopt;
    // The interval needs no check, as the spin box holds it between 0 and 3600.
    return NtripSettings{*caster, gga_interval->value()};
}

void NtripDialog::fetch_sourcetable() {
    const auto caster = checked_fields(false);
    if (!caster) return;
    // Keeps the button from starting a second fetch during the first. Both callbacks below, and
    // closing the dialog, enable it again.
    btn_sourcetable->setEnabled(false);
    show_message("소스테이블을 받는 중…", Cause::sourcetable, false);
    fetch.start(
        *caster,
        [this](std::vector<ntrip::Stream> list) {
            btn_sourcetable->setEnabled(true);
            if (list.empty()) {
                show_message("소스테이블에 스트림이 없습니다.", Cause::sourcetable, true);
            } else {
                clear_message();
            }
            // Called for an empty list too, which removes the rows of an earlier table and hides
            // it.
            show_streams(list);
            // Comes after show_streams, since a hidden table cannot take the focus.
            if (!list.empty()) streams->setFocus();  // the arrow keys pick a stream
        },
        [this](const QString& reason) {
            // Only the message changes here: a table fetched earlier stays listed and can still be
            // picked from.
            btn_sourcetable->setEnabled(true);
            show_message("소스테이블 실패: " + reason, Cause::sourcetable, true);
        });
}

void NtripDialog::show_streams(const std::vector<ntrip::Stream>& list) {
    // Going through zero rows drops the old items and the selection, so no row of the new table
    // starts out selected by its predecessor.
    streams->setRowCount(0);
    streams->setRowCount(static_cast<int>(list.size()));
    for (int row = 0; row < static_cast<int>(list.size()); ++row) {
        const ntrip::Stream& s = list[static_cast<std::size_t>(row)];
        const QStringList cells{QString::fromStdString(s.mountpoint),
                                QString::fromStdString(s.format),
                                carrier_text(s.carrier),
                                QString::fromStdString(s.nav_system),
                                position_text(s),
                                s.nmea ? "필요" : ""};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // The identifier and the format details have no column of their own, so they are shown
            // when the pointer rests on the mountpoint.
            if (column == 0) item->setToolTip(QString::fromStdString(s.identifier + " " + s.format_details));
            // The table takes ownership of the item and deletes it when its row goes.
            streams->setItem(row, column, item);
        }
    }
    // Widths can be fitted only once the cells are filled. The dialog is resized last, after the
    // table has been shown or hidden.
    streams->resizeColumnsToContents();
    streams->setVisible(!list.empty());
    adjustSize();
}
