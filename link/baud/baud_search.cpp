#include "baud_search.hpp"

#include <algorithm>

#include "sentence.hpp"

namespace baud {
namespace {

// Sentences are far shorter; a "line" this long is noise without line feeds.
constexpr std::size_t max_line_bytes = 512;

bool is_text(unsigned char c) {
    return (c >= 0x20 && c < 0x7f) || c == '\r' || c == '\n';
}

}  // namespace

bool is_good_sentence(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    const std::size_t start = line.find_last_of("$!");
    if (start == std::string_view::npos) return false;
    const std::string_view sentence = line.substr(start);
    // "$GPGGA*hh" at the least: an address of a talker and a kind.
    if (sentence.find('*') < 6) return false;
    return nmea::check_checksum(sentence) == nmea::Checksum::good;
}

Search::Search(std::int64_t now_ms, Timing timing) : timing_(timing), since_ms_(now_ms) {
    deadline_ms_ = now_ms + timing_.listen_ms;
}

Outcome Search::feed(std::string_view bytes, std::int64_t now_ms) {
    if (done_ != Outcome::listening) return done_;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        ++bytes_;
        if (!is_text(byte)) ++noise_bytes_;
        if (heard_.size() < heard_cap) heard_.push_back(c);
        if (c == '\n') {
            judge_line();
        } else if (line_.size() < max_line_bytes) {
            line_.push_back(c);
        } else {
            judge_line();
        }
    }
    if (!bytes.empty()) heard_any_ = true;
    return decide(now_ms);
}

Outcome Search::tick(std::int64_t now_ms) {
    if (done_ != Outcome::listening) return done_;
    return decide(now_ms);
}

void Search::judge_line() {
    if (is_good_sentence(line_)) {
        ++good_;
    } else if (!first_line_) {
        ++failed_lines_;
    }
    first_line_ = false;
    line_.clear();
}

Outcome Search::decide(std::int64_t now_ms) {
    if (good_ >= good_needed) {
        done_ = Outcome::found;
        return done_;
    }
    if (good_ == 0 && bytes_ >= timing_.enough_bytes) return move_on(now_ms);
    // A first good sentence: wait for the second as long again.
    if (good_ == 1 && deadline_ms_ < since_ms_ + timing_.linger_ms) {
        deadline_ms_ = std::max(since_ms_ + timing_.linger_ms, now_ms + timing_.linger_ms);
    }
    if (now_ms < deadline_ms_) return Outcome::listening;
    const bool may_be_nmea = good_ == 1 || (bytes_ > 0 && noise_bytes_ == 0 && failed_lines_ == 0);
    // Silence before anything was heard may be the gap before a 1 Hz
    // receiver's first burst: the first rate waits for it as long.
    const bool between_bursts = bytes_ == 0 && (heard_any_ || at_ == 0);
    if ((may_be_nmea || between_bursts) && now_ms < since_ms_ + timing_.linger_ms) {
        deadline_ms_ = since_ms_ + timing_.linger_ms;
        return Outcome::listening;
    }
    return move_on(now_ms);
}

Outcome Search::move_on(std::int64_t now_ms) {
    if (at_ + 1 >= search_order.size()) {
        done_ = Outcome::gave_up;
        failure_ = heard_any_ ? Failure::no_nmea : Failure::silent;
        return done_;
    }
    ++at_;
    since_ms_ = now_ms;
    deadline_ms_ = now_ms + timing_.listen_ms;
    bytes_ = noise_bytes_ = 0;
    good_ = failed_lines_ = 0;
    first_line_ = true;
    line_.clear();
    heard_.clear();
    return Outcome::next_rate;
}

}  // namespace baud
