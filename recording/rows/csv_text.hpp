#pragma once
// A row list as the CSV log's text: UTF-8 with a byte-order mark, CR LF after
// every line, fields quoted only when they must be. Plain C++; the file
// itself is written by csv_writer.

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

// The header line and a row's line, each with its line end, appended to `out`.
void append_header(std::string& out, ColumnMask header);
void append_line(std::string& out, const Row& row, ColumnMask header);

// The whole file's bytes, for small lists and tests.
std::string csv_bytes(const RecordList& rows);

}  // namespace recording
