/*
 * Worker side of a one-slot exchange: it sleeps until a batch is in the slot, appends the cells to
 * their columns without holding the lock, then empties the slot and wakes whoever waits.
 */
#include "cell_copier.hpp"

namespace analysis {

void CellCopier::run() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return full_ || stop_; });
            // Leaves only with the slot empty, so a batch handed over before stop_ is still
            // copied.
            if (!full_) return;
        }
        std::exception_ptr failure;
        try {
            copy();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            full_ = false;
            if (failure) failure_ = failure;
        }
        changed_.notify_all();
    }
}

void CellCopier::copy() {
    for (std::size_t index = 0; index < columns_.size(); ++index) {
        Batch& cells = copying_[index];
        Column& column = columns_[index];
        if (!cells.numbers.empty()) {
            column.numbers.append(cells.numbers);
            cells.numbers.clear();
        }
        if (cells.texts.size() > 0) {
            column.texts.append(cells.texts);
            cells.texts.clear();
        }
    }
}

}  // namespace analysis
