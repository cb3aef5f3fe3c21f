/*
 * Splits a recorded NMEA stream into epochs, runs of lines that share one receiver time. next
 * calls read_more until an epoch is queued in ready_ or the stream ends. read_more feeds the
 * assembler, whose complete lines reach take_line; that adds them to pending_, or first queues
 * pending_ when the time changes. offset_ counts the bytes consumed, and each epoch's end_offset
 * is taken from it. seek resets all of this state together, so nothing from the old position leaks
 * into the new one.
 */
#include "epoch_reader.hpp"

#include <algorithm>
#include <array>

#include "sentence.hpp"

namespace replay {

namespace {

constexpr std::size_t chunk_bytes = 64 * 1024;

// time_field counts from the address, which is field 0; type is the address without "$" and the
// two talker letters.
struct TimedKind {
    std::string_view type;
    std::size_t time_field;
};
// $GNRMC,151110.50,A,4846.4020374,N,00854.7258621,E,0.029,,200420,,,R,V*04
// $GNGLL,4552.65403,S,17030.00668,E,003956.00,A,A*6C (time in field 5)
constexpr std::array<TimedKind, 7> timed_kinds = {{
    {"GGA", 1},
    {"RMC", 1},
    {"GST", 1},
    {"ZDA", 1},
    {"GNS", 1},
    {"GBS", 1},
    {"GLL", 5},
}};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// hhmmss with an optional fraction, in whole nanoseconds so that "151110.5"
// and "151110.50" are one time.
std::optional<std::int64_t> time_of_day_ns(std::string_view field) {
    // The digits are checked first because the lambda below indexes the first six characters
    // unchecked.
    if (field.size() < 6 || !std::all_of(field.begin(), field.begin() + 6, is_digit)) return std::nullopt;
    const auto two = [&](std::size_t at) { return (field[at] - '0') * 10 + (field[at + 1] - '0'); };
    const int hours = two(0), minutes = two(2), seconds = two(4);
    if (hours > 23 || minutes > 59 || seconds > 60) return std::nullopt;  // 60: a leap second
    std::int64_t ns = (static_cast<std::int64_t>(hours) * 3600 + minutes * 60 + seconds) * 1'000'000'000;
    if (field.size() == 6) return ns;
    // Longer than six characters here, so substr(7) cannot throw. "151110." leaves no digits and
    // counts as a zero fraction.
    const std::string_view digits = field.substr(7);
    if (field[6] != '.' || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), is_digit)) {
        return std::nullopt;
    }
    std::int64_t part = 0;
    // Pads the fraction to nine digits: "5" becomes 500000000, so "151110.5" gives 54670500000000
    // ns.
    for (std::size_t i = 0; i < 9; ++i) part = part * 10 + (i < digits.size() ? digits[i] - '0' : 0);
    return ns + part;
}

}  // namespace

// Returns seconds since midnight, without a date. Text before the "$" is ignored.
std::optional<double> receiver_time(std::string_view line) {
    const std::size_t start = line.find('$');
    if (start == std::string_view::npos) return std::nullopt;
    const std::string_view sentence = line.substr(start);
    if (nmea::check_checksum(sentence) == nmea::Checksum::bad) return std::nullopt;
    const nmea::Fields fields(nmea::before_checksum(sentence));
    const std::string_view address = fields[0];
    if (address.size() != 6) return std::nullopt;  // "$GNGGA"; proprietary "$PUBX" has none
    for (const TimedKind& kind : timed_kinds) {
        if (address.substr(3) != kind.type) continue;
        const auto ns = time_of_day_ns(fields[kind.time_field]);
        if (!ns) return std::nullopt;
        // Equal nanosecond counts give identical doubles, so take_line can compare times exactly.
        return static_cast<double>(*ns) / 1e9;
    }
    return std::nullopt;
}

EpochReader::EpochReader(std::unique_ptr<std::istream> stream) : stream_(std::move(stream)) {
    stream_->seekg(0, std::ios::end);
    const auto end = stream_->tellg();
    // tellg gives -1 on failure; the size is then 0 and seek clamps any offset to the start.
    size_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    stream_->seekg(0);
}

