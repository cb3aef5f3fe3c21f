#include "serial_link.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTimer>
#include <array>
#include <chrono>
#include <future>
#include <utility>

#include "steady_clock.hpp"

namespace serial {
namespace {
// A byte that does not arrive within this time ends the line being read.
constexpr int silence_ms = 1000;
// How often a search for the rate looks at its clock when nothing arrives.
constexpr int search_tick_ms = 20;
}  // namespace

std::vector<ports::PortFacts> available_ports() {
    std::vector<ports::PortFacts> found;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        ports::PortFacts port;
#ifdef Q_OS_WIN
        port.name = info.portName().toStdString();  // "COM3"
#else
        port.name = info.systemLocation().toStdString();  // "/dev/ttyUSB0"
#endif
        port.description = info.description().trimmed().toStdString();
        port.manufacturer = info.manufacturer().trimmed().toStdString();
        port.serial_number = info.serialNumber().trimmed().toStdString();
        if (info.hasVendorIdentifier()) port.vendor_id = info.vendorIdentifier();
        if (info.hasProductIdentifier()) port.product_id = info.productIdentifier();
        found.push_back(std::move(port));
    }
    return found;
}

// One reader thread and everything it uses, kept together so that a thread
// held up in the serial driver can be let go of whole: its run flag is
// cleared, so it hands nothing on and reports nothing, and it is freed once
// it ends by itself. One that never ends stays until the process exits (a
// reader thread never keeps the process alive).
struct ReaderThread {
    ReaderThread(const LineHandler& on_line, const LostHandler& on_lost, const BytesHandler& on_bytes)
        : reader(std::make_unique<Reader>(on_line, on_lost, on_bytes, is_reading)) {
        thread.setObjectName("serial-reader");  // the thread's name in debuggers and /proc
        reader->moveToThread(&thread);
        // finished is emitted on the reader thread itself, after its event
        // loop has stopped: the port is closed and deleted in the thread
        // that owns it.
        QObject::connect(&thread, &QThread::finished, reader.get(), &Reader::shutdown, Qt::DirectConnection);
    }

    // Waits at most `ms` for the thread to end; the acquire pairs with the
    // release at the end of Reader::shutdown. wait() synchronises inside Qt,
    // out of sight of ThreadSanitizer (Qt is not instrumented); the pair
    // states the same ordering in terms every checker sees.
    bool ended_within(int ms) {
        if (!thread.wait(QDeadlineTimer(ms))) return false;
        static_cast<void>(reader->released.load(std::memory_order_acquire));
        return true;
    }

    QThread thread;
    std::atomic<bool> is_reading{false};
    // Copied at each open: a thread let go of may still be inside them.
    PortOpener open_port;
    RateHandler on_rate;
    QString port_name;
    std::unique_ptr<Reader> reader;
};

namespace {
// Reader threads let go of while held up, until they end. Never destroyed:
// a QThread destroyed while it runs ends the process.
struct Abandoned {
    std::mutex mutex;
    std::vector<std::unique_ptr<ReaderThread>> threads;

    // Frees those that have ended; true when one of port_name's is still held up.
    bool holds(const QString& port_name) {
        const std::lock_guard lock(mutex);
        bool held = false;
        std::erase_if(threads, [&](const std::unique_ptr<ReaderThread>& t) {
            if (t->ended_within(0)) return true;
            held = held || t->port_name == port_name;
            return false;
        });
        return held;
    }
    void add(std::unique_ptr<ReaderThread> t) {
        const std::lock_guard lock(mutex);
        threads.push_back(std::move(t));
    }
};
Abandoned& abandoned() {
    static auto* const threads = new Abandoned;
    return *threads;
}
}  // namespace

SerialLink::SerialLink(LineHandler on_line, LostHandler on_lost, BytesHandler on_bytes)
    : on_line_(std::move(on_line)),
      on_lost_(std::move(on_lost)),
      on_bytes_(std::move(on_bytes)),
      current_(std::make_unique<ReaderThread>(on_line_, on_lost_, on_bytes_)) {}

SerialLink::~SerialLink() {
    close();
}

