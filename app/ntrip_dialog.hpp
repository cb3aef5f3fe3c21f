#pragma once
// The NTRIP settings: caster, mountpoint (typed, or picked from the caster's
// sourcetable), user, password, version, TLS and how often the receiver's
// GGA is sent. Opened without blocking (QDialog::open), so it never waits
// on a user in a test; what it holds lasts until the program ends and is
// never written anywhere.

#include <QDialog>
#include <optional>
#include <vector>

#include "ntrip.hpp"
#include "ntrip_client.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

struct NtripSettings {
    ntrip::Caster caster;
    int gga_interval_s = 10;  // 0: never
};

// What keeps a caster's fields from being used, in words; nothing when they
// can be. A connection needs a mountpoint, a sourcetable does not.
std::optional<QString> ntrip_fields_problem(const ntrip::Caster& caster, bool for_connection);

class NtripDialog : public QDialog {
    Q_OBJECT
public:
    explicit NtripDialog(QWidget* parent = nullptr);

    // The fields as a caster to connect to; nothing, with the reason in
    // `message`, when one cannot be used.
    std::optional<NtripSettings> settings();
    // Whether the client runs: "연결 해제" is offered only then.
    void set_running(bool running);
    // Asks the caster in the fields for its sourcetable; the streams fill
    // the list, and picking one sets the mountpoint.
    void fetch_sourcetable();

    QLineEdit* host = nullptr;
    QSpinBox* port = nullptr;
    QLineEdit* mountpoint = nullptr;
    QPushButton* btn_sourcetable = nullptr;
    QTableWidget* streams = nullptr;
    QLineEdit* user = nullptr;
    QLineEdit* password = nullptr;  // masked
    QComboBox* version = nullptr;   // "2.0", "1.0"
    QCheckBox* tls = nullptr;
    QSpinBox* gga_interval = nullptr;
    QLabel* message = nullptr;  // what went wrong (red), or what is under way
    QPushButton* btn_connect = nullptr;
    QPushButton* btn_disconnect = nullptr;
    ntrip::SourcetableFetch fetch;

signals:
    void connect_requested(const NtripSettings& settings);
    void disconnect_requested();

private:
    // What put up the message, so that an edit which takes its cause away
    // takes the message away too.
    enum class Cause {
        none,
        connection_fields,   // "연결" found the fields wanting
        sourcetable_fields,  // "소스테이블" found them wanting
        sourcetable,         // the fetch: under way, failed, or empty
    };

    ntrip::Caster caster_fields() const;
    // The fields checked for a connection or a sourcetable; a problem is shown.
    std::optional<ntrip::Caster> checked_fields(bool for_connection);
    void show_message(const QString& text, Cause cause, bool error);
    void clear_message();
    // Called on every edit; `caster_changed`: an edit of what names the caster.
    void on_edited(bool caster_changed);
    void show_streams(const std::vector<ntrip::Stream>& list);

    Cause cause_ = Cause::none;
};
