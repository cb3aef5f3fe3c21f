/*
 * Streams corrections from an NTRIP caster over a TCP or TLS socket, and fetches a caster's
 * sourcetable over the same kind of connection. Connection feeds what the socket delivers to a
 * ResponseReader and tells its owner of the answer, the body and the ending through handlers.
 * Client passes the body to its monitor and sink and turns an ending into a timed pause or a final
 * state; SourcetableFetch gathers the body and parses it. Both owners drop the old connection
 * before making another, and closing silences it, so a late socket signal cannot disturb the new
 * state.
 */
#include "ntrip_client.hpp"

#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <array>
#include <limits>

#include "steady_clock.hpp"

#ifndef NMEA_READER_VERSION
// Must stay a string literal: agent() joins it to the User-Agent text by literal concatenation.
#define NMEA_READER_VERSION "0"
#endif

namespace ntrip {
namespace {

using nmea::steady_ms;

// Text from the caster, made safe to show on one line.
QString shown(std::string_view text) {
    // The length is passed because a string_view need not end in a zero byte.
    QString out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (QChar& c : out) {
        if (c.category() == QChar::Other_Control) c = u'?';
    }
    return out.trimmed();
}

QString where(const Caster& caster) {
    return QString("%1:%2").arg(QString::fromStdString(caster.host)).arg(caster.port);
}

// A caster that does not speak TLS answers the handshake in plain text,
// hangs up on it or waits for a request that never comes.
const QString tls_handshake_failed = "TLS 핸드셰이크 실패 (캐스터가 TLS를 쓰지 않을 수 있음)";

// A certificate the TLS library refused, as a caster's user can act on it:
// our words for the usual complaints, then the library's own reason; only
// the latter for anything rarer. Read from the error's code, never from its
// text, which Qt's translations and versions word as they like.
QString certificate_failure(const QSslError& error) {
    // Stays unset only on the default path, which returns before the two-part text is built.
    QString words;
    switch (error.error()) {
        case QSslError::SelfSignedCertificate:
            words = "자체 서명 인증서";
            break;
        case QSslError::SelfSignedCertificateInChain:
            words = "인증서 체인에 자체 서명 인증서가 있음";
            break;
        case QSslError::CertificateExpired:
            words = "인증서 유효 기간이 지남";
            break;
        case QSslError::CertificateNotYetValid:
            // Most often the computer's clock, not the caster.
            words = "인증서가 아직 유효하지 않음 (컴퓨터 시계를 확인)";
            break;
        case QSslError::HostNameMismatch:
            words = "인증서의 호스트 이름이 캐스터 주소와 다름";
            break;
        // These four share one wording: for the user each comes down to an issuer this computer
        // cannot vouch for.
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
            words = "알 수 없거나 신뢰할 수 없는 발급자의 인증서";
            break;
        case QSslError::CertificateRevoked:
            words = "폐기된 인증서";
            break;
        default:
            return error.errorString();
    }
    // Both arguments go in with one arg() call, so a "%1" inside the library's own text would not
    // be replaced in turn.
    return QString("%1 (%2)").arg(words, error.errorString());
}

// Rounds up, so a short positive time-out is not shown as 0: 10000 gives 10, 1500 gives (1500 +
// 999) / 1000 = 2.
QString seconds(int ms) {
    return QString::number((ms + 999) / 1000);
}

// Takes the pointer by reference so the owner's member is null on return. close() silences the
// connection at once, which matters because the object itself lives on until the event loop
// deletes it.
void discard(Connection*& connection) {
    if (!connection) return;
    connection->close();
    connection->deleteLater();  // never inside its own handler's frame
    connection = nullptr;
}

}  // namespace

// --- Connection ---------------------------------------------------------------

Connection::Connection(const Caster& caster, QByteArray request, const QSslConfiguration& tls, int idle_ms,
                       Handlers handlers, QObject* parent)
    : QObject(parent),
      caster_(caster),
      request_(std::move(request)),
      tls_(tls),
      idle_ms_(idle_ms),
      handlers_(std::move(handlers)) {}

// The socket is a child object and outlives the members declared here, so its signals are cut
// while the handlers still exist.
Connection::~Connection() {
    close();
}

// May be called more than once, and before start(), when the socket and the timer are still null.
void Connection::close() {
    finished_ = true;
    if (idle_) idle_->stop();
    if (socket_) {
        // Disconnected before abort(), so that whatever abort() emits does not come back into this
        // object.
        socket_->disconnect(this);
        socket_->abort();
    }
}

// Call once per connection: it creates the timer and the socket. Outcomes arrive later through the
// handlers.
void Connection::start() {
    idle_ = new QTimer(this);
    idle_->setSingleShot(true);
    idle_->setInterval(idle_ms_);
    connect(idle_, &QTimer::timeout, this, [this] {
        // The same silence has three readings. With TCP up but TLS unfinished the caster probably
        // speaks no TLS, and it is not retried; after a reported answer it is a stall; otherwise
        // it is a time-out. The last two are retried.
        if (in_tls_handshake()) {
            finish_with({QString("%1: %2초 동안 응답 없음").arg(tls_handshake_failed, seconds(idle_ms_)), false});
            return;
        }
        finish_with(answer_reported_ ? Failure{QString("%1초 동안 수신 없음").arg(seconds(idle_ms_)), true}
                                     : Failure{QString("시간 초과: %1초 동안 응답 없음").arg(seconds(idle_ms_)), true});
    });
    // Started before the socket connects, so host lookup, TCP and the TLS handshake share one
    // interval with the wait for the first answer byte; only on_ready_read() restarts it.
    idle_->start();

    if (caster_.tls) {
        if (!QSslSocket::supportsSsl()) {
            // Reported after start() returns, like every other outcome.
            QTimer::singleShot(0, this, [this] { finish_with({"TLS를 쓸 수 없음: TLS 라이브러리가 없음", false}); });
            return;
        }
        auto* tls_socket = new QSslSocket(this);
        tls_socket->setSslConfiguration(tls_);
        // With TLS, on_connected() waits for encrypted rather than connected, since it marks the
        // handshake as finished as well as sending the request.
        connect(tls_socket, &QSslSocket::encrypted, this, &Connection::on_connected);
        connect(tls_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
            // Nothing here tells Qt to ignore the errors, so a refused certificate goes on to fail
            // the handshake, and on_socket_error() words that failure from the complaint kept
            // here.
            if (!tls_error_ && !errors.isEmpty()) tls_error_ = errors.first();
        });
        socket_ = tls_socket;
    } else {
        socket_ = new QTcpSocket(this);
        connect(socket_, &QTcpSocket::connected, this, &Connection::on_connected);
    }
    // Connected for both kinds of socket. With TLS it marks the start of the span that
    // in_tls_handshake() reports, which ends when secured_ is set.
    connect(socket_, &QTcpSocket::connected, this, [this] { tcp_connected_ = true; });
    connect(socket_, &QTcpSocket::readyRead, this, &Connection::on_ready_read);
    connect(socket_, &QTcpSocket::errorOccurred, this, &Connection::on_socket_error);
    const QString host = QString::fromStdString(caster_.host);
    if (auto* tls_socket = qobject_cast<QSslSocket*>(socket_)) {
        tls_socket->connectToHostEncrypted(host, caster_.port);
    } else {
        socket_->connectToHost(host, caster_.port);
    }
}

