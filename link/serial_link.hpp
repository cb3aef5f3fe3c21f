#pragma once
// One serial connection to a receiver: the port lives on its own reader
// thread, which assembles lines and hands each to a handler on that thread.

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "baud_search.hpp"
#include "line_assembler.hpp"
#include "port_facts.hpp"

class QSerialPort;
class QTimer;

namespace serial {

// Called on the reader thread for every non-empty received line, one at a
// time, in arrival order.
using LineHandler = std::function<void(std::string_view line)>;
// Called on the reader thread when a read failure (the device unplugged or
// gone) has ended the reader; the link may then be opened again.
using LostHandler = std::function<void()>;
// Called on the reader thread with every chunk of bytes read, as read,
// before lines are made of them.
using BytesHandler = std::function<void(std::string_view bytes)>;

// Called on the reader thread when a search for the receiver's rate has
// ended: the rate found, or nothing and why not.
using RateHandler = std::function<void(std::optional<qint32> rate, baud::Failure failure)>;

// A port's rate: a fixed one, or none, to find the receiver's by listening
// at each of baud::search_order.
using Baud = std::optional<qint32>;

// Opens a port in the given mode, as QSerialPort::open does; the port's
// errorString() tells why not. Tests stand in for a device that refuses one
// mode, which a pseudo-terminal cannot be made to do for root.
using PortOpener = std::function<bool(QSerialPort& port, QIODevice::OpenMode mode)>;

// The serial ports present, in the platform's order, with what the system
// knows of each: names are COM names on Windows, device paths elsewhere
// (both open by name as they are).
std::vector<ports::PortFacts> available_ports();
// Where the port list comes from: available_ports unless a test lists ports
// of its own (the system's list cannot be set up in a test).
using PortLister = std::function<std::vector<ports::PortFacts>()>;

class Reader;
struct ReaderThread;

class SerialLink {
public:
    explicit SerialLink(LineHandler on_line, LostHandler on_lost = {}, BytesHandler on_bytes = {});
    ~SerialLink();
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // Opens the port at 8N1, no flow control, on a new reader thread. Returns
    // the reason when it fails; the link is then closed. Without a rate the
    // reader first finds the receiver's (see baud::Search): no line and no
    // byte is handed on before, on_rate tells the outcome, and a search that
    // gives up ends the reader with the port closed. Once the reader has
    // ended, the same link opens again (a re-plugged device). A device that
    // may only be read (its permissions allow no more) is opened for reading
    // alone: the receiver's lines matter more than the corrections for it.
    // A port that has not opened within answer_ms fails with
    // not_answering_reason, and so does one whose earlier reader is still
    // held up in it.
    std::optional<QString> open(const QString& port_name, Baud baud);
    // Set before open(); QSerialPort::open unless a test says otherwise.
    PortOpener open_port;
    // Set before open(); told the outcome of a search for the rate.
    RateHandler on_rate;

    // Stops the reader after the line it is handling and closes the port on
    // its own thread; returns once the thread has let go of the port, or
    // after answer_ms. Calling it again, or after the reader died, is
    // harmless.
    void close();

    // How long the caller waits for the reader thread to open the port or
    // to let go of it. A device that never answers holds its opener or its
    // reader in the system's serial driver without a time limit (a Bluetooth
    // port whose device is off or out of range; under Wine, a COM port with
    // nothing behind it): its reader thread is then let go of (see
    // ReaderThread) and the caller goes on. Opening a present Bluetooth
    // receiver takes a few seconds on Windows.
    int answer_ms = default_answer_ms;
    static constexpr int default_answer_ms = 5000;
    static constexpr const char* not_answering_reason = "포트가 응답하지 않습니다";

    // Sends bytes to the device (corrections for its RTK engine), written in
    // call order on the reader thread, which owns the port. Dropped while no
    // reader runs, and when the device has fallen so far behind that more
    // than max_unsent_bytes wait: corrections that old are of no use to it.
    void write(const QByteArray& bytes);
    static constexpr qint64 max_unsent_bytes = 64 * 1024;
    // Bytes write() had to drop since the port was last opened.
    std::uint64_t bytes_dropped() const;
    // False when the open port could be opened for reading only; write()
    // then drops everything.
    bool writable() const;

    // False once the reader has ended, by close() or by a read failure such
    // as the device being unplugged.
    bool reader_running() const;

private:
    // A reader thread held up past answer_ms is given up; a new one takes
    // its place for the next open.
    void abandon();

    LineHandler on_line_;
    LostHandler on_lost_;
    BytesHandler on_bytes_;
    std::unique_ptr<ReaderThread> current_;
};

// Lives on the reader thread; owns the port there, as Qt requires.
class Reader : public QObject {
    Q_OBJECT
public:
    Reader(LineHandler on_line, LostHandler on_lost, BytesHandler on_bytes, const std::atomic<bool>& is_reading);

    bool open(const QString& port_name, Baud baud, const PortOpener& open_port, RateHandler on_rate, QString* error);
    // Any thread: bytes for the port, in call order. True when the reader
    // thread must be woken to write them (no wake-up is on its way yet).
    bool queue_write(const QByteArray& bytes);
    // Forgets what is queued, and that a wake-up was on its way; for a port
    // opened again, with the old port's wake-ups removed.
    void forget_writes();
    // Reader thread only: writes what is queued.
    void write_queued();
    // Runs on the reader thread once its event loop has stopped.
    void shutdown();

    // Set by shutdown() as the reader's last act.
    std::atomic<bool> released{false};
    std::atomic<std::uint64_t> bytes_dropped{0};
    std::atomic<bool> writable{false};

private:
    void read_serial_data();
    // What the search makes of what it heard; false when the bytes being
    // read are no longer wanted (the rate changed, or the search gave up).
    bool follow_search(baud::Outcome outcome);
    // The bytes read go on: to on_bytes, and as lines to on_line.
    void hand_on(std::string_view bytes);
    void on_error();
    void deliver(std::string_view line);
    void write(const QByteArray& bytes);

    LineHandler on_line_;
    LostHandler on_lost_;
    BytesHandler on_bytes_;
    const std::atomic<bool>& is_reading_;
    LineAssembler assembler_;
    QSerialPort* port_ = nullptr;
    QTimer* silence_ = nullptr;
    // While the receiver's rate is being found.
    std::optional<baud::Search> search_;
    QTimer* search_timer_ = nullptr;
    RateHandler on_rate_;

    // Writes pass from the caller's thread to the reader's here, under a
    // mutex every checker sees (Qt's event queue is out of ThreadSanitizer's
    // sight); the queued wake-up carries no data.
    std::mutex writes_mutex_;
    std::vector<QByteArray> writes_;
    qint64 writes_bytes_ = 0;
    bool wake_pending_ = false;
};

}  // namespace serial
