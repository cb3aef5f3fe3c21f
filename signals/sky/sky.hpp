#pragma once
// The receiver's sky as its GSV and GSA sentences tell it: every satellite in
// view once per signal, with elevation, azimuth and carrier-to-noise density
// (C/N0), whether the solution uses it, and the DOPs. What an RTK user asks
// of a receiver that does (not) reach Fixed: how many satellites of which
// systems, on which bands, how strong, how many used. Plain C++: a
// string_view in, the caller's clock as seconds, fixed-size storage, no I/O.
//
// Satellite numbers differ by receiver and NMEA version; each is read as its
// system's own number (GPS PRN 1-32, SBAS PRN 120-158, GLONASS slot 1-32,
// Galileo 1-36, BeiDou 1-63, QZSS 1-10, NavIC 1-14), so that a GSV and a GSA
// that name one satellite in two numberings agree. The numbering table and its
// sources are in numbering.hpp; the systems, bands and signal IDs in
// signal_ids.hpp.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "signal_ids.hpp"

namespace sky {

// One satellite on one signal, as its last complete GSV sequence told it.
struct Signal {
    System system = System::gps;
    std::uint16_t number = 0;    // in its system's own numbering (see above)
    std::uint8_t signal_id = 0;  // NMEA 4.10+ signal ID, 0 when not sent
    Band band = Band::unspecified;
    std::optional<std::int16_t> elevation;  // degrees, -90..90 (receivers send 0..90)
    std::optional<std::int16_t> azimuth;    // degrees from true north, 0..359
    std::optional<std::uint8_t> cn0;        // dB-Hz, 0..99; none when not tracked
    bool used = false;                      // listed by a GSA of the latest epoch
    double seen = 0.0;                      // caller's clock, seconds
    std::uint8_t source = 0;                // the GSV stream (talker and signal) it came from
};

struct Dops {
    std::optional<double> pdop, hdop, vdop;
};

// What one sentence did, as data: the window words it, tests count it.
enum class Observed : std::uint8_t {
    other,         // not a GSV or GSA of a known talker
    bad_checksum,  // ignored whole
    malformed,     // dropped whole: header, part numbers or field count wrong
    gsv_part,      // a part kept until its sequence completes
    gsv_complete,  // a sequence completed and replaced its stream's satellites
    gsa,           // used satellites and DOPs taken
};

struct Outcome {
    Observed kind = Observed::other;
    std::uint8_t dropped_blocks = 0;  // satellite blocks (or GSA numbers) left out as out of range
};

class SkyView {
public:
    static constexpr std::size_t max_signals = 256;  // the view never holds more
    static constexpr std::size_t max_parts = 9;      // GSV part numbers are one digit
    static constexpr std::size_t max_used = 96;      // 12 per GSA, 8 GSAs an epoch

    // A stream's signals (and the GSAs' used satellites and DOPs) leave when
    // the stream has not been reported for keep_periods of its own period,
    // the time between its last two reports, and never sooner than
    // min_keep_seconds: a receiver that sends GSV every 3 s (SkyTraq
    // PX1172RH) keeps its sky between sets, and a stream that stops leaves
    // within a few of its periods. A period counts up to max_period_seconds,
    // so that one long gap in the stream holds nothing for long.
    static constexpr double min_keep_seconds = 3.0;
    static constexpr double keep_periods = 3.0;
    static constexpr double max_period_seconds = 10.0;
    static constexpr double max_keep_seconds = keep_periods * max_period_seconds;  // nothing stays longer

    // Takes one sentence (line end removed) received at `now` (seconds, any
    // origin, not going back), and first lets go what has been kept long
    // enough (above).
    Outcome observe(std::string_view sentence, double now);
    // Lets go what has been kept long enough, for a receiver gone silent.
    void expire(double now);

    std::span<const Signal> signal_list() const { return {signals_.data() + first_, count_}; }
    const Dops& dops() const { return dops_; }

    // Satellites (not signals) in view and used, of one system.
    std::size_t in_view(System system) const;
    std::size_t used(System system) const;
    // Each satellite counts with its strongest signal. None when no satellite
    // qualifies.
    std::optional<double> mean_cn0_used() const;
    std::optional<double> mean_cn0_strongest4() const;

    struct Part {  // one satellite block of a GSV part waiting for its sequence
        System system;
        std::uint8_t signal_id;  // its part's
        std::uint16_t number;
        std::optional<std::int16_t> elevation, azimuth;
        std::optional<std::uint8_t> cn0;
    };

private:
    // A GSV sequence being put together: one per talker. Its parts may carry
    // different signal IDs (a Quectel LC79D's last part is L5, the others
    // L1 without an ID), so the sequence is known by its talker, its length
    // and its part numbers alone.
    struct Assembly {
        std::uint8_t total = 0;        // 0: none under way
        std::uint8_t next = 0;         // the part number expected next
        std::uint8_t count = 0;        // blocks kept
        std::uint16_t signal_ids = 0;  // bit n: a part carried signal ID n (0 for none)
        bool any_without_position = false;
        std::array<Part, max_parts * 4> blocks{};
    };
    static constexpr std::size_t talker_count = 7;  // GP GL GA GB/BD GQ/QZ GI GN
    static constexpr std::size_t signal_ids = 16;
    static constexpr std::size_t source_count = talker_count * signal_ids;

    // A stream's reports (a GSV stream's complete sequences, the GSAs' runs):
    // what one reported leaves once `now` is past last + keep.
    struct Stream {
        bool reported = false;
        double last = 0.0;               // caller's clock, seconds
        double keep = min_keep_seconds;  // from its period (see min_keep_seconds)
        void report(double now);
    };

    Outcome observe_gsv(std::string_view sentence, std::size_t talker, double now);
    Outcome observe_gsa(std::string_view sentence, std::size_t talker, double now);
    void commit(std::size_t talker, const Assembly& assembly, double now);
    void fill_positions();
    void drop_source(std::uint8_t source);
    void forget(const Signal& signal);
    Signal& append();
    void mark_used();
    std::span<Signal> live() { return {signals_.data() + first_, count_}; }

    // The view is signals_[first_, first_ + count_), in the order its signals
    // came. The signals a sequence replaces, or that expire, are most often
    // the first ones: the window's start then moves on and nothing is copied.
    // Its end reaching the array's end moves the window back to the start.
    std::array<Signal, 2 * max_signals> signals_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    // Signals the view holds per stream, and per signal ID the satellites it
    // holds on it (each satellite once per signal ID).
    std::array<std::uint16_t, source_count> per_source_{};
    std::array<std::array<std::bitset<256>, system_count>, signal_ids> held_{};
    std::array<Stream, source_count> streams_{};
    // No stream's signals leave before this (it may be earlier than the
    // first that does: a stream reported again moves its own time on only).
    double next_leaving_ = std::numeric_limits<double>::infinity();
    std::array<Assembly, talker_count> assemblies_{};

    // The satellites the GSAs of the current epoch list, per system, by number.
    std::array<std::bitset<256>, system_count> used_{};
    std::size_t used_count_ = 0;
    bool gsa_run_open_ = false;      // no other sentence since the last GSA
    std::uint8_t gsa_ids_seen_ = 0;  // system IDs of the GSAs of the current run (bits)
    // The GSAs' runs as a stream (`last`: the latest run's start); the used
    // satellites and DOPs leave once `now` is past the latest GSA + its keep.
    Stream gsa_runs_{};
    double gsa_seen_ = 0.0;  // the latest GSA
    Dops dops_{};
};

}  // namespace sky
