/*
 * Turns the records of failed reads, log problems and missing reports into Korean sentences. The
 * error functions that switch on a kind leave one kind to the sentence after the switch, so a
 * value outside the enumeration gets a text too. log_file_error_text picks the overload for the
 * error the result holds, and the raw overload hands its file errors on to the table one, so both
 * word them alike. QString::arg fills the lowest-numbered marker left, so the marker numbers, not
 * their places in the sentence, must follow the order of the arg calls.
 */
#include "wording.hpp"

#include <QStringList>
#include <variant>

#include "log_format.hpp"

namespace analysis {
namespace {

// The length is passed along because a string_view need not end in a null byte.
QString from_utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A cell quoted into a sentence, cut at a whole UTF-8 character after 40 bytes.
QString quoted_cell(std::string_view text) {
    constexpr std::size_t longest = 40;
    if (text.size() <= longest) return "\"" + from_utf8(text) + "\"";
    // Steps back while the first byte cut off is a continuation byte. With 14 Hangul syllables of
    // 3 bytes each, byte 40 lies inside the last one, so the cut moves to 39 and 13 syllables
    // stay.
    std::size_t cut = longest;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return "\"" + from_utf8(text.substr(0, cut)) + "...\"";
}

}  // namespace

QString read_error_text(const ReadError& error) {
    using Kind = ReadError::Kind;
    switch (error.kind) {
        case Kind::empty_file:
            return "파일이 비어 있습니다";
        case Kind::no_header:
            return "머리글 줄이 없습니다: 빈 줄뿐입니다";
        case Kind::not_utf8:
            // The byte is %1 and the line %2, though the line is read first. A byte below 16 gets
            // a leading zero: 9 is shown as 0x09.
            return QString("UTF-8 텍스트가 아닙니다: %2번째 줄의 바이트 0x%1")
                .arg(QString::number(error.byte, 16).toUpper().rightJustified(2, '0'))
                .arg(error.line);
        case Kind::unclosed_quote:
            return QString("%1번째 줄: 따옴표로 연 필드가 파일 끝까지 닫히지 않았습니다").arg(error.line);
        // Here count is the number of fields on the line and limit the number of header columns.
        case Kind::too_many_fields:
            return QString("%1번째 줄의 필드가 %2개이지만 머리글의 열은 %3개뿐입니다")
                .arg(error.line)
                .arg(error.count)
                .arg(error.limit);
        case Kind::too_wide:
            return QString("머리글의 열이 %1개입니다: 그래프로 그릴 수 있는 열은 %2개까지입니다")
                .arg(error.count)
                .arg(error.limit);
        // Here limit is the largest number of cells and count the number of columns, so limit is
        // filled in before count.
        case Kind::too_many_cells:
            return QString("%1번째 줄: 칸 수(행 수 × 열 %3개)가 %2개를 넘어 그래프로 그릴 수 없습니다")
                .arg(error.line)
                .arg(error.limit)
                .arg(error.count);
        case Kind::changed_while_read:
            return "읽는 동안 파일이 바뀌었습니다";
        case Kind::cannot_seek_back:
            return "읽기 실패: 파일의 처음으로 돌아갈 수 없습니다";
        case Kind::read_failed:
            // The detail is decoded in the system's local encoding, unlike column names and cells,
            // which are read as UTF-8.
            return "읽기 실패: " + QString::fromLocal8Bit(error.detail);
        case Kind::cannot_open:
            break;
    }
    return "열 수 없습니다: " + QString::fromLocal8Bit(error.detail);
}

QString read_error_text(const raw::RawReadError& error) {
    using Kind = raw::RawReadError::Kind;
    switch (error.kind) {
        case Kind::cannot_open:
            return read_error_text(ReadError{.kind = ReadError::Kind::cannot_open, .detail = error.detail});
        case Kind::read_failed:
            return read_error_text(ReadError{.kind = ReadError::Kind::read_failed, .detail = error.detail});
        case Kind::no_epoch:
            break;
    }
    return "NMEA 로그에 시각이 있는 문장이 하나도 없습니다";
}

QString log_file_error_text(const LogFileResult& result) {
    if (const auto* csv = std::get_if<ReadError>(&result.error)) return read_error_text(*csv);
    if (const auto* raw = std::get_if<raw::RawReadError>(&result.error)) return read_error_text(*raw);
    return {};
}

QString problems_text(const LogFile& log) {
    using Kind = raw::Problem::Kind;
    QStringList parts;
    for (const raw::Problem& p : log.problems) {
        // A first_line of 0 adds no place to the note.
        const QString where = p.first_line > 0 ? QString(" (처음 %1번째 줄)").arg(p.first_line) : QString();
        switch (p.kind) {
            case Kind::bad_checksum:
                // + binds tighter than <<, so the place joins this part instead of becoming an
                // entry of its own in the list.
                parts << QString("체크섬 오류 %1줄").arg(p.count) + where;
                break;
            case Kind::truncated:
                parts << QString("잘린 문장 %1줄").arg(p.count) + where;
                break;
            case Kind::malformed:
                parts << QString("읽을 수 없는 문장 %1줄").arg(p.count) + where;
                break;
            case Kind::time_went_back:
                // Seconds are written with one decimal: 12.34 becomes 12.3.
                parts << QString("시각 되돌아감 %1번, 최대 %2초").arg(p.count).arg(p.seconds, 0, 'f', 1) + where;
                break;
            case Kind::gap:
                parts << QString("끊김 %1번, 가장 긴 것 %2초").arg(p.count).arg(p.seconds, 0, 'f', 1) + where;
                break;
            case Kind::binary_skipped:
                parts << QString("이진 데이터 %1곳 건너뜀").arg(p.count);
                break;
            case Kind::no_date:
                parts << "날짜 없음: Time은 UTC 시각만";
                break;
        }
    }
    // The heading is added only when there are parts, so a log without problems gives an empty
    // string.
    return parts.isEmpty() ? QString() : "로그 문제: " + parts.join(" · ");
}

QString clock_cell_text(const NotAClockReading& error) {
    // The row fills %1 first; the three texts then go in by a single call, so a percent sign and
    // digit inside a column name or cell is not taken for a marker.
    return QString("\"%2\" 열의 %1번째 행이 날짜와 시각(%3)이 아닙니다: %4")
        .arg(error.row)
        .arg(from_utf8(error.column), from_utf8(log_format::clock_pattern_shown), quoted_cell(error.cell));
}

QString no_report_text(const precision::NoReport& why) {
    using Kind = precision::NoReport::Kind;
    switch (why.kind) {
        case Kind::no_column:
            return "파일에 " + from_utf8(why.column) + " 열이 없습니다";
        case Kind::text_column:
            return from_utf8(why.column) + " 열이 좌표가 아닌 텍스트입니다";
        case Kind::too_few_positions:
            break;
    }
    return "위치가 있는 행이 두 개보다 적습니다: 산포를 구하려면 두 개 이상이 필요합니다";
}

}  // namespace analysis
