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
    QLabel* message = nullptr;  // what went wrong, or what is under way
    QPushButton* btn_connect = nullptr;
    QPushButton* btn_disconnect = nullptr;
    ntrip::SourcetableFetch fetch;

signals:
    void connect_requested(const NtripSettings& settings);
    void disconnect_requested();

private:
    std::optional<ntrip::Caster> caster_fields();
    void show_streams(const std::vector<ntrip::Stream>& list);
};
