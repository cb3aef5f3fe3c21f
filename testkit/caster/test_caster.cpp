#include "test_caster.hpp"

#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cctype>
#include <span>
#include <string_view>

#include "ntrip.hpp"
#include "rtcm.hpp"

namespace caster {
namespace {

constexpr std::size_t max_head_bytes = 16 * 1024;
constexpr std::size_t max_gga_line = 1024;
// A client that reads nothing must not make the caster hold its stream
// forever: past this much unsent, its epochs are skipped, as a real caster
// drops what a slow client cannot take.
constexpr qint64 max_unsent_bytes = 1024 * 1024;

constexpr std::string_view server_name = "NTRIP test caster";

// xorshift32: cheap, deterministic filler for payloads; never seeded with 0,
// which it would keep forever.
struct Xorshift {
    std::uint32_t state;
    explicit Xorshift(std::uint32_t seed) : state(seed != 0 ? seed : 0x9E3779B9u) {}
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // In [low, high].
    std::size_t between(std::size_t low, std::size_t high) { return low + next() % (high - low + 1); }
};

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

struct Request {
    std::string_view method;
    std::string_view path;
    std::string_view protocol;  // "HTTP/1.1"
    bool v2 = false;
    std::string_view authorization;
    std::string_view gga;  // from an Ntrip-GGA header
};

// The head without its final empty line; header lines it cannot read are
// skipped, as they would be by a lenient caster.
Request parse_head(std::string_view head) {
    Request request;
    std::string_view ntrip_version;
    bool first = true;
    while (!head.empty()) {
        const auto end = head.find("\r\n");
        const std::string_view line = head.substr(0, end);
        head = end == std::string_view::npos ? std::string_view{} : head.substr(end + 2);
        if (first) {
            first = false;
            const auto space1 = line.find(' ');
            const auto space2 = space1 == std::string_view::npos ? space1 : line.find(' ', space1 + 1);
            if (space2 == std::string_view::npos) continue;
            request.method = line.substr(0, space1);
            request.path = line.substr(space1 + 1, space2 - space1 - 1);
            request.protocol = trimmed(line.substr(space2 + 1));
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = trimmed(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (equal_ignoring_case(name, "Ntrip-Version"))
            ntrip_version = value;
        else if (equal_ignoring_case(name, "Authorization"))
            request.authorization = value;
        else if (equal_ignoring_case(name, "Ntrip-GGA"))
            request.gga = value;
    }
    request.v2 = request.protocol == "HTTP/1.1" && equal_ignoring_case(ntrip_version, "Ntrip/2.0");
    return request;
}

QByteArray bytes_of(std::string_view s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

QByteArray html_page(std::string_view status) {
    return bytes_of("<html><head><title>" + std::string(status) + "</title></head><body>" + std::string(status) +
                    "</body></html>\r\n");
}

// A whole answer of the v2 kind for an error: status, a small HTML page, close.
QByteArray v2_error(std::string_view status, std::string_view extra_headers = {}) {
    const QByteArray body = html_page(status);
    return bytes_of("HTTP/1.1 " + std::string(status) + "\r\nNtrip-Version: Ntrip/2.0\r\n" +
                    std::string(extra_headers) + "Server: " + std::string(server_name) +
                    "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\nConnection: close\r\n\r\n") +
           body;
}

}  // namespace

std::string rtcm_frame(int message_type, std::size_t payload_length, std::uint32_t seed) {
    payload_length = std::clamp<std::size_t>(payload_length, 2, ntrip::rtcm_max_payload);
    std::string frame;
    frame.reserve(3 + payload_length + 3);
    frame.push_back(static_cast<char>(ntrip::rtcm_preamble));
    frame.push_back(static_cast<char>((payload_length >> 8) & 0x03));
    frame.push_back(static_cast<char>(payload_length & 0xFF));

    // Mix the type into the seed so that two messages of one epoch differ.
    Xorshift random(seed * 2654435761u ^ static_cast<std::uint32_t>(message_type));
    const auto type = static_cast<std::uint32_t>(message_type) & 0xFFF;
    frame.push_back(static_cast<char>(type >> 4));
    frame.push_back(static_cast<char>(((type & 0x0F) << 4) | (random.next() & 0x0F)));
    for (std::size_t i = 2; i < payload_length; ++i) frame.push_back(static_cast<char>(random.next() >> 24));

    const std::uint32_t crc = ntrip::crc24q({reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()});
    frame.push_back(static_cast<char>((crc >> 16) & 0xFF));
    frame.push_back(static_cast<char>((crc >> 8) & 0xFF));
    frame.push_back(static_cast<char>(crc & 0xFF));
    return frame;
}

std::string rtcm_epoch(int epoch) {
    const auto seed = static_cast<std::uint32_t>(epoch) + 1;
    Xorshift lengths(seed * 40503u);
    std::string out;
    if (epoch % 10 == 0) {
        out += rtcm_frame(1005, 19, seed);
        out += rtcm_frame(1230, 8, seed);
    }
    // MSM7 lengths grow with the satellites in view; GPS usually has the most.
    out += rtcm_frame(1077, lengths.between(200, 400), seed);
    out += rtcm_frame(1087, lengths.between(150, 300), seed);
    out += rtcm_frame(1097, lengths.between(150, 300), seed);
    out += rtcm_frame(1127, lengths.between(150, 300), seed);
    return out;
}

struct TestCaster::Client {
    // Null once the socket is gone; the server deletes it, not this.
    QPointer<QTcpSocket> socket;
    std::string head;  // the request head while it is being read
    bool head_read = false;
    bool streaming = false;  // answered with a data stream
    bool v2 = false;
    bool needs_gga = false;
    bool sent_gga = false;
    std::string line;            // the unfinished line after the head
    bool skipping_line = false;  // the current line is over max_gga_line: dropped up to its end
    bool gone = false;
};

TestCaster::TestCaster(QObject* parent) : QObject(parent), epoch_timer_(new QTimer(this)) {
    connect(epoch_timer_, &QTimer::timeout, this, &TestCaster::send_epoch);
}

TestCaster::~TestCaster() {
    epoch_timer_->stop();
    // Sockets may still signal as they are torn down; none of that may reach
    // this half-destroyed object.
    for (const auto& client : clients_) {
        if (!client->socket) continue;
        QObject::disconnect(client->socket, nullptr, this, nullptr);
        client->socket->abort();
        delete client->socket;
    }
    clients_.clear();
    if (server_) {
        QObject::disconnect(server_, nullptr, this, nullptr);
        server_->close();
        delete server_;
        server_ = nullptr;
    }
}

bool TestCaster::listen(quint16 port) {
    if (server_) return false;
    server_ = new QTcpServer(this);
    return start_listening(port);
}

bool TestCaster::listen_tls(const QSslCertificate& certificate, const QSslKey& key, quint16 port) {
    if (server_) return false;
    auto* server = new QSslServer(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(configuration);
    server_ = server;
    return start_listening(port);
}

bool TestCaster::start_listening(quint16 port) {
    // Not newConnection: QSslServer emits that as the TCP connection comes,
    // but queues the socket only once its handshake is done.
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // Bounded by the server's limit on pending connections.
        while (server_->hasPendingConnections()) accept(server_->nextPendingConnection());
    });
    return server_->listen(QHostAddress::LocalHost, port);
}

quint16 TestCaster::port() const {
    return server_ ? server_->serverPort() : 0;
}

void TestCaster::drop() {
    for (const auto& client : clients_) forget(*client, true);
}

// A client is marked gone at once but removed from the list only later, from
// the event loop: this may run inside a write, an abort, a loop over the
// clients, or a slot of ours that still holds the client.
void TestCaster::forget(Client& client, bool abort) {
    if (client.gone) return;
    client.gone = true;
    if (client.socket) {
        QObject::disconnect(client.socket, nullptr, this, nullptr);
        if (abort) client.socket->abort();
        client.socket->deleteLater();
    }
    QTimer::singleShot(0, this,
                       [this] { std::erase_if(clients_, [](const std::unique_ptr<Client>& c) { return c->gone; }); });
}

void TestCaster::stall(bool stalled) {
    stalled_ = stalled;
}

void TestCaster::accept(QTcpSocket* socket) {
    if (!socket) return;
    ++connections;
    clients_.push_back(std::make_unique<Client>());
    Client* client = clients_.back().get();
    client->socket = socket;
    connect(socket, &QTcpSocket::readyRead, this, [this, client] { read_from(*client); });
    connect(socket, &QTcpSocket::disconnected, this, [this, client] { forget(*client, false); });
    // Bytes may have come with the connection itself (a TLS handshake done).
    if (socket->bytesAvailable() > 0) read_from(*client);
}

void TestCaster::read_from(Client& client) {
    if (client.gone || !client.socket) return;
    const QByteArray bytes = client.socket->readAll();
    std::string_view rest(bytes.constData(), static_cast<std::size_t>(bytes.size()));

    std::string after_head;
    // A request starts with its method in capitals. Anything else (the first
    // bytes of a TLS handshake) gets what a plain HTTP caster answers.
    if (!client.head_read && client.head.empty() && !rest.empty() && !(rest.front() >= 'A' && rest.front() <= 'Z')) {
        client.head_read = true;
        client.socket->write(bytes_of("HTTP/1.0 400 Bad Request\r\n\r\n") + html_page("400 Bad Request"));
        client.socket->disconnectFromHost();
        return;
    }
    if (!client.head_read) {
        // The end of the head may be cut anywhere across reads.
        const std::size_t searched_from = client.head.size() >= 3 ? client.head.size() - 3 : 0;
        client.head.append(rest);
        const auto end = client.head.find("\r\n\r\n", searched_from);
        if (end == std::string::npos ? client.head.size() > max_head_bytes : end + 4 > max_head_bytes) {
            client.socket->abort();
            return;
        }
        if (end == std::string::npos) return;
        client.head_read = true;
        // A copy for answer(): a slot it calls may well clear `heads`.
        const std::string head = client.head.substr(0, end + 4);
        heads.push_back(head);
        // What came after the head (a version 1 client's GGA) is read as lines below.
        after_head = client.head.substr(end + 4);
        client.head.clear();
        client.head.shrink_to_fit();
        answer(client, head);
        rest = after_head;
    }
    if (client.gone || !client.streaming) return;  // an answer that closes: the rest is of no interest

    // Bounded: every round eats at least one byte of `rest`.
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        const std::string_view piece = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        if (nl == std::string_view::npos) {
            if (!client.skipping_line) client.line.append(piece);
            if (client.line.size() > max_gga_line) {
                client.line.clear();
                client.skipping_line = true;
            }
            break;
        }
        if (client.skipping_line) {
            client.skipping_line = false;
            continue;
        }
        std::string line = std::move(client.line);
        client.line.clear();
        line.append(piece);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.size() > max_gga_line) continue;
        gga_lines.push_back(line);
        const bool first = !client.sent_gga;
        client.sent_gga = true;
        emit gga_received();
        if (client.gone) return;
        // A VRS stream starts with the first position, without waiting an epoch.
        if (first && client.needs_gga && !stalled_) send_data(client, next_epoch());
    }
}

void TestCaster::answer(Client& client, const std::string& head) {
    const Request request = parse_head(std::string_view(head).substr(0, head.size() - 2));
    client.v2 = request.v2;
    QTcpSocket& socket = *client.socket;

    if (request.method != "GET" || request.path.empty() || request.path.front() != '/') {
        socket.write(request.v2 ? v2_error("400 Bad Request")
                                : bytes_of("HTTP/1.0 400 Bad Request\r\n\r\n") + html_page("400 Bad Request"));
        socket.disconnectFromHost();
        return;
    }

    const std::string_view name = request.path.substr(1);
    const auto mount = std::find_if(mounts.begin(), mounts.end(), [&](const Mount& m) { return m.name == name; });

    // v1 casters answer an unknown mountpoint with the sourcetable.
    if (name.empty() || (mount == mounts.end() && !request.v2)) {
        std::string body;
        for (const Mount& m : mounts) body += m.str + "\r\n";
        body += "ENDSOURCETABLE\r\n";
        const std::string length = std::to_string(body.size());
        std::string out = request.v2
                              ? "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nServer: " + std::string(server_name) +
                                    "\r\nContent-Type: gnss/sourcetable\r\nContent-Length: " + length +
                                    "\r\nConnection: close\r\n\r\n"
                              : "SOURCETABLE 200 OK\r\nServer: " + std::string(server_name) +
                                    "\r\nContent-Type: text/plain\r\nContent-Length: " + length + "\r\n\r\n";
        socket.write(bytes_of(out + body));
        socket.disconnectFromHost();
        return;
    }
    if (mount == mounts.end()) {
        socket.write(v2_error("404 Not Found"));
        socket.disconnectFromHost();
        return;
    }

    if (!user.empty() && request.authorization != "Basic " + ntrip::base64(user + ":" + password)) {
        if (!request.v2 && !v1_refusal.empty()) {
            socket.write(bytes_of(v1_refusal + "\r\n"));
            socket.disconnectFromHost();
            return;
        }
        socket.write(request.v2 ? v2_error("401 Unauthorized", "WWW-Authenticate: Basic realm=\"test\"\r\n")
                                : bytes_of("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"test\"\r\n"
                                           "\r\n") +
                                      html_page("401 Unauthorized"));
        socket.disconnectFromHost();
        return;
    }

    socket.write(request.v2
                     ? bytes_of("HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nServer: " + std::string(server_name) +
                                "\r\nContent-Type: gnss/data\r\nTransfer-Encoding: chunked\r\n"
                                "Cache-Control: no-store\r\nConnection: close\r\n\r\n")
                     : QByteArray("ICY 200 OK\r\n"));
    client.streaming = true;
    client.needs_gga = mount->needs_gga;
    ++data_connections;
    if (!request.gga.empty()) {
        gga_lines.emplace_back(request.gga);
        client.sent_gga = true;
    }
    const int interval = std::max(1, epoch_ms);
    if (!epoch_timer_->isActive() || epoch_timer_->interval() != interval) epoch_timer_->start(interval);

    if (drop_after_ms > 0) {
        // The socket as the timer's context: a connection gone before its time ends the timer too.
        QTcpSocket* dropped = client.socket;
        QTimer::singleShot(drop_after_ms, dropped, [this, dropped] {
            for (const auto& c : clients_) {
                if (c->socket == dropped) forget(*c, true);
            }
        });
    }
    emit client_connected();
    if (client.gone) return;
    if (!request.gga.empty()) {
        emit gga_received();
        if (client.gone) return;
    }
    // The first epoch at once, so that nobody waits a whole interval for it.
    if (!stalled_ && wants_data(client)) send_data(client, next_epoch());
}

// A data client, and for a VRS-like stream one that has sent a position.
bool TestCaster::wants_data(const Client& client) {
    return !client.gone && client.streaming && (!client.needs_gga || client.sent_gga);
}

void TestCaster::send_epoch() {
    // No epoch is used up (nor a piece of the recording) while nobody takes it.
    if (stalled_ || std::none_of(clients_.begin(), clients_.end(), [](const auto& c) { return wants_data(*c); })) {
        return;
    }
    const QByteArray epoch = next_epoch();
    // By index: a client is only marked gone while this runs, never removed.
    for (std::size_t i = 0; i < clients_.size(); ++i) {
        if (wants_data(*clients_[i])) send_data(*clients_[i], epoch);
    }
}

QByteArray TestCaster::next_epoch() {
    if (recording.isEmpty()) return bytes_of(rtcm_epoch(epoch_++));
    if (played_ >= recording.size()) played_ = 0;
    const QByteArray piece = recording.mid(played_, std::max(1, piece_bytes));
    played_ += piece.size();
    return piece;
}

void TestCaster::send_data(Client& client, const QByteArray& bytes) {
    if (bytes.isEmpty() || client.gone || !client.socket) return;
    if (client.socket->bytesToWrite() > max_unsent_bytes) return;
    sent.append(bytes);
    if (client.v2) {
        // An empty chunk would end the stream; bytes is never empty here.
        client.socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
    } else {
        client.socket->write(bytes);
    }
}

}  // namespace caster