// Bytes are dropped silently before start() and after the end. Client calls this only while
// receiving, when the request has already been written.
void Connection::send(const QByteArray& bytes) {
    if (!finished_ && socket_) socket_->write(bytes);
}

void Connection::on_connected() {
    // Stays false on a plain connection, where in_tls_handshake() is false anyway.
    secured_ = caster_.tls;
    socket_->write(request_);
}

// Reads until the socket is empty or the connection finishes. Handlers run inside this loop and
// may close the connection, so finished_ is looked at again after each step that can call one.
void Connection::on_ready_read() {
    std::array<char, 16 * 1024> buffer;
    while (!finished_ && socket_->bytesAvailable() > 0) {
        const qint64 n = socket_->read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (n <= 0) break;
        idle_->start();
        // A single read may hold the head and the first body bytes together. Reporting the answer
        // from inside the callback keeps on_answer ahead of on_body even then.
        reader_.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), [this](std::string_view body) {
            // One feed() may deliver several pieces, and a handler may have closed the connection
            // on an earlier one.
            if (finished_) return;
            report_answer();
            if (!finished_ && handlers_.on_body) handlers_.on_body(body);
        });
        if (finished_) return;
        switch (reader_.stage()) {
            case ResponseReader::Stage::head:
                break;
            case ResponseReader::Stage::body:
                // Covers a head that arrived with no body bytes yet; if the callback has already
                // reported the answer, this does nothing.
                report_answer();
                break;
            case ResponseReader::Stage::ended:
                report_answer();
                // Does nothing if report_answer() has just ended the connection with a failure, so
                // the owner hears of one ending.
                finish_with_end();
                break;
            case ResponseReader::Stage::failed:
                // Broken framing after a good head is treated as a transfer fault and retried;
                // before one, the answer itself is at fault.
                finish_with(answer_reported_ ? Failure{"캐스터가 보낸 데이터의 틀이 깨짐", true} : answer_failure());
                break;
        }
    }
}

