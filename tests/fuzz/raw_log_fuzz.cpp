// Feeds arbitrary bytes to the raw log reader, checking what must hold for
// any input: a table whose every column has a cell per row and whose Time
// cells are clock readings, problems in kind order and counted, or an error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chart_data.hpp"
#include "raw_log.hpp"

namespace {
void require(bool ok) {
    if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    analysis::raw::looks_like_nmea(input);
    const analysis::raw::RawReadResult result = analysis::raw::read_raw_log(input);
    require(result.log.has_value() != result.error.has_value() && !result.cancelled);
    if (!result.log) return 0;

    const analysis::Table& table = result.log->table;
    require(table.rows > 0 && !table.columns.empty() && table.columns[0].name == "Time");
    for (const analysis::Column& column : table.columns) {
        const std::size_t cells = column.kind == analysis::ColumnKind::number  ? column.numbers.size()
                                  : column.kind == analysis::ColumnKind::clock ? column.clocks.size()
                                                                               : column.texts.size();
        require(cells == table.rows);
    }
    // Each reading's text reads back as the same instant.
    require(table.columns[0].kind == analysis::ColumnKind::clock);
    for (std::size_t row = 0; row < table.rows; ++row) {
        const auto seconds = analysis::parse_date_time(table.columns[0].clocks.text(row));
        require(seconds.has_value() && *seconds == table.columns[0].clocks.seconds(row));
    }
    int last_kind = -1;
    for (const analysis::raw::Problem& problem : result.log->problems) {
        require(static_cast<int>(problem.kind) > last_kind && problem.count > 0);
        require(problem.first_line >= 1 && problem.first_line <= result.log->lines + 1);
        last_kind = static_cast<int>(problem.kind);
    }
    return 0;
}
