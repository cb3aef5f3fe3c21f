#include "log_columns.hpp"

#include <charconv>
#include <cmath>

#include "log_format.hpp"

namespace analysis {
namespace {

// A cell typed as a number: the code as the receiver sent it, then read as
// the decoder reads it ("4.5" or 1e12 is no code).
nmea::FixQuality quality_of(double code) {
    if (code != std::floor(code) || std::abs(code) >= 1e9) return nmea::FixQuality::other;
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<long long>(code)).ptr;
    return nmea::fix_quality(std::string_view(text, static_cast<std::size_t>(end - text)));
}

}  // namespace

Numbers::Numbers(const Table& table, std::string_view name) {
    if (const auto index = table.find(name); index && table.columns[*index].kind == ColumnKind::number) {
        values_ = &table.columns[*index].numbers;
    }
}

std::vector<std::optional<nmea::FixQuality>> fix_qualities(const Table& table) {
    std::vector<std::optional<nmea::FixQuality>> qualities;
    const auto index = table.find(log_format::name_of(log_format::Column::rtk_status));
    if (!index) return qualities;
    const Column& column = table.columns[*index];
    qualities.resize(table.rows);
    // The codes receivers send, read once rather than at every row.
    nmea::FixQuality small_codes[16];
    for (int code = 0; code < 16; ++code) small_codes[code] = quality_of(code);
    for (std::size_t row = 0; row < table.rows; ++row) {
        if (column.kind == ColumnKind::number) {
            const double code = column.numbers[row];
            if (code >= 0 && code < 16 && code == static_cast<int>(code)) {
                qualities[row] = small_codes[static_cast<int>(code)];
            } else if (!std::isnan(code)) {
                qualities[row] = quality_of(code);
            }
        } else if (!column.texts[row].empty()) {
            qualities[row] = nmea::fix_quality(column.texts[row]);
        }
    }
    return qualities;
}

}  // namespace analysis
