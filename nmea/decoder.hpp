#pragma once

#include <optional>
#include <string_view>

#include "fix.hpp"

namespace nmea {

// Decodes one received line (already trimmed) into the fix record. Never
// fails and never throws: what cannot be used leaves the record as it was, and
// a sentence that breaks part-way keeps the fields stored before the break.
// Checksums are not verified. Does not allocate unless a text field grows
// beyond every size seen before.
void parse_nmea(std::string_view line, FixRecord& current_data, std::optional<PrevPos>& prev_pos);

}  // namespace nmea
