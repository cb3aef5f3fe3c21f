#pragma once
// A log's table written out for other programs: the track as GPX 1.1 or
// KML 2.2, and the table itself as the recorder's CSV. Plain C++. Each
// writer streams row by row (a 10 Hz day is 864,000 rows), never building
// the document in memory; numbers are written with std::to_chars, so no
// locale can turn a decimal point into a comma.
//
// Which rows are points: those whose Latitude and Longitude are finite and
// on the globe (|lat| <= 90, |lon| <= 180), except rows the receiver marked
// as having no fix (RTK_Status "0", or "-" before its first GGA): the
// recorder writes 0, 0 or the last position there, which is no place the
// receiver was. A row with an empty RTK_Status cell is a point of unknown
// quality. A gap in time does not split the track.
//
// Times: the Time column is the PC's local wall clock, with no zone. It is
// written as ISO 8601 UTC ("2026-12-15T13:05:07Z", a fraction as written:
// "...07.10Z") after subtracting `utc_offset`, the offset of that clock from
// UTC (+9 h for a PC on Korean time). By default it is 0: the wall clock is
// written unchanged and marked UTC, since the log does not say where it was
// recorded. A point has a time only when its cell reads as a date and a clock
// (analysis::parse_date_time); a clock without a date is no instant.

#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <string_view>

#include "csv_table.hpp"

namespace track_export {

// GPX 1.1, one track of one segment. Per point: <ele> from Altitude, <time>,
// <fix> from RTK_Status, and <sat>, <hdop>, <vdop>, <pdop> from the columns
// Satellites, HDOP, VDOP and PDOP where the table has them. GPX's fix words
// know no RTK: RTK fixed and float (4, 5) are written "dgps", as DGPS (2) is,
// since all three are differential; a plain GPS fix (1) is "3d", as the GGA
// altitude says the receiver solved for height; PPS (3) is "pps". Other codes
// (6 dead reckoning, 7 manual, 8 simulator) and empty cells write no <fix>.
void write_gpx(const analysis::Table& table, std::ostream& out, std::chrono::minutes utc_offset = {});

// KML 2.2: a Document with one point style per fix quality, a Folder of the
// points (each with its quality's style and, when its time reads, a
// TimeStamp) and the whole track as one LineString. Icon colours:
//   RTK Fixed (4)  green   #00C000
//   RTK Float (5)  orange  #FFA000
//   DGPS (2)       blue    #0050FF
//   GPS (1)        red     #FF0000
//   other, unknown grey    #808080
// Coordinates are "lon,lat,alt" (Altitude in metres, as the receiver gives
// it: above mean sea level), "lon,lat" where a row has no altitude.
void write_kml(const analysis::Table& table, std::ostream& out, std::chrono::minutes utc_offset = {});

// The table as the recorder writes its log (log_format): UTF-8 byte-order
// mark, CR LF, fields quoted only when they hold a comma, quote, CR or LF.
// Numbers as the shortest text that reads back to the same double ("52.0",
// "1e-05", "inf"), an empty cell for NaN (as the recorder leaves a value a
// row lacks; read_csv reads "nan" and an empty cell alike). read_csv gives
// back the same table, with one exception: a text column whose every cell
// reads as a number (which read_csv never makes) comes back as numbers.
void write_csv(const analysis::Table& table, std::ostream& out);

// A name in `folder` that no file has yet: "stem.ext", else "stem_2.ext",
// "stem_3.ext" and so on (extension with its dot, ".gpx"). Nothing is
// created: a program that writes there at the same moment can still take it.
std::filesystem::path free_name(const std::filesystem::path& folder, std::string_view stem, std::string_view extension);

}  // namespace track_export
