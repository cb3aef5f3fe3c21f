#include "receiver_link.hpp"

#include <QMetaObject>
#include <utility>

#include "steady_clock.hpp"

using nmea::steady_ms;

ReceiverLink::ReceiverLink(serial::LineHandler on_line, serial::BytesHandler on_bytes)
    : on_line_(std::move(on_line)),
      serial_([this](std::string_view line) { take_line(line); },
              // A read failure ends the reader on its thread; the state
              // changes on ours. Nothing is queued after close() returns,
              // and what is queued goes with this object.
              [this] {
                  QMetaObject::invokeMethod(
                      this, [this] { set_state(LinkState::lost); }, Qt::QueuedConnection);
              },
              std::move(on_bytes)) {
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
    link->health_.start(steady_ms());
    link->serial_.open_port = opener;
    link->serial_.answer_ms = answer_ms;
    if (const auto error = link->serial_.open(port_name, baud)) {
        *failure = *error;
        return nullptr;
    }
    link->port_name_ = port_name;
    link->baud_ = baud;
    if (!baud) link->state_ = LinkState::searching;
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

std::string ReceiverLink::last_gga() const {
    return health_.last_gga();
}

void ReceiverLink::take_line(std::string_view line) {
    const std::int64_t now_ms = steady_ms();
    last_line_ms_.store(now_ms, std::memory_order_relaxed);
    health_.observe(line, now_ms);
    on_line_(line);
}

void ReceiverLink::line_shown() {
    if (state_ != LinkState::lost) set_state(LinkState::receiving);
}

void ReceiverLink::set_state(LinkState state, std::int64_t silent_s) {
    if (state == state_ && silent_s == silent_s_) return;
    state_ = state;
    silent_s_ = silent_s;
    emit state_changed();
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
    set_state(LinkState::receiving);
}

void ReceiverLink::check() {
    const std::int64_t now_ms = steady_ms();
    const std::optional<double> cn0 = mean_cn0_used_ ? mean_cn0_used_() : std::nullopt;
    emit health_changed(QString::fromStdString(health_.describe(now_ms, cn0)));

    if (state_ == LinkState::lost) {
        // The same name again; a running recording simply goes on with the
        // lines that come.
        if (serial_.reader_running()) return;  // still letting go of the old port
        last_line_ms_ = steady_ms();
        if (serial_.open(port_name_, baud_)) return;  // not back yet
        set_state(baud_ ? LinkState::reopened : LinkState::searching);
        return;
    }
    if (state_ == LinkState::searching) return;  // silence is the search's to judge
    const std::int64_t silent_s = (steady_ms() - last_line_ms_) / 1000;
    if (silent_s >= silent_after_s) set_state(LinkState::silent, silent_s);
}