std::optional<QString> SerialLink::open(const QString& port_name, Baud baud) {
    ReaderThread& t = *current_;
    if (t.thread.isRunning()) return QString("the link is already open");
    // A reader that ended by itself (the device lost) has let go of the port
    // in shutdown(); the new reader thread is seen to come after the old one.
    t.ended_within(0);
    // One held up in this port would meet the same fate: answer at once.
    if (abandoned().holds(port_name)) return QString(not_answering_reason);
    // Writes queued for the old port must not reach the new one.
    QCoreApplication::removePostedEvents(t.reader.get());
    t.reader->forget_writes();
    t.open_port = open_port;
    t.on_rate = on_rate;
    t.port_name = port_name;
    // The port is created and opened on the reader thread as it starts,
    // before its event loop runs; the caller waits for the outcome, for a
    // bounded time. The promise is shared: a thread let go of still sets it.
    auto opened = std::make_shared<std::promise<std::optional<QString>>>();
    std::future<std::optional<QString>> outcome = opened->get_future();
    const auto on_start = QObject::connect(
        &t.thread, &QThread::started, t.reader.get(),
        [&t, opened, port_name, baud] {
            QString error;
            const bool ok = t.reader->open(port_name, baud, t.open_port, t.on_rate, &error);
            // Opened too late, for a caller that has gone on: let go of it.
            if (ok && !t.is_reading) t.thread.quit();
            opened->set_value(ok ? std::nullopt : std::optional(error));
        },
        Qt::DirectConnection);
    t.is_reading = true;
    t.thread.start();
    // A thread that could not be created never reports; one that did always
    // reports first, even if it has ended again by now.
    if (!t.thread.isRunning() && outcome.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        QObject::disconnect(on_start);
        t.is_reading = false;
        return QString("the reader thread could not be started");
    }
    if (outcome.wait_for(std::chrono::milliseconds(answer_ms)) != std::future_status::ready) {
        abandon();
        return QString(not_answering_reason);
    }
    const std::optional<QString> error = outcome.get();
    QObject::disconnect(on_start);
    if (error) close();
    return error;
}

void SerialLink::close() {
    ReaderThread& t = *current_;
    t.is_reading = false;
    t.thread.quit();
    if (!t.ended_within(answer_ms)) abandon();
}

void SerialLink::abandon() {
    current_->is_reading = false;
    current_->thread.quit();
    abandoned().add(std::exchange(current_, std::make_unique<ReaderThread>(on_line_, on_lost_, on_bytes_)));
}

void SerialLink::write(const QByteArray& bytes) {
    ReaderThread& t = *current_;
    if (!t.is_reading || !t.thread.isRunning()) return;
    if (t.reader->queue_write(bytes)) {
        QMetaObject::invokeMethod(t.reader.get(), &Reader::write_queued, Qt::QueuedConnection);
    }
}

std::uint64_t SerialLink::bytes_dropped() const {
    return current_->reader->bytes_dropped.load(std::memory_order_relaxed);
}

bool SerialLink::writable() const {
    return current_->reader->writable.load(std::memory_order_relaxed);
}

bool SerialLink::reader_running() const {
    return current_->thread.isRunning();
}

Reader::Reader(LineHandler on_line, LostHandler on_lost, BytesHandler on_bytes, const std::atomic<bool>& is_reading)
    : on_line_(std::move(on_line)),
      on_lost_(std::move(on_lost)),
      on_bytes_(std::move(on_bytes)),
      is_reading_(is_reading) {}

bool Reader::open(const QString& port_name, Baud baud, const PortOpener& open_port, RateHandler on_rate,
                  QString* error) {
    released.store(false, std::memory_order_relaxed);
    bytes_dropped.store(0, std::memory_order_relaxed);
    writable.store(false, std::memory_order_relaxed);
    assembler_ = LineAssembler();  // a line cut by a lost link is not continued
    on_rate_ = std::move(on_rate);
    search_.reset();
    if (!baud) search_.emplace(nmea::steady_ms());
    port_ = new QSerialPort(this);
    port_->setPortName(port_name);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    const auto open = [&](QIODevice::OpenMode mode) { return open_port ? open_port(*port_, mode) : port_->open(mode); };
    if (!port_->setBaudRate(search_ ? search_->rate() : *baud)) {
        *error = port_->errorString();
        return false;
    }
    if (open(QIODevice::ReadWrite)) {
        writable.store(true, std::memory_order_relaxed);
    } else {
        // Read-write is refused by a device its user may only read: reading
        // alone still shows the receiver. Any other failure (no such device,
        // in use) fails again and is told as it was first.
        const QString reason = port_->errorString();
        if (!open(QIODevice::ReadOnly)) {
            *error = reason;
            return false;
        }
    }
    silence_ = new QTimer(this);
    silence_->setSingleShot(true);
    silence_->setInterval(silence_ms);
    connect(silence_, &QTimer::timeout, this, [this] { assembler_.flush([this](auto line) { deliver(line); }); });
    connect(port_, &QSerialPort::readyRead, this, &Reader::read_serial_data);
    connect(port_, &QSerialPort::errorOccurred, this, &Reader::on_error);
    if (search_) {
        // What waits in the port came at a rate nobody knows.
        port_->clear(QSerialPort::Input);
        search_timer_ = new QTimer(this);
        search_timer_->setInterval(search_tick_ms);
        connect(search_timer_, &QTimer::timeout, this, [this] {
            if (search_) follow_search(search_->tick(nmea::steady_ms()));
        });
        search_timer_->start();
    }
    return true;
}

