#pragma once
// Strict, locale-free number reading for NMEA fields and user-typed values.
//
// A number is: blanks, an optional sign, digits with an optional fraction
// (".5" and "5." are both fine), an optional exponent, blanks. Nothing else:
// empty text, "nan", "inf", hex, "1_000" or trailing junk are failures.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nmea {

// A decimal real. A value too large for a double reads as +-infinity and one
// too small as +-0, as a decimal reader does.
std::optional<double> parse_number(std::string_view text);

// A decimal integer (no fraction, no exponent). Values beyond 64 bits saturate
// at the int64 limits: every caller compares the result against a bounded
// quantity, so a saturated value behaves like the true one.
std::optional<std::int64_t> parse_integer(std::string_view text);

// Fixed-point with the given decimals, locale-free, "-" before negatives,
// "nan" (never "-nan"), "inf" and "-inf".
std::string fixed(double value, int decimals);

}  // namespace nmea
