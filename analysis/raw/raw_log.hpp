#pragma once
// A raw NMEA 0183 log (a receiver's byte stream saved to a file, binary UBX or
// RTCM frames mixed in or not) read as the analysis table: one row per
// receiver epoch, with the recorder's columns by the recorder's own names and
// units, so the charts and the precision report read it as they read a
// recorder's CSV, and the columns only a raw log has beside them. Plain C++.
//
// An epoch is the sentences that share one UTC time of day (GGA, RMC, GNS,
// GLL, GST, ZDA, GBS); a sentence without a time (GSA, GSV, VTG) belongs to
// the epoch in progress, and those before the first time to the first epoch.
//
// Columns, in this order, each only when the log has a value for it (Time
// always):
//   Time            a clock column (instants, read once): "YYYY-MM-DD hh:mm:ss" (UTC)
//                   and the receiver's fraction of a second as written
//                   ("2026-12-15 13:05:07.10"); "hh:mm:ss[.ff]" when no RMC or ZDA
//                   gave a date
//   Altitude ... RTK_Status   what the recorder writes from the same sentences
//                   (nmea::parse_nmea), taken from this epoch's sentences only:
//                   an epoch without GST has no errors, one without GGA no position
//   Time_s          seconds since midnight UTC of the first epoch's day, carried
//                   across midnight
//   Satellites, Correction_Age (s), Station (text, "0041")   from GGA
//   HDOP, PDOP, VDOP  from the GSAs, as the sky view holds them at the end of the
//                   epoch; HDOP from the epoch's GGA when there is none
//   CN0_Used        mean C/N0 of the satellites used, dB-Hz
//   InView_GPS, InView_GLONASS, InView_Galileo, InView_BeiDou, InView_QZSS,
//   InView_NavIC    satellites in view per system, as the sky view (GSV) holds
//                   them at the end of the epoch
//
// A text line that starts with '#' is a logger's note (u-center and other
// tools head a log with some) and is passed over.
//
// Dates: the first date an RMC or ZDA gives dates its epoch; every other epoch
// is dated from it by the midnights between them (a later, different date is
// not used: receivers send odd dates after a cold start). A time of day more
// than 12 hours below the last one is the next day; one below it by less is
// time going back: that epoch is kept in file order (its Time_s steps back)
// and counted.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csv_table.hpp"

namespace analysis::raw {

// True when the first bytes of a file (up to 64 KiB is plenty) hold NMEA
// sentences and are not a CSV: one sentence with a good *hh checksum where a
// receiver's stream can start one (at the start of its line, after the
// sentence before it, or after binary bytes) makes a raw log, however much
// binary (UBX, RTCM) is around it. UTF-8 text whose first line is a header
// of two or more names (not a sentence, nor the "*hh" tail of one), with no
// row wider than it, is a CSV whatever its cells hold; so is text without
// such a sentence, and "1,$GPGGA,..." is a cell, not a sentence.
bool looks_like_nmea(std::string_view head);

// What was odd in a log, by kind; the window words it.
struct Problem {
    enum class Kind {
        bad_checksum,    // a sentence whose *hh does not match: ignored
        truncated,       // a sentence cut short (by another '$', or missing fields and checksum), or its stray tail
        malformed,       // a sentence with a good checksum that cannot be read (address, field count, time, date),
                         // or a GSV part the sky view cannot place (out of order: a log begun mid-sequence)
        time_went_back,  // an epoch earlier than the one before it (not a midnight)
        gap,             // epochs farther apart than 3 times the log's median step
        binary_skipped,  // a run of binary bytes (UBX, RTCM) on a line
        no_date,         // no RMC or ZDA gave a date: Time holds the time of day
    };
    Kind kind;
    std::size_t count = 0;  // how many times
    std::size_t first_line =
        0;               // line (from 1) of the first one; for gap/time_went_back the line of the epoch after it
    double seconds = 0;  // gap: the longest gap's length; time_went_back: the largest step back

    bool operator==(const Problem&) const = default;
};

struct RawLog {
    Table table;
    std::vector<Problem> problems;  // only kinds that occurred, in enum order
    std::size_t lines = 0;          // lines read
    bool dated = false;             // false when no RMC/ZDA gave a date (Time then holds the time of day only)
};

struct RawReadError {
    enum class Kind { cannot_open, read_failed, no_epoch };
    Kind kind;
    std::string detail;  // the system's reason for open and read failures
};

struct RawReadResult {
    std::optional<RawLog> log;
    std::optional<RawReadError> error;
    bool cancelled = false;
};

// progress(done_bytes, total_bytes) is called about every 4 MB and at the
// end; returning false cancels the read (cancelled, no log, no error).
using Progress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

RawReadResult read_raw_log(std::string_view bytes, const Progress& progress = {});
// The same for a file, read in pieces of a few megabytes.
RawReadResult read_raw_log_file(const std::filesystem::path& path, const Progress& progress = {});

}  // namespace analysis::raw
