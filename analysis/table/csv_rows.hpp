#pragma once
// CSV text as rows of fields (RFC 4180), and a stream cut into pieces of
// whole rows, so that a file is read a few megabytes at a time. Plain C++.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace analysis {

// Bytes read from a file at a time. A log of a million rows is about 100 MB;
// reading it in pieces keeps only the table resident, never the whole file.
constexpr std::size_t piece_size = std::size_t{4} << 20;

constexpr bool is_line_end(char c) {
    return c == '\n' || c == '\r';
}

// Line ends in `text`: LF, CR LF and a lone CR each end one line, as the
// row reader reads them.
inline std::size_t count_line_ends(std::string_view text) {
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lines;
    }
    return lines;
}

// Splits CSV text into rows of fields, RFC 4180 style. A field that starts
// with a double quote runs to the next lone double quote, taking commas and
// line breaks with it; a doubled quote inside stands for one. Anything after
// the closing quote up to the next comma is kept, as Python's csv module does.
class RowReader {
public:
    enum class Status { row, end, unclosed_quote };

    RowReader(std::string_view bytes, std::size_t first_line)
        : p_(bytes.data()), end_(bytes.data() + bytes.size()), line_(first_line) {}

    // Calls field(index, text) for each field of the next non-blank line. The
    // text is valid only during the call.
    template <class Field>
    Status next(Field&& field) {
        return next(field, [](std::size_t, const char*, const char*) -> const char* { return nullptr; });
    }
    // The same, but an unquoted field is first offered to
    // take(index, begin, end), which reads it where it lies, from `begin`
    // on, and gives back where it ended (a delimiter, or `end`); or null for
    // field(index, text) to be given it as usual.
    template <class Field, class Take>
    Status next(Field&& field, Take&& take) {
        while (p_ < end_ && is_line_end(*p_)) end_line();
        if (p_ == end_) return Status::end;
        row_line_ = line_;
        for (std::size_t index = 0;; ++index) {
            if (p_ < end_ && *p_ == '"') {
                if (!read_quoted()) return Status::unclosed_quote;
                field(index, std::string_view(quoted_));
            } else if (const char* taken = take(index, p_, end_)) {
                p_ = taken;
            } else {
                const char* begin = p_;
                skip_to_delimiter();
                field(index, std::string_view(begin, static_cast<std::size_t>(p_ - begin)));
            }
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            if (p_ < end_) end_line();
            return Status::row;
        }
    }

    // The line on which the last row began, counting from 1.
    std::size_t row_line() const { return row_line_; }
    // The line at the reader's position.
    std::size_t line() const { return line_; }

private:
    void skip_to_delimiter() {
        while (p_ < end_ && *p_ != ',' && !is_line_end(*p_)) ++p_;
    }

    void end_line() {
        if (*p_++ == '\r' && p_ < end_ && *p_ == '\n') ++p_;
        ++line_;
    }

    bool read_quoted() {
        quoted_.clear();
        ++p_;
        for (;;) {
            const auto* quote = static_cast<const char*>(std::memchr(p_, '"', static_cast<std::size_t>(end_ - p_)));
            if (quote == nullptr) return false;
            line_ += count_line_ends(std::string_view(p_, static_cast<std::size_t>(quote - p_)));
            quoted_.append(p_, quote);
            p_ = quote + 1;
            if (p_ < end_ && *p_ == '"') {
                quoted_.push_back('"');
                ++p_;
                continue;
            }
            const char* rest = p_;
            skip_to_delimiter();
            quoted_.append(rest, p_);
            return true;
        }
    }

    const char* p_;
    const char* end_;
    std::size_t line_;
    std::size_t row_line_ = 0;
    std::string quoted_;
};

// Length of the longest prefix of `bytes` (which starts at a row) made of
// whole lines, by the rules of RowReader. A CR at the very end is not yet a
// whole line end: its LF may be in the next piece.
std::size_t whole_lines(std::string_view bytes);

// Feeds consume(piece) with the stream in pieces of whole lines (the last
// may lack its line end) until the end, or `limit` bytes, or until consume
// returns false. Returns the system's error number when reading failed, or
// nothing; `bytes_read` counts what was read.
template <class Consume>
std::optional<int> read_pieces(std::istream& in, Consume&& consume, std::uint64_t& bytes_read,
                               std::uint64_t limit = UINT64_MAX) {
    const std::uint64_t start = bytes_read;
    std::size_t capacity = piece_size;
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t filled = 0;
    for (;;) {
        if (filled == capacity) {  // a row longer than a piece
            auto larger = std::make_unique_for_overwrite<char[]>(capacity * 2);
            std::memcpy(larger.get(), buffer.get(), filled);
            buffer = std::move(larger);
            capacity *= 2;
        }
        errno = 0;
        const std::uint64_t left = limit - (bytes_read - start);
        in.read(buffer.get() + filled, static_cast<std::streamsize>(std::min<std::uint64_t>(capacity - filled, left)));
        // A stream that fails short of its end (an error, a seek that did
        // not take) reads nothing ever again: stop instead of waiting for it.
        if (in.bad() || (in.fail() && !in.eof())) {
            return errno != 0 ? errno : EIO;
        }
        filled += static_cast<std::size_t>(in.gcount());
        bytes_read += static_cast<std::uint64_t>(in.gcount());
        const bool at_end = in.eof() || bytes_read - start == limit;
        const std::string_view bytes(buffer.get(), filled);
        const std::size_t cut = at_end ? filled : whole_lines(bytes);
        if (cut > 0 && !consume(bytes.substr(0, cut))) return std::nullopt;
        if (at_end) return std::nullopt;
        std::memmove(buffer.get(), buffer.get() + cut, filled - cut);
        filled -= cut;
    }
}

}  // namespace analysis
