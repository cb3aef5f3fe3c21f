// Reads arbitrary bytes as a CSV table and checks the shape of what comes back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "csv_table.hpp"

namespace {
void require(bool ok) {
    if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const analysis::ReadResult result = analysis::read_csv(bytes);
    if (!result.table) {
        require(result.error.has_value());  // a failure always says why
        return 0;
    }
    const analysis::Table& table = *result.table;
    require(!table.columns.empty());
    require(table.names().size() == table.columns.size());
    for (const auto& column : table.columns) {
        require(table.find(column.name).has_value());
        if (column.kind == analysis::ColumnKind::number) {
            require(column.numbers.size() == table.rows);
        } else {
            require(column.texts.size() == table.rows);
            // A column is text only because some non-empty cell is not a number.
            bool some_text = false;
            for (std::size_t row = 0; row < table.rows && !some_text; ++row) {
                const std::string_view cell = column.texts[row];
                some_text = !cell.empty() && !analysis::parse_cell_number(cell);
            }
            require(some_text);
        }
    }
    return 0;
}