// Reports a data or sourcetable answer once; an error answer ends the connection.
void Connection::report_answer() {
    if (answer_reported_ || finished_ || !reader_.answer()) return;
    const Answer answer = *reader_.answer();
    if (answer != Answer::data && answer != Answer::sourcetable) {
        finish_with(answer_failure());
        return;
    }
    // Set before the handler runs, so the answer counts as reported whatever the handler does.
    answer_reported_ = true;
    if (handlers_.on_answer) handlers_.on_answer(answer);
}

Failure Connection::answer_failure() const {
    const QString code = QString::number(reader_.status_code());
    // A head that yielded no answer at all is worded like a malformed one.
    switch (reader_.answer().value_or(Answer::malformed)) {
        case Answer::unauthorized:
            // 401, or the bare line of a version 1 caster ("ERROR - Bad Password") in its place.
            return {QString("사용자 이름 또는 비밀번호가 맞지 않음 (%1)")
                        .arg(reader_.status_code() == 401 ? code : shown(reader_.status_text())),
                    false};
        case Answer::refused:
            return {QString("캐스터가 거부함: %1").arg(shown(reader_.status_text())), false};
        case Answer::not_found:
            return {QString("마운트포인트 '%1' 없음 (404)").arg(QString::fromStdString(caster_.mountpoint)), false};
        case Answer::other_error:
            // Server-side errors may pass, so 503 is retried, while a 4xx code that reaches this
            // case is not.
            return {QString("캐스터 응답 %1 %2").arg(code, shown(reader_.status_text())), reader_.status_code() >= 500};
        case Answer::malformed:
        case Answer::data:
        case Answer::sourcetable:
            break;
    }
    return {QString("알 수 없는 응답: %1").arg(shown(reader_.status_text())), false};
}

void Connection::on_socket_error() {
    if (finished_) return;
    const QAbstractSocket::SocketError error = socket_->error();
    // A kept certificate complaint means the caster does speak TLS, so that case skips this guess
    // and gets its own wording in the switch below.
    if (in_tls_handshake() && !tls_error_) {
        // Not retried: the caster will not learn TLS by being asked again.
        // A close says nothing more; the TLS library's own reason may help.
        finish_with({error == QAbstractSocket::RemoteHostClosedError
                         ? tls_handshake_failed
                         : QString("%1: %2").arg(tls_handshake_failed, socket_->errorString()),
                     false});
        return;
    }
    const QString at = where(caster_);
    switch (error) {
        case QAbstractSocket::RemoteHostClosedError:
            // Whatever came before the close has been read by now.
            on_ready_read();
            if (finished_) return;
            // Tells the reader that no more bytes will come before its answer is consulted for the
            // last time.
            reader_.end_of_input();
            if (answer_reported_) {
                finish_with_end();
            } else {
                // An answer that is known but was not reported is worded from its status; a close
                // with no answer may be a passing fault and is retried.
                finish_with(reader_.answer() ? answer_failure() : Failure{"캐스터가 응답 없이 연결을 닫음", true});
            }
            return;
        case QAbstractSocket::ConnectionRefusedError:
            finish_with({QString("연결 거부됨 (%1)").arg(at), true});
            return;
        case QAbstractSocket::HostNotFoundError:
            finish_with({QString("호스트를 찾을 수 없음 (%1)").arg(QString::fromStdString(caster_.host)), true});
            return;
        case QAbstractSocket::SocketTimeoutError:
            finish_with({QString("시간 초과 (%1)").arg(at), true});
            return;
        // Not retried: the same certificate or TLS setup would be refused again.
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            finish_with(
                {"TLS 실패: " + (tls_error_ ? certificate_failure(*tls_error_) : socket_->errorString()), false});
            return;
        default:
            finish_with({QString("네트워크 오류: %1").arg(socket_->errorString()), true});
            return;
    }
}

