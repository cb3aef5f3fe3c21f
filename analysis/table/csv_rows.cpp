/*
 * Finds where a piece of CSV can be cut without splitting a row. With no quote before the last LF
 * that LF is the cut; otherwise a small state machine walks the bytes and moves the cut at each
 * line end outside quotes. A result of 0 means no whole line yet.
 */
#include "csv_rows.hpp"

namespace analysis {

std::size_t whole_lines(std::string_view bytes) {
    // Most logs hold no quote at all: then the last LF ends the prefix.
    const std::size_t last_lf = bytes.rfind('\n');
    if (last_lf != std::string_view::npos && bytes.substr(0, last_lf).find('"') == std::string_view::npos) {
        return last_lf + 1;
    }
    enum class State { field_start, bare, quoted, quote_in_quoted } state = State::field_start;
    std::size_t whole = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        switch (state) {
            case State::quoted:
                if (c == '"') state = State::quote_in_quoted;
                continue;
            case State::quote_in_quoted:
                if (c == '"') {
                    state = State::quoted;
                    continue;
                }
                break;
            case State::field_start:
                if (c == '"') {
                    state = State::quoted;
                    continue;
                }
                break;
            // A quote inside an unquoted field is plain text: in a"b it opens nothing.
            case State::bare:
                break;
        }
        if (c == ',') {
            state = State::field_start;
        } else if (is_line_end(c)) {
            // With "a,b" and a final CR the cut stays before this row, so a following LF is not
            // taken for another line end.
            if (c == '\r' && i + 1 == bytes.size()) break;
            if (c == '\r' && bytes[i + 1] == '\n') ++i;
            whole = i + 1;
            state = State::field_start;
        } else {
            state = State::bare;
        }
    }
    return whole;
}

}  // namespace analysis
