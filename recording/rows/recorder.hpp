#pragma once
// The recorder: samples the fix record into rows while a recording runs, at
// most one row per interval, taken when a line arrives.
//
// start/stop/cancel and the choices come from the GUI thread;
// check_recording runs on the reader thread after each line. The row list
// and the recording switch share one lock; the choices are an atomic mirror
// of the check boxes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "fix.hpp"
#include "record.hpp"

namespace recording {

class Recorder {
public:
    // Wall clock in seconds since the epoch, with fractions.
    using Clock = std::function<double()>;
    static double system_clock();

    explicit Recorder(Clock clock = system_clock);

    // Called with each row as it is taken, on the thread that took it.
    using RowSink = std::function<void(const Row&)>;

    // A new, empty list replaces the old one. The time of the last row is
    // kept, so a new recording's first row still waits out the interval.
    // Each row taken also goes to `sink` (the journal), if there is one.
    void start(std::int64_t interval_s, RowSink sink = {});

    // How early a line may come for its due row: receivers' once-a-second
    // bursts jitter by tens of milliseconds either way. At most half the
    // interval. No two rows are ever closer than the interval less this.
    static constexpr double early_allowance_s = 0.2;
    // A line after at least this much quiet starts a burst (an epoch's
    // sentences). Between a 1 Hz receiver's bursts the line is quiet for most
    // of the second; a steady stream of 5 Hz or more is never this quiet.
    static constexpr double burst_gap_s = 0.25;
    // Ends the recording; the rows stay until the next start.
    void stop();
    bool is_recording() const;

    void set_choices(ChoiceMask ticked) { choices_.store(ticked, std::memory_order_relaxed); }
    ChoiceMask choices() const { return choices_.load(std::memory_order_relaxed); }

    // Reader thread: takes a row if recording and the interval has passed.
    void check_recording(const nmea::FixRecord& fix);

    // Runs f(const RecordList&) under the lock and returns its result by
    // value, so no reference into the list outlives the lock. Cheap for the
    // reader thread when no recording runs (it does not take the lock then),
    // so a long save after stop() never stalls the live view.
    template <class F>
    auto with_rows(F&& f) const {
        const std::lock_guard lock(mutex_);
        return f(static_cast<const RecordList&>(recorded_data_));
    }
    std::size_t row_count() const {
        return with_rows([](const RecordList& rows) { return rows.size(); });
    }

    // A row of the fix record with the given columns, stamped with local time.
    static Row make_row(const nmea::FixRecord& fix, ColumnMask columns, double now);

private:
    void record_current_data(const nmea::FixRecord& fix, double now);

    Clock clock_;
    std::atomic<ChoiceMask> choices_{all_choices};

    // Read without the lock on every line; changed only under it.
    std::atomic<bool> is_recording_{false};
    mutable std::mutex mutex_;  // guards the list and the sampling state below
    double interval_ = 0.0;
    double last_record_time_ = 0.0;  // when the last row was taken, 0 before any
    double next_due_ = 0.0;          // when the next row is due
    double last_line_time_ = 0.0;    // when the last line came, while recording
    bool heard_line_ = false;        // a line has come since start
    RecordList recorded_data_;
    RowSink sink_;
};

}  // namespace recording