// Closes before calling the handler, so finished_ is already set and the owner may discard this
// connection from within the handler. A second ending of either kind is ignored.
void Connection::finish_with(const Failure& failure) {
    if (finished_) return;
    close();
    if (handlers_.on_failure) handlers_.on_failure(failure);
}

void Connection::finish_with_end() {
    if (finished_) return;
    close();
    if (handlers_.on_end) handlers_.on_end();
}

// --- Client -------------------------------------------------------------------

Client::Client(Sink sink, GgaSource latest_gga, QObject* parent)
    : QObject(parent),
      spread_draw([] { return QRandomGenerator::global()->generateDouble(); }),
      sink_(std::move(sink)),
      latest_gga_(std::move(latest_gga)) {
    retry_timer_ = new QTimer(this);
    retry_timer_->setSingleShot(true);
    // A coarse timer may end a pause up to 5 % early, below the short end of
    // its spread; once a second at most, precision costs nothing.
    retry_timer_->setTimerType(Qt::PreciseTimer);
    connect(retry_timer_, &QTimer::timeout, this, &Client::connect_now);
    gga_timer_ = new QTimer(this);
    connect(gga_timer_, &QTimer::timeout, this, &Client::send_gga);
    tick_timer_ = new QTimer(this);
    connect(tick_timer_, &QTimer::timeout, this, &Client::tick);
}

Client::~Client() {
    stop();
}

std::string Client::agent() {
    return "NTRIP ZELTRA-NMEA-Reader/" NMEA_READER_VERSION;
}

void Client::start(const Caster& caster, int gga_interval_s) {
    stop();
    caster_ = caster;
    // A negative interval counts as 0, which turns the GGA off.
    gga_interval_s_ = std::max(0, gga_interval_s);
    // Reset here and not in stop() or between retries, so the figures add up over all the
    // connections of one start().
    monitor_ = Monitor();
    attempts_ = 0;
    // A quarter of the stall time, held between 50 ms and 1 s: the default 10000 / 4 = 2500
    // becomes 1000, and a stall of 100 ms gives 25, raised to 50.
    tick_timer_->start(std::clamp(stall_ms / 4, 50, 1000));
    connect_now();
}

// The connection goes first; closed without a word, it cannot call fail() and set the retry timer
// again.
void Client::stop() {
    drop_connection();
    retry_timer_->stop();
    tick_timer_->stop();
    failure_.clear();
    set_state(State::idle);
}

// Clears what belongs to one connection. Callers that need gga_sent_ or the data times, as fail()
// does, must read them before this.
void Client::drop_connection() {
    gga_timer_->stop();
    discard(connection_);
    gga_sent_ = 0;
    first_data_ms_.reset();
}

