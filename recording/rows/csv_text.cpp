/*
 * Turns rows into CSV text by appending to one string. header_columns first merges the column
 * masks of the rows; append_header and append_line then walk the columns in the same order under
 * that mask, which keeps fields and names aligned. Both must therefore get the same mask. Reals go
 * through append_real, texts through append_field.
 */
#include "csv_text.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace recording {

void append_line(std::string& out, const Row& row, ColumnMask header) {
    std::size_t fields = 0;
    bool only_empty = true;
    for (std::size_t c = 0; c < log_format::column_names.size(); ++c) {
        const auto column = static_cast<Column>(c);
        if (!(header & bit(column))) continue;
        // The comma comes before the check for a missing value, so an absent column still takes
        // its place in the line.
        if (fields++ > 0) out += ',';
        if (!row.has(column)) continue;  // a column this row lacks stays empty
        const std::size_t before = out.size();
        if (column == Column::time) {
            append_field(out, row.time_text());
        } else if (column == Column::rtk_status) {
            append_field(out, row.rtk_status);
        } else {
            // Time is column 0 and has no entry in real_values, hence c - 1: Altitude, column 1,
            // reads entry 0.
            append_real(out, row.*real_values[c - 1]);
        }
        only_empty = only_empty && out.size() == before;
    }
    // A line of one empty field would read back as no line at all.
    if (fields == 1 && only_empty) out += "\"\"";
    out += log_format::line_end;
}

void append_header(std::string& out, ColumnMask header) {
    std::size_t fields = 0;
    for (std::size_t c = 0; c < log_format::column_names.size(); ++c) {
        if (!(header & bit(static_cast<Column>(c)))) continue;
        if (fields++ > 0) out += ',';
        out += log_format::column_names[c];
    }
    out += log_format::line_end;
}

std::string format_real(double value) {
    std::string out;
    append_real(out, value);
    return out;
}

void append_real(std::string& out, double value) {
    // NaN and infinity must leave here: their text has no 'e', which the digit loop below needs in
    // order to stop.
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    // Shortest round-trip digits and their decimal exponent, e.g. "-1.5e+16".
    std::array<char, 32> sci;
    const char* end = std::to_chars(sci.data(), sci.data() + sci.size(), value, std::chars_format::scientific).ptr;
    const char* p = sci.data();
    if (*p == '-') {
        out += '-';
        ++p;
    }
    // A double's shortest form has at most 17 digits, so 20 places are enough.
    std::array<char, 20> digits;
    int n = 0;
    for (; *p != 'e'; ++p) {
        if (*p != '.') digits[static_cast<std::size_t>(n++)] = *p;
    }
    ++p;  // 'e'
    const bool exp_negative = *p == '-';
    int exponent = 0;
    // from_chars accepts a minus but no plus, so the sign is read by hand and parsing starts after
    // it.
    std::from_chars(p + 1, end, exponent);  // skips the sign
    if (exp_negative) exponent = -exponent;

    const std::string_view d(digits.data(), static_cast<std::size_t>(n));
    if (exponent < -4 || exponent >= 16) {
        out += d[0];
        if (n > 1) {
            out += '.';
            out += d.substr(1);
        }
        out += exp_negative ? "e-" : "e+";
        const int magnitude = std::abs(exponent);
        if (magnitude < 10) out += '0';
        std::array<char, 8> e;
        out.append(e.data(), std::to_chars(e.data(), e.data() + e.size(), magnitude).ptr);
    } else if (exponent < 0) {
        // 0.00123 has digits "123" and exponent -3: two zeros follow the point, then the digits.
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += d;
    } else if (exponent + 1 >= n) {
        // No digit falls after the point. 1500 has digits "15" and exponent 3, so two zeros are
        // added, giving "1500.0"; zero gives "0.0".
        out += d;
        out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
        out += ".0";
    } else {
        // The point falls inside the digits: "4877" with exponent 1 splits after two, giving
        // "48.77".
        out += d.substr(0, static_cast<std::size_t>(exponent + 1));
        out += '.';
        out += d.substr(static_cast<std::size_t>(exponent + 1));
    }
}

void append_field(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (const char ch : field) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
}

ColumnMask header_columns(const RecordList& rows) {
    ColumnMask header = 0;
    for (const Row& row : rows) header |= row.columns;
    return header;
}

std::string csv_bytes(const RecordList& rows) {
    // Needs a full pass over the rows before any text is written, as a later row may add a column
    // to the first line.
    const ColumnMask header = header_columns(rows);
    std::string out(log_format::bom);
    append_header(out, header);
    for (const Row& row : rows) append_line(out, row, header);
    return out;
}

}  // namespace recording
