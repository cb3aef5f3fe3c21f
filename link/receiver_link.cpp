#include "receiver_link.hpp"

#include <QMetaObject>
#include <utility>

#include "steady_clock.hpp"

using nmea::steady_ms;

ReceiverLink::ReceiverLink(serial::LineHandler on_line, serial::BytesHandler on_bytes)
    : LineSource(std::move(on_line), std::move(on_bytes)),
      serial_([this](std::string_view line) { line_arrived(line); },
              // A read failure ends the reader on its thread; the state
              // changes on ours. Nothing is queued after close() returns,
              // and what is queued goes with this object.
              [this] {
                  QMetaObject::invokeMethod(
                      this, [this] { set_state(source::State::lost); }, Qt::QueuedConnection);
              },
              [this](std::string_view bytes) { take_bytes(bytes); }) {
    // The outcome of a search, likewise.
    serial_.on_rate = [this](std::optional<qint32> rate, baud::Failure failure) {
        QMetaObject::invokeMethod(
            this, [this, rate, failure] { search_ended(rate, failure); }, Qt::QueuedConnection);
    };
    connect(&timer_, &QTimer::timeout, this, &ReceiverLink::check);
}

std::unique_ptr<ReceiverLink> ReceiverLink::open(const QString& port_name, serial::Baud baud,
                                                 const serial::PortOpener& opener, int check_ms, int answer_ms,
                                                 serial::LineHandler on_line, serial::BytesHandler on_bytes,
                                                 QString* failure) {
    std::unique_ptr<ReceiverLink> link(new ReceiverLink(std::move(on_line), std::move(on_bytes)));
    link->last_line_ms_ = steady_ms();
    link->start_health(steady_ms());
    link->serial_.open_port = opener;
    link->serial_.answer_ms = answer_ms;
    if (const auto error = link->serial_.open(port_name, baud)) {
        *failure = *error;
        return nullptr;
    }
    link->port_name_ = port_name;
    link->baud_ = baud;
    if (!baud) link->set_state(source::State::searching);
    link->timer_.start(check_ms);
    return link;
}

ReceiverLink::~ReceiverLink() {
    close();
}

void ReceiverLink::close() {
    timer_.stop();
    serial_.close();
}

void ReceiverLink::line_arrived(std::string_view line) {
    const std::int64_t now_ms = steady_ms();
    last_line_ms_.store(now_ms, std::memory_order_relaxed);
    take_line(line, now_ms);
}

void ReceiverLink::line_shown() {
    if (state() != source::State::lost) set_state(source::State::receiving);
}

void ReceiverLink::set_state(source::State state, std::int64_t silent_s) {
    if (state == this->state() && silent_s == silent_s_) return;
    silent_s_ = silent_s;
    if (state == this->state()) {
        emit state_changed();
    } else {
        LineSource::set_state(state);
    }
}

void ReceiverLink::search_ended(std::optional<qint32> rate, baud::Failure failure) {
    if (!rate) {
        emit search_failed(failure);
        return;
    }
    // Opened again after a loss, it is this rate.
    baud_ = rate;
    rate_found_ = rate;
    last_line_ms_ = steady_ms();
    set_state(source::State::receiving);
}

void ReceiverLink::check() {
    tell_health(steady_ms());

    if (state() == source::State::lost) {
        // The same name again; a running recording simply goes on with the
        // lines that come.
        if (serial_.reader_running()) return;  // still letting go of the old port
        last_line_ms_ = steady_ms();
        if (serial_.open(port_name_, baud_)) return;  // not back yet
        set_state(baud_ ? source::State::reopened : source::State::searching);
        return;
    }
    if (state() == source::State::searching) return;  // silence is the search's to judge
    const std::int64_t silent_s = (steady_ms() - last_line_ms_) / 1000;
    if (silent_s >= silent_after_s) set_state(source::State::silent, silent_s);
}