void Client::connect_now() {
    drop_connection();
    // The GGA source is not asked when the interval is 0.
    const std::string gga = gga_interval_s_ > 0 ? latest_gga_() : std::string();
    const std::optional<std::string> request = ntrip::request(caster_, agent(), gga_line(gga));
    // No request could be built from these settings, and waiting would not change them, so this
    // ends in the failed state.
    if (!request) {
        fail({"설정 오류: 호스트, 마운트포인트 또는 사용자 이름에 쓸 수 없는 문자가 있음", false});
        return;
    }
    // For other versions the count stays 0, which makes on_answer() send the first line as soon as
    // the stream opens.
    if (caster_.version == 2 && !gga_line(gga).empty()) gga_sent_ = 1;  // in the Ntrip-GGA header
    connection_ = new Connection(caster_, QByteArray::fromStdString(*request), tls_configuration, stall_ms,
                                 {.on_answer = [this](Answer answer) { on_answer(answer); },
                                  .on_body = [this](std::string_view bytes) { on_body(bytes); },
                                  .on_end =
                                      [this] {
                                          fail({"캐스터가 연결을 끊음", true});
                                      },
                                  .on_failure = [this](const Failure& failure) { fail(failure); }},
                                 this);
    // Set before the start, so that the handlers find the client in the connecting state.
    set_state(State::connecting);
    connection_->start();
}

void Client::on_answer(Answer answer) {
    // Client asks for one mountpoint, so a table in place of data means the caster does not know
    // it.
    if (answer == Answer::sourcetable) {
        fail({QString("마운트포인트 '%1' 없음 (캐스터가 소스테이블을 보냄)")
                  .arg(QString::fromStdString(caster_.mountpoint)),
              false});
        return;
    }
    set_state(State::receiving);
    if (gga_interval_s_ > 0) {
        gga_timer_->start(gga_interval_s_ * 1000);
        // The timer first fires a whole interval later, so with 30 s the caster would wait that
        // long for a position. A line already sent in the request header makes this one needless.
        if (gga_sent_ == 0) send_gga();
    }
}

