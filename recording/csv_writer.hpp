#pragma once
// The CSV log file: UTF-8 with a byte-order mark, CR LF after every line,
// fields quoted only when they must be.

#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "record.hpp"

namespace recording {

// The shortest decimal text that reads back to the same double, laid out
// the way Python's repr() does: "52.0", "37.5", "1e-05", "1.5e+16", "nan",
// "inf", "-inf". Fixed form for decimal exponents -4 to 15, exponent form
// (sign, at least two digits) beyond.
std::string format_real(double value);
void append_real(std::string& out, double value);

// Appends a field, in double quotes (inner quotes doubled) only when it
// holds a comma, a double quote, CR or LF.
void append_field(std::string& out, std::string_view field);

// The header: every column any row holds, in column order. A choice ticked
// in the middle of a recording adds its column; earlier rows leave it empty.
ColumnMask header_columns(const RecordList& rows);

// The whole file's bytes, for small lists and tests.
std::string csv_bytes(const RecordList& rows);

// "%Y%m%d_%H%M%S.csv" of the local time `now` (seconds since the epoch).
QString csv_file_name(double now);

// Where a save went: the path written, or why nothing was.
struct SavedCsv {
    QString path;
    std::optional<QString> failure;
};

// Writes the rows to a new file in `dir` named csv_file_name(now), or, when
// a file of that name exists, "..._2.csv", "..._3.csv" and so on: an earlier
// recording is never replaced. The rows go to a temporary file in the folder
// first, which takes its name only once everything is written and on the
// disk, and only if that name is still free (an atomic no-replace rename):
// a failed save (folder gone, disk full) leaves no half-written file.
SavedCsv write_csv(const RecordList& rows, const QString& dir, double now);

}  // namespace recording
