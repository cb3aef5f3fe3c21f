#pragma once
// The NTRIP client on Qt Network: a connection to a caster (TLS when asked),
// the corrections it streams handed on as they come, the receiver's GGA sent
// back at an interval, and a dropped or silent connection made again after a
// growing pause. Everything runs on the thread that owns the client (the
// GUI thread); nothing here blocks.

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backoff.hpp"
#include "monitor.hpp"
#include "ntrip.hpp"

class QTcpSocket;
class QTimer;

namespace ntrip {

// Why a connection ended before its time, in words for the status line.
struct Failure {
    QString reason;
    bool retry = true;  // a drop, a stall, a refused connection: trying again may help
};

// One connection to a caster: connects, sends the request, reads the answer
// and hands on its body. No handler is called once one has reported the end
// or a failure; the owner then deletes the connection (later, not inside a
// handler).
class Connection : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(Answer)> on_answer;  // a data or sourcetable answer's head is read
        std::function<void(std::string_view)> on_body;
        std::function<void()> on_end;  // the caster ended the answer after a good head
        std::function<void(const Failure&)> on_failure;
    };

    // idle_ms: no byte from the caster for this long, from the start or
    // since the last, ends the connection as a time-out or a stall.
    Connection(const Caster& caster, QByteArray request, const QSslConfiguration& tls, int idle_ms, Handlers handlers,
               QObject* parent = nullptr);
    ~Connection() override;

    void start();
    // Ends the connection without a word to any handler.
    void close();
    // Written after the request, in order.
    void send(const QByteArray& bytes);

private:
    void on_connected();
    void on_ready_read();
    void on_socket_error();
    void report_answer();
    void finish_with(const Failure& failure);
    void finish_with_end();
    Failure answer_failure() const;
    // TLS was asked for and the TCP connection stands, but the handshake has not ended.
    bool in_tls_handshake() const { return caster_.tls && tcp_connected_ && !secured_; }

    Caster caster_;
    QByteArray request_;
    QSslConfiguration tls_;
    int idle_ms_;
    Handlers handlers_;
    QTcpSocket* socket_ = nullptr;
    QTimer* idle_ = nullptr;
    ResponseReader reader_;
    bool tcp_connected_ = false;
    bool secured_ = false;  // the TLS handshake has ended well
    bool answer_reported_ = false;
    bool finished_ = false;
    std::optional<QSslError> tls_error_;  // the first certificate complaint
};

class Client : public QObject {
    Q_OBJECT
public:
    enum class State {
        idle,        // not started, or stopped
        connecting,  // connecting, or waiting for the caster's answer
        receiving,   // the caster answered with data
        retrying,    // the connection ended; another follows after a pause
        failed,      // the caster refused in a way trying again cannot mend (401, 404, TLS)
    };
    // Gets the corrections, unchanged, as they arrive.
    using Sink = std::function<void(const QByteArray& bytes)>;
    // The receiver's latest GGA line as received, or empty while there is none.
    using GgaSource = std::function<std::string()>;

    Client(Sink sink, GgaSource latest_gga, QObject* parent = nullptr);
    ~Client() override;

    // Connects to the caster's mountpoint, and keeps doing so until stop().
    // gga_interval_s: how often the receiver's GGA goes to the caster; 0 never.
    void start(const Caster& caster, int gga_interval_s);
    void stop();

    State state() const { return state_; }
    // "연결 중", "수신 중 · 12.4 kB · RTCM 0.3초 전 · 1005 1077",
    // "오류: 연결 거부됨 (host:2101) · 4초 후 다시 연결", after ten failures
    // "… · 1분 52초 후 다시 연결".
    QString status() const;
    const Monitor& monitor() const { return monitor_; }

    // "NTRIP <program>/<version>", the User-Agent casters see.
    static std::string agent();

    // While retrying: the pause before the next connection, as drawn.
    int pause_ms() const { return pause_ms_; }
    // Connections in a row that ended without settling, the last included.
    int failures() const { return attempts_; }

    // Set before start(); tests shorten them.
    int stall_ms = 10'000;  // no byte for this long: a time-out or a stall
    Backoff backoff;        // the pauses before connecting again
    // Uniform draws in [0, 1] that spread each pause; from the system's
    // random source by default, so that clients started together drift apart.
    std::function<double()> spread_draw;
    // Only a connection that has delivered data for this long starts the
    // pauses over. Public casters ban addresses that redial in a loop, and a
    // caster that sends a frame and hangs up would otherwise be redialled
    // every second or two for ever.
    int settled_ms = 60'000;
    // The certificates trusted for TLS; the system's by default.
    QSslConfiguration tls_configuration = QSslConfiguration::defaultConfiguration();

signals:
    // The state or the figures changed; at most a few times a second.
    void status_changed();

private:
    void connect_now();
    void on_answer(Answer answer);
    void on_body(std::string_view bytes);
    void fail(const Failure& failure);
    void drop_connection();
    void tick();
    void send_gga();
    void set_state(State state);

    Sink sink_;
    GgaSource latest_gga_;
    Caster caster_;
    int gga_interval_s_ = 0;
    State state_ = State::idle;
    Connection* connection_ = nullptr;
    QTimer* retry_timer_ = nullptr;
    QTimer* gga_timer_ = nullptr;
    QTimer* tick_timer_ = nullptr;
    Monitor monitor_;
    QString failure_;
    int attempts_ = 0;  // connections in a row that did not settle
    int pause_ms_ = 0;
    std::int64_t retry_at_ms_ = 0;
    // When the current connection's first and latest data came; nothing before any.
    std::optional<std::int64_t> first_data_ms_;
    std::int64_t last_data_ms_ = 0;
    int gga_sent_ = 0;  // GGA lines sent on the current connection, its request included
};

// Fetches a caster's sourcetable once.
class SourcetableFetch : public QObject {
    Q_OBJECT
public:
    // Real tables are a few hundred kilobytes at most.
    static constexpr std::size_t max_bytes = 8 * 1024 * 1024;

    using Done = std::function<void(std::vector<Stream> streams)>;
    using Failed = std::function<void(const QString& reason)>;

    explicit SourcetableFetch(QObject* parent = nullptr);
    ~SourcetableFetch() override;

    // The caster's mountpoint is not used. Exactly one of the handlers is
    // called, unless cancel() comes first. A fetch under way is cancelled.
    void start(const Caster& caster, Done done, Failed failed);
    void cancel();
    bool running() const { return connection_ != nullptr; }

    int idle_ms = 10'000;
    QSslConfiguration tls_configuration = QSslConfiguration::defaultConfiguration();

private:
    void finish(std::optional<QString> failure);

    Connection* connection_ = nullptr;
    std::string body_;
    Done done_;
    Failed failed_;
};

}  // namespace ntrip
