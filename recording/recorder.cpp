/*
 * Samples the fix record into a list of rows while a recording runs. start empties the list and
 * sets the switch, check_recording decides for each line whether a row is due, and make_row builds
 * it. stop only clears the switch, so the rows stay readable.
 */
#include "recorder.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace recording {

double Recorder::system_clock() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

Recorder::Recorder(Clock clock) : clock_(std::move(clock)) {}

void Recorder::start(std::int64_t interval_s) {
    const std::lock_guard lock(mutex_);
    interval_ = interval_s;
    recorded_data_ = RecordList{};
    is_recording_ = true;
}

void Recorder::stop() {
    const std::lock_guard lock(mutex_);
    is_recording_ = false;
}

bool Recorder::is_recording() const {
    return is_recording_;
}

void Recorder::check_recording(const nmea::FixRecord& fix) {
    if (!is_recording_) return;
    // Read before locking, so the supplied clock never runs while the mutex is held.
    const double now = clock_();
    const std::lock_guard lock(mutex_);
    if (!is_recording_) return;  // stopped while we read the clock
    // Compared as reals: an interval of 0 or below takes every line, and one
    // beyond any clock never fires.
    if (now - last_record_time_ >= static_cast<double>(interval_)) {
        // The next interval counts from this row, not from a fixed schedule: with an interval of
        // 1, a row at 101.2 makes the next one due at 102.2.
        last_record_time_ = now;
        record_current_data(fix, now);
    }
}

// Call with mutex_ held.
void Recorder::record_current_data(const nmea::FixRecord& fix, double now) {
    recorded_data_.push_back(make_row(fix, columns_of(choices()), now));
}

std::size_t format_local_time(double now, const char* pattern, char* out, std::size_t size) {
    // floor, since a plain cast would round times before the epoch up: -0.5 belongs to second -1.
    const auto seconds = static_cast<std::time_t>(std::floor(now));
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    return std::strftime(out, size, pattern, &local);
}

Row Recorder::make_row(const nmea::FixRecord& fix, ColumnMask columns, double now) {
    Row row;
    row.columns = columns;
    std::array<char, 32> text{};
    const std::size_t length = format_local_time(now, "%Y-%m-%d %H:%M:%S", text.data(), text.size());
    // Copies no terminator; if formatting returns 0, the time stays zero bytes.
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