// Woken by the port's readiness instead of polling: lines are picked up as
// soon as their last byte arrives.
void Reader::read_serial_data() {
    std::array<char, 4096> buffer;
    while (port_ && port_->isOpen() && port_->bytesAvailable() > 0) {
        const qint64 n = port_->read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (n <= 0) break;
        const std::string_view bytes(buffer.data(), static_cast<std::size_t>(n));
        if (search_) {
            if (!follow_search(search_->feed(bytes, nmea::steady_ms()))) return;
            continue;
        }
        hand_on(bytes);
    }
    if (assembler_.has_partial_line()) {
        silence_->start();
    } else {
        silence_->stop();
    }
}

void Reader::hand_on(std::string_view bytes) {
    if (on_bytes_ && is_reading_) on_bytes_(bytes);
    assembler_.feed(bytes, [this](auto line) { deliver(line); });
}

bool Reader::follow_search(baud::Outcome outcome) {
    if (!search_ || !port_) return false;
    switch (outcome) {
        case baud::Outcome::listening:
            return true;
        case baud::Outcome::next_rate:
            port_->setBaudRate(search_->rate());
            port_->clear(QSerialPort::Input);  // heard at the rate before
            return false;
        case baud::Outcome::found: {
            const qint32 rate = search_->rate();
            const std::string heard = search_->heard();
            search_.reset();
            search_timer_->stop();
            if (is_reading_ && on_rate_) on_rate_(rate, baud::Failure::none);
            // The lines that settled it are the receiver's first.
            hand_on(heard);
            return true;
        }
        case baud::Outcome::gave_up: {
            const baud::Failure failure = search_->failure();
            search_.reset();
            search_timer_->stop();
            port_->close();
            thread()->quit();
            if (is_reading_ && on_rate_) on_rate_(std::nullopt, failure);
            return false;
        }
    }
    return false;
}

bool Reader::queue_write(const QByteArray& bytes) {
    const std::lock_guard lock(writes_mutex_);
    // A reader thread held up (a slow line handler) must not let the queue
    // grow without end either.
    if (writes_bytes_ + bytes.size() > SerialLink::max_unsent_bytes) {
        bytes_dropped.fetch_add(static_cast<std::uint64_t>(bytes.size()), std::memory_order_relaxed);
        return false;
    }
    writes_.push_back(bytes);
    writes_bytes_ += bytes.size();
    return !std::exchange(wake_pending_, true);
}

void Reader::forget_writes() {
    const std::lock_guard lock(writes_mutex_);
    writes_.clear();
    writes_bytes_ = 0;
    wake_pending_ = false;
}

void Reader::write_queued() {
    std::vector<QByteArray> writes;
    {
        const std::lock_guard lock(writes_mutex_);
        writes.swap(writes_);
        writes_bytes_ = 0;
        wake_pending_ = false;
    }
    for (const QByteArray& bytes : writes) write(bytes);
}

void Reader::write(const QByteArray& bytes) {
    if (!port_ || !port_->isOpen() || !writable.load(std::memory_order_relaxed)) return;
    if (port_->bytesToWrite() + bytes.size() > SerialLink::max_unsent_bytes) {
        bytes_dropped.fetch_add(static_cast<std::uint64_t>(bytes.size()), std::memory_order_relaxed);
        return;
    }
    port_->write(bytes);
}

void Reader::deliver(std::string_view line) {
    if (is_reading_) on_line_(line);
}

// A read failure (an unplugged USB adapter reports ResourceError, a closed
// pty ReadError) ends the reader and is reported. The port must be closed
// here: left open, its notifier fires without end and the thread spins.
void Reader::on_error() {
    const auto error = port_->error();
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError) return;
    port_->close();
    silence_->stop();
    thread()->quit();
    if (is_reading_ && on_lost_) on_lost_();
}

void Reader::shutdown() {
    if (port_) port_->disconnect(this);  // closing must not re-enter on_error
    delete silence_;
    silence_ = nullptr;
    delete search_timer_;
    search_timer_ = nullptr;
    search_.reset();
    delete port_;  // closes it
    port_ = nullptr;
    released.store(true, std::memory_order_release);
}

}  // namespace serial
