#pragma once
// Hands the dashboard texts from the reader thread to the window. Only the
// newest texts matter, so a burst of lines costs the window one update, once
// it gets to it; texts of an earlier link (still waiting when the user
// reconnected) are dropped.

#include <cstdint>
#include <mutex>
#include <optional>

#include "dashboard.hpp"

namespace dashboard {

class Mailbox {
public:
    // Reader thread: leaves the newest texts of the given link. True when the
    // window must be woken for them; false while a wake-up is still pending.
    bool post(Texts texts, std::uint64_t link);

    // Window thread, once woken: the newest texts if they belong to
    // `current_link`. Either way the next post wakes the window again.
    std::optional<Texts> take(std::uint64_t current_link);

private:
    std::mutex mutex_;
    Texts texts_;
    std::uint64_t link_ = 0;
    bool wake_pending_ = false;
};

}  // namespace dashboard
