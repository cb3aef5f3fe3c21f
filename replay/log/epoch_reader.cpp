/*
 * Cuts a seekable NMEA stream into epochs on demand. next() calls read_more() until ready_ holds
 * an epoch or the stream ends; read_more() feeds the bytes to the assembler, whose callback
 * take_line() closes pending_ when receiver_time() gives a different time. seek() resets all of
 * this state, so reading can go on even after the end.
 */
#include "epoch_reader.hpp"

#include <algorithm>

#include "sentence.hpp"
#include "sentence_kinds.hpp"

namespace replay {

namespace {

constexpr std::size_t chunk_bytes = 64 * 1024;

}  // namespace

std::optional<double> receiver_time(std::string_view line) {
    const std::size_t start = line.find('$');
    if (start == std::string_view::npos) return std::nullopt;
    const std::string_view sentence = line.substr(start);
    if (nmea::check_checksum(sentence) == nmea::Checksum::bad) return std::nullopt;
    const nmea::Fields fields(nmea::before_checksum(sentence));
    const std::string_view address = fields[0];
    if (address.size() != 6) return std::nullopt;  // "$GNGGA"; proprietary "$PUBX" has none
    // Skips the "$" and the two-letter talker: "$GNGGA" is looked up as "GGA".
    const nmea::SentenceKind* kind = nmea::kind_of(address.substr(3));
    if (kind == nullptr || !kind->carries_time()) return std::nullopt;
    const auto time = nmea::read_time_of_day(fields[kind->time_field]);
    if (!time) return std::nullopt;
    return static_cast<double>(time->ns) / 1e9;
}

EpochReader::EpochReader(std::unique_ptr<std::istream> stream) : stream_(std::move(stream)) {
    stream_->seekg(0, std::ios::end);
    const auto end = stream_->tellg();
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
    // A read that hit the end leaves failbit set, and seekg() would fail until it is cleared.
    stream_->clear();
    stream_->seekg(static_cast<std::streamoff>(from));
    offset_ = from;
    assembler_ = serial::LineAssembler{};
    pending_ = Epoch{};
    pending_.end_offset = from;
    ready_.clear();
    skip_cut_line_ = offset > 0;
    done_ = false;
}

void EpochReader::read_more() {
    buffer_.resize(chunk_bytes);
    stream_->read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    const auto got = static_cast<std::size_t>(std::max<std::streamsize>(stream_->gcount(), 0));
    // A short last chunk still has bytes, so the end shows only on the following call, which
    // flushes the unfinished line and the last epoch.
    if (got == 0) {
        assembler_.flush([this](std::string_view line) { take_line(line); });
        if (!pending_.lines.empty() || !pending_.bytes.empty()) ready_.push_back(std::move(pending_));
        pending_ = Epoch{};
        done_ = true;
        return;
    }
    std::string_view data(buffer_.data(), got);
    if (skip_cut_line_) {
        const std::size_t lf = data.find('\n');
        // After seek(100) reading starts at 99: if that byte is the line feed, one byte is skipped
        // and offset_ becomes 100. Without a line feed the whole chunk is dropped and the skip
        // goes on in the next.
        const std::size_t skipped = lf == std::string_view::npos ? data.size() : lf + 1;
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
        // take_line() runs before the piece is appended and offset_ moves, so an epoch it closes
        // ends just before this piece.
        assembler_.feed(piece, [this](std::string_view line) { take_line(line); });
        pending_.bytes.append(piece);
        offset_ += piece.size();
        pending_.end_offset = offset_;
        data.remove_prefix(piece.size());
        if (pending_.bytes.size() >= max_epoch_bytes) {
            const std::optional<double> time = pending_.time_s;
            ready_.push_back(std::move(pending_));
            pending_ = Epoch{};
            // Without the time, the next epoch's first timed line would join this remainder
            // instead of closing it.
            pending_.time_s = time;
            pending_.end_offset = offset_;
        }
    }
}

void EpochReader::take_line(std::string_view line) {
    const std::optional<double> time = receiver_time(line);
    // Untimed lines and equal times stay in the epoch: after 151110.50 (54670.5 s), only another
    // time closes it.
    if (time && pending_.time_s && *pending_.time_s != *time) {
        ready_.push_back(std::move(pending_));
        pending_ = Epoch{};
        pending_.end_offset = offset_;
    }
    if (time && !pending_.time_s) pending_.time_s = time;
    pending_.lines.emplace_back(line);
}

}  // namespace replay
