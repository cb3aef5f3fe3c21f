#pragma once
// The copier of a large table's cells: batches of rows handed from the CSV
// reader to a thread that puts them into their columns. Part of csv_table.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "csv_table.hpp"

namespace analysis {

// The cells of some rows, one column at a time.
struct Batch {
    std::vector<double> numbers;
    TextColumn texts;
};

// Copies the cells of a large table to their columns on a thread of its own,
// a batch of rows at a time. The first write to each page of a column's
// fresh memory costs a trip through the system (several microseconds each on
// some machines: a third of reading a large log); this thread takes those
// trips while the reader reads on.
class CellCopier {
public:
    static constexpr std::size_t batch_rows = 4096;

    explicit CellCopier(std::vector<Column>& columns)
        : columns_(columns), copying_(columns.size()), thread_([this] { run(); }) {}
    ~CellCopier() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
    }
    CellCopier(const CellCopier&) = delete;
    CellCopier& operator=(const CellCopier&) = delete;

    // Takes the cells of `batch` and gives back an emptied one, once the
    // batch before is in. Throws what copying a batch threw (out of memory).
    void hand_over(std::vector<Batch>& batch) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !full_; });
        if (failure_) std::rethrow_exception(failure_);
        copying_.swap(batch);
        full_ = true;
        lock.unlock();
        changed_.notify_all();
    }

    // Waits until every batch handed over is in its column.
    void drain() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !full_; });
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    void run();
    void copy();

    std::vector<Column>& columns_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Batch> copying_;  // the batch handed over, while full_
    bool full_ = false;
    bool stop_ = false;
    std::exception_ptr failure_;  // what copying threw
    std::jthread thread_;         // last: starts once the rest is there, joined first
};

}  // namespace analysis
