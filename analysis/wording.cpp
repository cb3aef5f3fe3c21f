#include "wording.hpp"

#include "log_format.hpp"

namespace analysis {
namespace {

QString from_utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A cell quoted into a sentence, cut at a whole UTF-8 character after 40 bytes.
QString quoted_cell(std::string_view text) {
    constexpr std::size_t longest = 40;
    if (text.size() <= longest) return "\"" + from_utf8(text) + "\"";
    std::size_t cut = longest;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return "\"" + from_utf8(text.substr(0, cut)) + "...\"";
}

}  // namespace

QString read_error_text(const ReadError& error) {
    using Kind = ReadError::Kind;
    switch (error.kind) {
        case Kind::empty_file:
            return "the file is empty";
        case Kind::no_header:
            return "no header line: the file holds nothing but blank lines";
        case Kind::not_utf8:
            return QString("not UTF-8 text: byte 0x%1 on line %2")
                .arg(QString::number(error.byte, 16).toUpper().rightJustified(2, '0'))
                .arg(error.line);
        case Kind::unclosed_quote:
            return QString("line %1: a quoted field is not closed before the end of the file").arg(error.line);
        case Kind::too_many_fields:
            return QString("line %1 has %2 fields, but the header names only %3 columns")
                .arg(error.line)
                .arg(error.count)
                .arg(error.limit);
        case Kind::too_wide:
            return QString("the header names %1 columns; at most %2 can be charted").arg(error.count).arg(error.limit);
        case Kind::too_many_cells:
            return QString("line %1: the table would exceed %2 cells (rows times %3 columns), more than can be charted")
                .arg(error.line)
                .arg(error.limit)
                .arg(error.count);
        case Kind::changed_while_read:
            return "the file changed while it was being read";
        case Kind::cannot_seek_back:
            return "read failed: cannot go back to the start of the file";
        case Kind::read_failed:
            return "read failed: " + QString::fromLocal8Bit(error.detail);
        case Kind::cannot_open:
            break;
    }
    return QString::fromLocal8Bit(error.detail);
}

QString clock_cell_text(const NotAClockReading& error) {
    return QString("row %1 of \"%2\" is not a date and time (%3): %4")
        .arg(error.row)
        .arg(from_utf8(error.column), from_utf8(log_format::clock_pattern_shown), quoted_cell(error.cell));
}

QString no_report_text(const precision::NoReport& why) {
    using Kind = precision::NoReport::Kind;
    switch (why.kind) {
        case Kind::no_column:
            return "the file has no " + from_utf8(why.column) + " column";
        case Kind::text_column:
            return "the " + from_utf8(why.column) + " column holds text, not coordinates";
        case Kind::too_few_positions:
            break;
    }
    return "fewer than two rows hold a position: a spread needs at least two";
}

}  // namespace analysis
