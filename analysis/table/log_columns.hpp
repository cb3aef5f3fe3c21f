#pragma once
// A recorder's log read by column name: the numbers of a column, and the fix
// quality of a row as the decoder reads RTK_Status. Shared by the precision
// report, the comparison of two logs and the exports.

#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "csv_table.hpp"
#include "fix.hpp"

namespace analysis {

// The values of the number column of that name; NaN at every row when the
// table has no such column or it holds text.
class Numbers {
public:
    Numbers(const Table& table, std::string_view name);
    bool present() const { return values_ != nullptr; }
    double operator[](std::size_t row) const {
        return values_ != nullptr ? (*values_)[row] : std::numeric_limits<double>::quiet_NaN();
    }

private:
    const NumberColumn* values_ = nullptr;
};

// The fix quality of every row by its RTK_Status cell, read as the decoder
// reads the GGA field; nothing where the cell is empty. A column of plain
// codes ("4", "5") is typed as numbers by the reader: such a cell is read as
// the code the receiver sent. Empty when the table has no RTK_Status column.
std::vector<std::optional<nmea::FixQuality>> fix_qualities(const Table& table);

}  // namespace analysis