void Client::on_body(std::string_view bytes) {
    if (state_ != State::receiving || bytes.empty()) return;
    const std::int64_t now = steady_ms();
    // Set once per connection; fail() measures from here to the latest data.
    if (!first_data_ms_) first_data_ms_ = now;
    last_data_ms_ = now;
    monitor_.add(bytes, now);
    // Makes a copy: the view is only good during this call, while the sink may keep its bytes.
    if (sink_) sink_(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void Client::send_gga() {
    if (state_ != State::receiving || !connection_) return;
    const std::string line = gga_line(latest_gga_());
    // Nothing is counted while there is no usable line, so gga_sent_ stays 0 and tick() keeps
    // trying.
    if (line.empty()) return;
    connection_->send(QByteArray::fromStdString(line));
    ++gga_sent_;
}

void Client::fail(const Failure& failure) {
    // A VRS, and some casters, stay silent or hang up until they have the
    // rover's position: say so when none went out.
    const bool no_gga = state_ == State::receiving && gga_sent_ == 0;
    // A connection that carried the stream for a good while was a working
    // one: what ended it is news, and the pauses start over.
    if (first_data_ms_ && last_data_ms_ - *first_data_ms_ >= settled_ms) attempts_ = 0;
    drop_connection();
    failure_ = failure.reason + (no_gga ? " · 보낸 GGA 없음" : "");
    // A final failure sets no retry timer and stops the ticks, as the status has nothing left to
    // count; only start() leads on from here.
    if (!failure.retry) {
        set_state(State::failed);
        tick_timer_->stop();
        return;
    }
    // 1 s, 2 s, 4 s ... 30 s, then after ten failures 2 and 5 minutes,
    // each spread at random (backoff.hpp says why).
    ++attempts_;
    // Without a draw function, 0.5 leaves the pause at its nominal length.
    const double draw = spread_draw ? spread_draw() : 0.5;
    // The third failure with a draw of 0.25 gives 4000 × (1 + 0.2 × (0.5 − 1)) = 3600 ms. The
    // clamp keeps a Backoff with extreme values within the int that QTimer takes.
    pause_ms_ = static_cast<int>(
        std::clamp<std::int64_t>(ntrip::pause_ms(backoff, attempts_, draw), 0, std::numeric_limits<int>::max()));
    retry_at_ms_ = steady_ms() + pause_ms_;
    retry_timer_->start(pause_ms_);
    // Comes last because status_changed may be handled at once, and status() then reads failure_
    // and retry_at_ms_.
    set_state(State::retrying);
}

void Client::tick() {
    // A GGA that arrives after the connection was made goes at once: a VRS
    // sends nothing until it has one.
    if (state_ == State::receiving && gga_interval_s_ > 0 && gga_sent_ == 0) send_gga();
    // Emitted without a state change too, since the countdown and the age of the last frame move
    // with time alone.
    if (state_ != State::idle) emit status_changed();
}

void Client::set_state(State state) {
    state_ = state;
    emit status_changed();
}

QString Client::status() const {
    const std::int64_t now = steady_ms();
    QString text;
    switch (state_) {
        case State::idle:
            return {};
        case State::connecting:
            text = "연결 중";
            break;
        case State::receiving:
            text = "수신 중";
            break;
        case State::retrying:
            // With 3600 ms left this reads "4초". If the timer runs late the difference goes
            // negative, and wait_words() shows 0.
            text = QString("오류: %1 · %2 후 다시 연결")
                       .arg(failure_, QString::fromStdString(wait_words(retry_at_ms_ - now)));
            break;
        case State::failed:
            text = "오류: " + failure_;
            break;
    }
    // Once bytes have come, the figures stay on the line while connecting, retrying or failed.
    if (state_ == State::receiving || monitor_.bytes() > 0) {
        text += " · " + QString::fromStdString(monitor_.summary(now));
    }
    return text;
}

// --- SourcetableFetch -----------------------------------------------------------

SourcetableFetch::SourcetableFetch(QObject* parent) : QObject(parent) {}

SourcetableFetch::~SourcetableFetch() {
    cancel();
}

void SourcetableFetch::start(const Caster& caster, Done done, Failed failed) {
    cancel();
    Caster table = caster;
    // The empty mountpoint makes this a request for the table.
    table.mountpoint.clear();
    const std::optional<std::string> request = ntrip::request(table, Client::agent(), {});
    // Stored after cancel(), which clears them, and before the request is checked, so that bad
    // settings reach the failed handler; that call is made before start() returns.
    done_ = std::move(done);
    failed_ = std::move(failed);
    body_.clear();
    if (!request) {
        finish("설정 오류: 호스트 또는 사용자 이름에 쓸 수 없는 문자가 있음");
        return;
    }
    connection_ = new Connection(table, QByteArray::fromStdString(*request), tls_configuration, idle_ms,
                                 {.on_answer =
                                      [this](Answer answer) {
                                          if (answer != Answer::sourcetable)
                                              finish("캐스터가 소스테이블 대신 데이터를 보냄");
                                      },
                                  .on_body =
                                      [this](std::string_view bytes) {
                                          if (!connection_) return;
                                          // Checked before appending, so body_ does not grow past
                                          // max_bytes.
                                          if (body_.size() + bytes.size() > max_bytes) {
                                              finish("소스테이블이 너무 큼");
                                              return;
                                          }
                                          // The end marker may be cut between two pieces: look a little before.
                                          const std::size_t from = body_.size() > 16 ? body_.size() - 16 : 0;
                                          body_.append(bytes);
                                          // The marker is 14 characters long, so at most 13 of
                                          // them lie in earlier pieces and stepping back 16 covers
                                          // each possible cut without searching the whole table
                                          // again.
                                          if (body_.find("ENDSOURCETABLE", from) != std::string::npos)
                                              finish(std::nullopt);
                                      },
                                  .on_end = [this] { finish(std::nullopt); },
                                  .on_failure = [this](const Failure& failure) { finish(failure.reason); }},
                                 this);
    connection_->start();
}

// Calls neither handler; clearing them also releases whatever they captured.
void SourcetableFetch::cancel() {
    discard(connection_);
    done_ = nullptr;
    failed_ = nullptr;
}

// Moves the handlers out before cancel() clears them and calls one last, when running() is already
// false, so a handler may start another fetch. A repeated call finds both empty and reports
// nothing.
void SourcetableFetch::finish(std::optional<QString> failure) {
    Done done = std::move(done_);
    Failed failed = std::move(failed_);
    cancel();
    if (failure) {
        if (failed) failed(*failure);
    } else if (done) {
        // Also reached when the caster ends the answer without the marker; what has come by then
        // is parsed. The list is built before the handler runs, so a new start() inside it may
        // clear body_.
        done(parse_sourcetable(body_));
    }
}

}  // namespace ntrip
