#pragma once
// A small NTRIP caster on 127.0.0.1 for tests and for trying the client by
// hand: versions 1 and 2, Basic authentication, a sourcetable, a stream of
// RTCM 3 frames per mountpoint, the GGA lines its clients send, and a drop
// or a stall on demand. Not a caster for real use: one process, loopback only.

#include <QByteArray>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace caster {

// One RTCM 3 frame with a correct CRC-24Q: preamble, length, a payload whose
// first 12 bits are message_type and whose other bytes come from seed, CRC.
// payload_length is 2 to 1023.
std::string rtcm_frame(int message_type, std::size_t payload_length, std::uint32_t seed = 0);

// One epoch of a base station's stream, as a caster relays it each second:
// 1005 and 1230 (every tenth epoch, so also the first), then 1077, 1087,
// 1097 and 1127, with payload lengths of their usual size. `epoch` varies the
// contents and the MSM lengths.
std::string rtcm_epoch(int epoch);

struct Mount {
    std::string name;  // "TEST00KOR0"
    // The STR record of the sourcetable, without its line end.
    std::string str;
    // A VRS-like stream sends nothing until the client's first GGA arrives.
    bool needs_gga = false;
};

class TestCaster : public QObject {
    Q_OBJECT
public:
    explicit TestCaster(QObject* parent = nullptr);
    ~TestCaster() override;

    // Listens on 127.0.0.1 (port 0: any free one). With a certificate and
    // key, every connection is TLS.
    bool listen(quint16 port = 0);
    bool listen_tls(const QSslCertificate& certificate, const QSslKey& key, quint16 port = 0);
    quint16 port() const;

    // Set before clients connect.
    std::string user;  // empty: no authorization asked
    std::string password;
    std::vector<Mount> mounts;
    int epoch_ms = 1000;  // one epoch per interval to every data client
    // A recorded stream to relay instead of made-up epochs: each epoch is
    // its next piece_bytes, cut wherever that falls, from the start again
    // after the end.
    QByteArray recording;
    int piece_bytes = 1500;
    // A version 1 client with a wrong login gets this bare line instead of
    // "HTTP/1.0 401", as old casters answer: "ERROR - Bad Password".
    std::string v1_refusal;
    // > 0: every data connection is closed this long after its answer, as
    // by a caster that keeps losing its base station.
    int drop_after_ms = 0;

    // Closes every client connection at once.
    void drop();
    // Stops (true) or resumes (false) sending to every client, connections kept.
    void stall(bool stalled);

    // What happened, in order.
    std::vector<std::string> heads;      // each request head as received, CR LF kept
    std::vector<std::string> gga_lines;  // from Ntrip-GGA headers and lines sent after the head, ends removed
    QByteArray sent;                     // every data byte sent to any client (chunk framing not included)
    int connections = 0;                 // connections accepted
    int data_connections = 0;            // requests answered with a data stream

signals:
    void gga_received();
    void client_connected();

private:
    struct Client;
    bool start_listening(quint16 port);
    void accept(QTcpSocket* socket);
    void read_from(Client& client);
    void forget(Client& client, bool abort);
    void answer(Client& client, const std::string& head);
    static bool wants_data(const Client& client);
    void send_epoch();
    QByteArray next_epoch();
    void send_data(Client& client, const QByteArray& bytes);

    QTcpServer* server_ = nullptr;
    QTimer* epoch_timer_ = nullptr;
    std::vector<std::unique_ptr<Client>> clients_;
    bool stalled_ = false;
    int epoch_ = 0;
    qsizetype played_ = 0;  // where the recording goes on
};

}  // namespace caster