std::optional<Epoch> EpochReader::next() {
    while (ready_.empty() && !done_) read_more();
    if (ready_.empty()) return std::nullopt;
    Epoch epoch = std::move(ready_.front());
    ready_.pop_front();
    return epoch;
}

void EpochReader::seek(std::uint64_t offset) {
    offset = std::min(offset, size_);
    // From the byte before: a line that starts right at the offset is kept.
    const std::uint64_t from = offset > 0 ? offset - 1 : 0;
    // Reading to the end leaves the fail bit set, and seekg would do nothing until it is cleared.
    stream_->clear();
    stream_->seekg(static_cast<std::streamoff>(from));
    offset_ = from;
    assembler_ = serial::LineAssembler{};
    pending_ = Epoch{};
    pending_.end_offset = from;
    ready_.clear();
    // For offset 100 reading starts at byte 99. If that is a line feed, only it is skipped and the
    // line at 100 survives; otherwise the rest of the cut line goes.
    skip_cut_line_ = offset > 0;
    done_ = false;
}

void EpochReader::read_more() {
    buffer_.resize(chunk_bytes);
    stream_->read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    const auto got = static_cast<std::size_t>(std::max<std::streamsize>(stream_->gcount(), 0));
    if (got == 0) {
        // Hands over a last line that has no line feed, before the final epoch is queued.
        assembler_.flush([this](std::string_view line) { take_line(line); });
        if (!pending_.lines.empty() || !pending_.bytes.empty()) ready_.push_back(std::move(pending_));
        pending_ = Epoch{};
        done_ = true;
        return;
    }
    std::string_view data(buffer_.data(), got);
    if (skip_cut_line_) {
        const std::size_t lf = data.find('\n');
        const std::size_t skipped = lf == std::string_view::npos ? data.size() : lf + 1;
        // Skipped bytes still count in offset_, but belong to no epoch. Without a line feed the
        // whole chunk goes and skipping continues in the next.
        offset_ += skipped;
        pending_.end_offset = offset_;
        data.remove_prefix(skipped);
        skip_cut_line_ = lf == std::string_view::npos;
    }
    // A piece at a time, each up to its line feed, so that an epoch's bytes
    // are those of its own lines: a piece whose line opens the next epoch
    // belongs to that one.
    while (!data.empty()) {
        const std::size_t lf = data.find('\n');
        const std::string_view piece = lf == std::string_view::npos ? data : data.substr(0, lf + 1);
        // Feed before appending: take_line may queue pending_ and start a new epoch, which must
        // then receive this piece's bytes. offset_ still marks the start of the piece at that
        // moment.
        assembler_.feed(piece, [this](std::string_view line) { take_line(line); });
        pending_.bytes.append(piece);
        offset_ += piece.size();
        pending_.end_offset = offset_;
        data.remove_prefix(piece.size());
        if (pending_.bytes.size() >= max_epoch_bytes) {
            // The time is carried over, so later lines of the same time continue in the second
            // part and a different time still ends it.
            const std::optional<double> time = pending_.time_s;
            ready_.push_back(std::move(pending_));
            pending_ = Epoch{};
            pending_.time_s = time;
            pending_.end_offset = offset_;
        }
    }
}

void EpochReader::take_line(std::string_view line) {
    const std::optional<double> time = receiver_time(line);
    // Only two known, different times split. A line without a time joins the current epoch, and a
    // first timed line gives its time to the untimed ones before it. Being a test for inequality,
    // it also splits when the time falls back at midnight.
    if (time && pending_.time_s && *pending_.time_s != *time) {
        ready_.push_back(std::move(pending_));
        // A moved-from optional still holds its value, so the old time would remain without this
        // reset.
        pending_ = Epoch{};
        pending_.end_offset = offset_;
    }
    if (time && !pending_.time_s) pending_.time_s = time;
    pending_.lines.emplace_back(line);
}

}  // namespace replay
