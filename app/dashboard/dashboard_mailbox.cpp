/*
 * One slot under one mutex: post overwrites what is waiting and asks for a wake-up only when none
 * is pending; take clears that flag.
 */
#include "dashboard_mailbox.hpp"

#include <utility>

namespace dashboard {

bool Mailbox::post(Texts texts, std::uint64_t link) {
    const std::lock_guard lock(mutex_);
    texts_ = std::move(texts);
    link_ = link;
    return !std::exchange(wake_pending_, true);
}

std::optional<Texts> Mailbox::take(std::uint64_t current_link) {
    const std::lock_guard lock(mutex_);
    wake_pending_ = false;
    if (link_ != current_link) return std::nullopt;
    return texts_;
}

}  // namespace dashboard
