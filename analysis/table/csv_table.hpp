#pragma once
// Reading a CSV log back as a table of typed columns. Plain C++, no Qt.
//
// The log writer produces UTF-8 with a byte-order mark, CR LF line ends and
// RFC 4180 quoting; reals as shortest round-trip text, including "nan", "inf"
// and "-inf"; an empty field where a row lacks a column. Other CSV files are
// read by the same rules, with LF (or a lone CR) also ending a line.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clock_column.hpp"
#include "number_column.hpp"

namespace analysis {

// The cells of a text column packed into one buffer: a million clock times
// cost 19 MB here instead of the 64 MB of a million std::string. While every
// cell has one width (a recorder's clock always has), a cell's place follows
// from its row and nothing else is kept; from the first cell of another
// width on, each cell's end is kept as well.
class TextColumn {
public:
    std::size_t size() const { return rows_; }
    std::string_view operator[](std::size_t row) const {
        if (!varied_) return std::string_view(chars_).substr(row * width_, width_);
        const std::size_t begin = row == 0 ? 0 : ends_[row - 1];
        return std::string_view(chars_).substr(begin, ends_[row] - begin);
    }
    void push_back(std::string_view text) {
        if (rows_ == 0) width_ = text.size();
        if (text.size() != width_ && !varied_) keep_ends();
        chars_.append(text);
        if (varied_) ends_.push_back(chars_.size());
        ++rows_;
    }
    void reserve(std::size_t rows, std::size_t chars);
    void append(const TextColumn& other);
    void clear() {
        chars_.clear();
        ends_.clear();
        rows_ = 0;
        varied_ = false;
    }

private:
    // From one width to each cell's end.
    void keep_ends();

    std::string chars_;
    std::vector<std::size_t> ends_;  // kept once the widths have varied
    std::size_t rows_ = 0;
    std::size_t width_ = 0;  // of every cell, until they vary
    bool varied_ = false;
    std::size_t reserved_rows_ = 0;
};

// A clock column is filled where the clock is read as instants (a raw log);
// a CSV's clock is a text column, read as a clock where it is charted.
enum class ColumnKind { number, text, clock };

// A column is a number column when every non-empty cell is a number.
struct Column {
    std::string name;
    ColumnKind kind = ColumnKind::number;
    NumberColumn numbers;  // number columns: one per row, NaN where the cell is empty
    TextColumn texts;      // text columns: one per row, empty where the cell is empty
    ClockColumn clocks{};  // clock columns: one reading per row
};

struct Table {
    std::vector<Column> columns;  // in file order
    std::size_t rows = 0;

    std::vector<std::string> names() const;
    // The first column of that name.
    std::optional<std::size_t> find(std::string_view name) const;
};

// Why bytes are not a table, as data; the window words it. Lines count from 1.
struct ReadError {
    enum class Kind {
        empty_file,
        no_header,           // nothing but blank lines
        not_utf8,            // `byte` on `line` starts no UTF-8 character
        unclosed_quote,      // the quoted field begun on `line` runs to the end of the file
        too_many_fields,     // `line` has `count` fields, the header `limit` names
        too_wide,            // the header names `count` columns, more than `limit`
        too_many_cells,      // at `line` the table of `count` columns would pass `limit` cells
        changed_while_read,  // the file is not what the first pass read
        cannot_seek_back,    // the stream cannot go back for the second pass
        read_failed,         // the system's reason in `detail`
        cannot_open,         // the system's reason in `detail`
    };
    Kind kind = Kind::empty_file;
    std::size_t line = 0;
    std::size_t count = 0;
    std::size_t limit = 0;
    std::uint8_t byte = 0;
    std::string detail{};  // the system's own words, in its local encoding

    bool operator==(const ReadError&) const = default;
};

struct ReadResult {
    std::optional<Table> table{};
    std::optional<ReadError> error{};  // why the bytes are not a table, when there is none
    bool cancelled = false;            // the progress callback said stop: neither table nor error
};

// Called now and then while a file is read, with the bytes read so far and the
// file's size (0 when unknown); returning false stops the read. Called on the
// reading thread.
using Progress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Bounds that keep an odd file from taking all the memory there is. A short
// row is padded with empty cells to the header's width, so a small file of a
// wide header and many short lines could otherwise ask for terabytes. A
// million-row log of nine columns has 9 million cells.
struct ReadLimits {
    std::size_t max_columns = std::size_t{1} << 16;
    std::size_t max_cells = std::size_t{1} << 27;  // rows times columns: 1 GiB as numbers
};

// The first non-blank line names the columns. Blank lines are not rows (the
// writer quotes a row of one empty field so that it never writes one). A row
// shorter than the header lacks its last values; a longer one is an error.
ReadResult read_csv(std::string_view bytes, const ReadLimits& limits = {});

// The same for a file, read in pieces of a few megabytes: only the table is
// ever resident, not the file. A file that cannot be opened or read carries
// the system's reason ("No such file or directory") as the error's detail.
ReadResult read_csv_file(const std::filesystem::path& path, const ReadLimits& limits = {},
                         const Progress& progress = {});

// A file read as `parts` parts at once, each on a thread of its own, into
// the same table as read_csv_file gives; read_csv_file does so from a few
// megabytes on, a part a core. Parts are joined in the plain case, as the
// recorder writes it: no quote anywhere (a part could begin inside a quoted
// field), every column of one kind from its first row to its last, no error.
// From the first later part that is not plain on, the first part goes on
// alone, as one pass would; when the first is not, it gives nothing, and the
// file is to be read in one pass. The answers (an error's line above all)
// are always one pass's. A stop asked for by `progress` gives a cancelled
// result.
std::optional<ReadResult> read_csv_file_in_parts(const std::filesystem::path& path, std::size_t parts,
                                                 const ReadLimits& limits = {}, const Progress& progress = {});

// The same for any seekable stream; size_hint (0 when unknown) sizes the
// columns up front. A stream whose bytes change between the first pass and
// the second (which re-reads the rows above a column's first text cell), or
// that cannot seek back, gives an error, never a table.
ReadResult read_csv_stream(std::istream& in, std::uint64_t size_hint, const ReadLimits& limits = {},
                           const Progress& progress = {});

// A cell as a number: the strict decimal form of nmea::parse_number, or one
// of the writer's spellings "nan", "inf" and "-inf". Nothing else: no "NaN",
// "Infinity" or hex.
std::optional<double> parse_cell_number(std::string_view cell);

}  // namespace analysis
