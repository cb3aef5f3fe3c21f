#include "recorder.hpp"

#include <algorithm>
#include <chrono>

namespace recording {

double Recorder::system_clock() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

Recorder::Recorder(Clock clock) : clock_(std::move(clock)) {}

void Recorder::start(std::int64_t interval_s, RowSink sink) {
    RecordList previous;  // up to millions of rows: freed after the lock is let go
    {
        const std::lock_guard lock(mutex_);
        interval_ = static_cast<double>(interval_s);
        next_due_ = last_record_time_ + interval_;
        heard_line_ = false;
        previous.swap(recorded_data_);
        sink.swap(sink_);
        is_recording_ = true;
    }
}

void Recorder::stop() {
    RowSink sink;  // let go of (the journal's) sink outside the lock
    {
        const std::lock_guard lock(mutex_);
        is_recording_ = false;
        sink.swap(sink_);
    }
}

bool Recorder::is_recording() const {
    return is_recording_;
}

void Recorder::check_recording(const nmea::FixRecord& fix) {
    if (!is_recording_) return;
    const double now = clock_();
    const std::lock_guard lock(mutex_);
    if (!is_recording_) return;  // stopped while we read the clock
    if (interval_ <= 0.0) {      // every line
        last_record_time_ = now;
        record_current_data(fix, now);
        return;
    }
    // Two kinds of stream reach the recorder. A receiver sending one burst
    // of sentences per epoch: the row goes with the burst's first line, and
    // the schedule follows the bursts, since the receiver's clock runs a
    // little fast or slow against ours (tens of ppm, a reopened link moves
    // the phase at once) and a fixed schedule would drift away from the
    // bursts and skip one now and then. A steady stream (5 Hz and faster):
    // rows keep to a fixed schedule, so that there is one per interval
    // however long the recording runs. Either way a line may be early for its
    // row by the allowance, but never two rows closer than the interval less
    // it, so one burst never gives two rows.
    const double early = std::min(early_allowance_s, interval_ / 2);
    const bool clock_went_back = now < last_record_time_ || (heard_line_ && now < last_line_time_);
    const bool starts_burst = !heard_line_ || clock_went_back || now - last_line_time_ >= burst_gap_s;
    heard_line_ = true;
    last_line_time_ = now;
    if (clock_went_back) next_due_ = now;  // the computer's clock was set back: start afresh
    if (now < next_due_ - early) return;
    if (now - last_record_time_ < interval_ - early && !clock_went_back) return;
    if (starts_burst || now >= next_due_ + interval_ - early) {
        next_due_ = now + interval_;  // follow the bursts, or start again after a silence
    } else {
        next_due_ += interval_;
    }
    last_record_time_ = now;
    record_current_data(fix, now);
}

void Recorder::record_current_data(const nmea::FixRecord& fix, double now) {
    recorded_data_.push_back(make_row(fix, columns_of(choices()), now));
    if (sink_) sink_(recorded_data_.back());
}

Row Recorder::make_row(const nmea::FixRecord& fix, ColumnMask columns, double now) {
    Row row;
    row.columns = columns;
    std::array<char, 32> text{};
    const std::size_t length = log_format::format_local_time(now, log_format::clock_pattern, text.data(), text.size());
    std::copy_n(text.data(), std::min(length, row.time.size()), row.time.data());
    row.altitude = fix.alt;
    row.latitude = fix.lat;
    row.longitude = fix.lon;
    row.speed = fix.speed;
    row.lat_error = fix.lat_err;
    row.lon_error = fix.lon_err;
    row.alt_error = fix.alt_err;
    if (row.has(Column::rtk_status)) row.rtk_status = fix.rtk;
    return row;
}

}  // namespace recording
