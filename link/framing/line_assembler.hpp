#pragma once
// Framing of a serial byte stream into received lines, kept apart from both
// the port and the decoder so that it can be tested and fuzzed alone.

#include <cstddef>
#include <string>
#include <string_view>

namespace serial {

// Drops bytes that are not valid UTF-8 (each maximal invalid run, as a
// decoder that ignores errors does) and trims white space from both ends.
// Works in place; the view points into `raw`.
std::string_view clean_line(std::string& raw);

// Bytes in, lines out. A line is everything up to and including a line feed,
// or what has arrived when the stream falls silent (the caller calls
// flush()). A stream without line feeds (wrong baud rate, a binary protocol)
// is cut every max_line_bytes so memory stays bounded; the cut piece goes on
// like any other line and the decoder ignores what it cannot use. Real RTK
// receivers send GGA longer than NMEA's nominal 82 characters, so the bound
// is far above any sentence.
class LineAssembler {
public:
    static constexpr std::size_t max_line_bytes = 4096;

    // Calls on_line(std::string_view) for every completed line that is not
    // empty after cleaning, in arrival order.
    template <class OnLine>
    void feed(std::string_view bytes, OnLine&& on_line) {
        while (!bytes.empty()) {
            const std::size_t room = max_line_bytes - pending_.size();
            const std::size_t lf = bytes.substr(0, room).find('\n');
            if (lf != std::string_view::npos) {
                pending_.append(bytes.substr(0, lf + 1));
                bytes.remove_prefix(lf + 1);
            } else {
                const std::size_t take = std::min(room, bytes.size());
                pending_.append(bytes.substr(0, take));
                bytes.remove_prefix(take);
                if (pending_.size() < max_line_bytes) break;
            }
            hand_on(on_line);
        }
    }

    // The stream fell silent: what has arrived so far is a line.
    template <class OnLine>
    void flush(OnLine&& on_line) {
        if (!pending_.empty()) hand_on(on_line);
    }

    bool has_partial_line() const { return !pending_.empty(); }

private:
    template <class OnLine>
    void hand_on(OnLine& on_line) {
        const std::string_view line = clean_line(pending_);
        if (!line.empty()) on_line(line);
        pending_.clear();  // keeps its capacity: no allocation per line
    }

    std::string pending_;
};

}  // namespace serial
