#pragma once
// One connection to a receiver as the window follows it: the serial link,
// opened again by the same name after a loss (a re-plugged USB adapter gets
// its name back), the health of its lines, and one state for whoever shows
// whether its values are live.

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "line_source.hpp"
#include "serial_link.hpp"

// Its states: searching, receiving (right after opening too), silent (no
// line for silent_after_s or more), lost (a read failed: the device gone;
// opened again at each check), reopened (no line shown since).
class ReceiverLink : public source::LineSource {
    Q_OBJECT
public:
    static constexpr std::int64_t silent_after_s = 3;

    // Opens the port, or returns nothing and why not in `failure`. on_line
    // and on_bytes are called on the reader thread, as serial::SerialLink
    // calls them; the link is checked (health, silence, reopening) every
    // check_ms on the calling thread. Without a rate the link starts
    // searching for the receiver's: rate_found() then tells it, or
    // search_failed is emitted with the reader ended. The port is waited for
    // at most answer_ms at each opening and closing (serial::SerialLink).
    static std::unique_ptr<ReceiverLink> open(const QString& port_name, serial::Baud baud,
                                              const serial::PortOpener& opener, int check_ms, int answer_ms,
                                              serial::LineHandler on_line, serial::BytesHandler on_bytes,
                                              QString* failure);
    ~ReceiverLink() override;

    // Stops the reader and lets go of the port; harmless twice.
    void close();
    void stop() override { close(); }

    // The rate a search found; nothing for a fixed rate or before.
    std::optional<qint32> rate_found() const { return rate_found_; }
    // Whole seconds since the last line; meaningful while silent.
    std::int64_t silent_s() const { return silent_s_; }
    // A line's values reached the window: the link is receiving again,
    // unless it is lost (lines of the old port still on their way).
    void line_shown();

    // Corrections for the receiver, written by the reader thread (see
    // serial::SerialLink::write).
    void write(const QByteArray& bytes) override { serial_.write(bytes); }
    bool writable() const override { return serial_.writable(); }
    std::uint64_t bytes_dropped() const override { return serial_.bytes_dropped(); }
    bool reader_running() const { return serial_.reader_running(); }

signals:
    // No rate worked; the reader has ended and the port is closed.
    void search_failed(baud::Failure failure);

private:
    ReceiverLink(serial::LineHandler on_line, serial::BytesHandler on_bytes);
    void check();
    void line_arrived(std::string_view line);
    // The state, and how long the link has been silent (state_changed when either changes).
    void set_state(source::State state, std::int64_t silent_s = 0);
    void search_ended(std::optional<qint32> rate, baud::Failure failure);

    serial::SerialLink serial_;
    QString port_name_;
    serial::Baud baud_;
    std::optional<qint32> rate_found_;
    std::int64_t silent_s_ = 0;
    QTimer timer_;
    // When the last line arrived, on the steady clock in milliseconds: set
    // on the reader thread, read by check().
    std::atomic<std::int64_t> last_line_ms_{0};
};
