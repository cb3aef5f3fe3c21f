#include "sky.hpp"

#include <algorithm>
#include <bit>
#include <functional>

#include "number.hpp"
#include "numbering.hpp"
#include "sentence.hpp"

namespace sky {
using namespace numbering;
namespace {

// One to four plain digits, the form of nearly every satellite field; read
// here without the general reader's cost, which a GSV's 16 fields would pay.
// Every byte is taken before the one test of whether all were digits: the
// fields' lengths vary, and a branch on each byte would mispredict.
std::optional<int> small_digits(std::string_view text) {
    if (text.empty() || text.size() > 4) return std::nullopt;
    int value = 0;
    bool digits = true;
    for (const char c : text) {
        const int d = c - '0';
        digits &= d >= 0 && d <= 9;
        value = value * 10 + d;
    }
    return digits ? std::optional<int>(value) : std::nullopt;
}

// A whole number into `value`; false when the text is none. Not an optional:
// GCC stores an optional<int64_t> as one 16-byte word and reads its flag
// back at once, a stall on every field of every GSV.
bool read_integer(std::string_view text, std::int64_t& value) {
    if (const std::optional<int> d = small_digits(text)) {
        value = *d;
        return true;
    }
    const std::optional<std::int64_t> v = nmea::parse_integer(text);
    value = v.value_or(0);
    return v.has_value();
}

// An optional whole number in [low, high]: empty reads as none, anything
// else out of range or not a number fails. Some receivers send elevation and
// azimuth with decimals; they are rounded.
enum class Read { none, value, bad };
Read read_decimal_in_range(std::string_view text, int low, int high, int& out);

Read read_in_range(std::string_view text, int low, int high, int& out) {
    if (text.empty()) return Read::none;
    const std::optional<int> d = small_digits(text);  // what nearly every receiver sends
    if (!d) return read_decimal_in_range(text, low, high, out);
    if (*d < low || *d > high) return Read::bad;
    out = *d;
    return Read::value;
}

Read read_decimal_in_range(std::string_view text, int low, int high, int& out) {
    const std::optional<double> v = nmea::parse_number(text);
    if (!v || !(*v >= low && *v <= high)) return Read::bad;
    out = static_cast<int>(*v + (*v < 0 ? -0.5 : 0.5));
    if (out > high) out = high;
    return Read::value;
}

std::optional<std::uint8_t> read_signal_id(std::string_view text) {
    if (text.size() != 1) return std::nullopt;
    const char c = text[0];
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

std::uint8_t source_of(std::size_t talker, std::uint8_t signal_id) {
    return static_cast<std::uint8_t>(talker * 16 + signal_id);
}

// GSV, 4 fields of header and up to 4 satellite blocks, the signal ID last:
// the address and 21 fields.
using GsvFields = nmea::BasicFields<22>;
// GSA: the address, 17 fields and the system ID.
using GsaFields = nmea::BasicFields<20>;

}  // namespace

// Unlike the fix decoder, which reads a sentence with a bad checksum when its
// fields still make sense, the sky view ignores it: the table is only shown,
// and a satellite with a corrupted number, elevation or C/N0 misleads the
// user more than a satellite missing for a second.
Outcome SkyView::observe(std::string_view sentence, double now) {
    expire(now);
    const std::string_view address = sentence.substr(0, sentence.find(','));
    const std::optional<std::size_t> talker = talker_of(address);
    const std::string_view kind = address.size() == 6 ? address.substr(3) : std::string_view{};
    const bool gsv = talker && kind == "GSV";
    const bool gsa = talker && kind == "GSA";
    if (!gsa) gsa_run_open_ = false;
    if (!gsv && !gsa) return {};
    if (nmea::check_checksum(sentence) == nmea::Checksum::bad) return {Observed::bad_checksum, 0};
    return gsv ? observe_gsv(sentence, *talker, now) : observe_gsa(sentence, *talker, now);
}

void SkyView::expire(double now) {
    if (now > next_leaving_) {
        // Each stream's signals were all reported at its `last`.
        double next = std::numeric_limits<double>::infinity();
        for (std::size_t source = 0; source < source_count; ++source) {
            if (per_source_[source] == 0) continue;
            const Stream& stream = streams_[source];
            if (now > stream.last + stream.keep) {
                drop_source(static_cast<std::uint8_t>(source));
            } else {
                next = std::min(next, stream.last + stream.keep);
            }
        }
        next_leaving_ = next;
    }
    if (now > gsa_seen_ + gsa_runs_.keep) {
        if (used_count_ > 0) {
            for (auto& u : used_) u.reset();
            used_count_ = 0;
            for (Signal& s : live()) s.used = false;
        }
        dops_ = {};
    }
}

// The period is the time since the stream's report before; a first report
// keeps what it brought for min_keep_seconds.
void SkyView::Stream::report(double now) {
    if (reported) keep = std::max(min_keep_seconds, keep_periods * std::min(now - last, max_period_seconds));
    reported = true;
    last = now;
}

// $GPGSV,3,1,12,05,06,110,19,10,24,284,34,13,37,124,29,15,63,083,11,1*60
// Fields 1 and 2: parts in the sequence (1-9) and this part's number; 3: the
// satellites in view; then per satellite its number, elevation (degrees),
// azimuth (degrees true) and C/N0 (dB-Hz, empty when not tracked); last, from
// NMEA 4.10 on, the signal ID, which leaves one field over the 4 of each block.
// A part's signal ID is its own satellites'; a Quectel LC79D ends a GPS
// sequence of L1 parts without an ID with one of L5 satellites, no positions:
// $GPGSV,3,3,10,06,,,40,09,,,27,30,,,39,8*6B
Outcome SkyView::observe_gsv(std::string_view sentence, std::size_t talker, double now) {
    const GsvFields f(nmea::before_checksum(sentence));
    const std::size_t after_header = f.count() >= 4 ? f.count() - 4 : 0;
    if (f.count() < 4 || f.count() > GsvFields::max_kept || after_header % 4 > 1) return {Observed::malformed, 0};
    const std::size_t blocks = after_header / 4;
    std::int64_t total = 0, part = 0, in_view = 0;
    if (!read_integer(f[1], total) || !read_integer(f[2], part) || !read_integer(f[3], in_view) || total < 1 ||
        total > static_cast<std::int64_t>(max_parts) || part < 1 || part > total || in_view < 0 || in_view > 99)
        return {Observed::malformed, 0};
    std::uint8_t signal_id = 0;
    if (after_header % 4 == 1) {
        const std::string_view id_text = f[f.count() - 1];
        if (!id_text.empty()) {
            const auto id = read_signal_id(id_text);
            if (!id) return {Observed::malformed, 0};
            signal_id = *id;
        }
    }

    Assembly& a = assemblies_[talker];
    // A first part starts a sequence afresh; a part out of order, or of a
    // sequence of another length, ends the one under way and is dropped.
    if (part == 1) {
        a.total = static_cast<std::uint8_t>(total);
        a.next = 1;
        a.count = 0;
        a.signal_ids = 0;
        a.any_without_position = false;
    } else if (a.total != total || a.next != part) {
        a.total = 0;
        return {Observed::malformed, 0};
    }
    a.signal_ids = static_cast<std::uint16_t>(a.signal_ids | 1u << signal_id);

    Outcome outcome{Observed::gsv_part, 0};
    const std::optional<System> hint = talker_system(talker);
    bool without_position = false;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t i = 4 + b * 4;
        const std::string_view number_text = f[i], elevation_text = f[i + 1], azimuth_text = f[i + 2],
                               cn0_text = f[i + 3];
        if (number_text.empty() && elevation_text.empty() && azimuth_text.empty() && cn0_text.empty())
            continue;  // padding
        std::int64_t number = 0;
        Satellite sat{};
        const bool known = read_integer(number_text, number) && number_in_system(hint, number, sat);
        int elevation = 0, azimuth = 0, cn0 = 0;
        const Read e = read_in_range(elevation_text, -90, 90, elevation);
        const Read z = read_in_range(azimuth_text, 0, 359, azimuth);
        const Read c = read_in_range(cn0_text, 0, 99, cn0);
        if (!known || e == Read::bad || z == Read::bad || c == Read::bad || a.count >= a.blocks.size()) {
            ++outcome.dropped_blocks;
            continue;
        }
        Part& p = a.blocks[a.count++];
        p.system = sat.system;
        p.number = sat.number;
        p.signal_id = signal_id;
        p.elevation =
            e == Read::value ? std::optional<std::int16_t>(static_cast<std::int16_t>(elevation)) : std::nullopt;
        p.azimuth = z == Read::value ? std::optional<std::int16_t>(static_cast<std::int16_t>(azimuth)) : std::nullopt;
        p.cn0 = c == Read::value ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(cn0)) : std::nullopt;
        without_position |= e != Read::value && z != Read::value;
    }
    a.any_without_position |= without_position;
    if (part < total) {
        a.next = static_cast<std::uint8_t>(part + 1);
        return outcome;
    }
    commit(talker, a, now);
    a.total = 0;
    outcome.kind = Observed::gsv_complete;
    return outcome;
}

// A complete sequence replaces what its streams (its talker with each signal
// ID its parts carried) said before.
void SkyView::commit(std::size_t talker, const Assembly& assembly, double now) {
    for (unsigned ids = assembly.signal_ids; ids != 0; ids &= ids - 1)
        drop_source(source_of(talker, static_cast<std::uint8_t>(std::countr_zero(ids))));
    for (std::size_t i = 0; i < assembly.count; ++i) {
        const Part& p = assembly.blocks[i];
        const std::uint8_t signal_id = p.signal_id;
        const std::uint8_t source = source_of(talker, signal_id);
        // A satellite once per signal: a repeat within the sequence replaces
        // the earlier block; a satellite another stream already holds on the
        // same signal (GP and GN talkers of one receiver) too. The search
        // runs only for the rare satellite that is held.
        Signal* slot = nullptr;
        auto& held_here = held_[signal_id][static_cast<std::size_t>(p.system)];
        if (held_here.test(p.number)) {
            for (Signal& s : live()) {
                if (s.system == p.system && s.number == p.number && s.signal_id == signal_id) {
                    slot = &s;
                    --per_source_[s.source];
                    break;
                }
            }
        }
        if (!slot) {
            if (count_ == max_signals) break;
            slot = &append();
            held_here.set(p.number);
        }
        ++per_source_[source];
        // Member by member: a whole Signal built aside and copied in costs
        // more than the block it comes from.
        Signal& s = *slot;
        s.system = p.system;
        s.number = p.number;
        s.signal_id = signal_id;
        s.band = band_of(p.system, signal_id);
        s.elevation = p.elevation;
        s.azimuth = p.azimuth;
        s.cn0 = p.cn0;
        s.used = used_[static_cast<std::size_t>(p.system)].test(p.number);
        s.seen = now;
        s.source = source;
    }
    for (unsigned ids = assembly.signal_ids; ids != 0; ids &= ids - 1) {
        Stream& stream = streams_[source_of(talker, static_cast<std::uint8_t>(std::countr_zero(ids)))];
        stream.report(now);
        next_leaving_ = std::min(next_leaving_, stream.last + stream.keep);
    }
    if (assembly.any_without_position) fill_positions();
}

// A signal sent without a position takes its satellite's from another of its
// signals in the view: the LC79D gives L5 satellites' positions only with
// their L1 signal, in the parts before. Where several have one, the latest
// in the view's order (the most recently reported) gives it.
void SkyView::fill_positions() {
    struct Position {  // plain, so that the table below is not cleared at each call
        std::int16_t elevation, azimuth;
        bool has_elevation, has_azimuth;
    };
    std::array<std::array<Position, 256>, system_count> at;  // valid where `placed` is set
    std::array<std::bitset<256>, system_count> placed{};
    bool any_without = false;
    for (const Signal& s : live()) {
        const auto system = static_cast<std::size_t>(s.system);
        if (s.elevation || s.azimuth) {
            placed[system].set(s.number);
            at[system][s.number] = {s.elevation.value_or(0), s.azimuth.value_or(0), s.elevation.has_value(),
                                    s.azimuth.has_value()};
        } else {
            any_without = true;
        }
    }
    if (!any_without) return;
    for (Signal& s : live()) {
        const auto system = static_cast<std::size_t>(s.system);
        if (s.elevation || s.azimuth || !placed[system].test(s.number)) continue;
        const Position& from = at[system][s.number];
        if (from.has_elevation) s.elevation = from.elevation;
        if (from.has_azimuth) s.azimuth = from.azimuth;
    }
}

// Drops a stream's signals, the others keeping their order. The stream that
// completes a sequence is most often the one that completed longest ago, so
// its signals lead the view and only the window's start moves.
void SkyView::drop_source(std::uint8_t source) {
    const std::span<Signal> v = live();
    std::size_t left = per_source_[source];
    std::size_t k = 0, kept = 0;
    for (; left > 0 && k < v.size(); ++k) {
        if (v[k].source == source) {
            forget(v[k]);
            --left;
            continue;
        }
        if (kept != k) v[kept] = v[k];
        ++kept;
    }
    // v[0, kept) stays, v[kept, k) is free, v[k, end) has none of the stream.
    if (kept == 0) {
        first_ += k;
    } else {
        std::copy(v.begin() + static_cast<std::ptrdiff_t>(k), v.end(), v.begin() + static_cast<std::ptrdiff_t>(kept));
    }
    count_ -= k - kept;
}

// What the view keeps of a signal besides the signal itself.
void SkyView::forget(const Signal& signal) {
    --per_source_[signal.source];
    held_[signal.signal_id][static_cast<std::size_t>(signal.system)].reset(signal.number);
}

// A new signal's place at the view's end (the caller keeps to max_signals).
Signal& SkyView::append() {
    if (first_ + count_ == signals_.size()) {
        const std::span<Signal> v = live();
        std::copy(v.begin(), v.end(), signals_.begin());
        first_ = 0;
    }
    return signals_[first_ + count_++];
}

// $GNGSA,A,3,13,16,21,15,10,29,27,20,,,,,1.05,0.64,0.83,1*03
// Field 1: selection mode (M/A); 2: fix mode (1 none, 2 2D, 3 3D); 3-14: the
// numbers of the satellites used, empty fields unused; 15-17: PDOP, HDOP,
// VDOP; 18, from NMEA 4.11 on, the system ID. Receivers send one GSA per
// system each epoch, in a run with no other sentence between: the run is the
// epoch's set of used satellites, and a new run (or a system ID the run has
// already had) starts the next one.
// A SiRF receiver sends field 18 too, but not as a system ID:
// $GPGSA,A,3,25,32,12,14,,,,,,,,,2.1,1.1,1.8,1.2*39
// so what is not one of 4.11's codes (1-6) reads as no system ID, the talker
// or the numbering deciding as for receivers before 4.11.
Outcome SkyView::observe_gsa(std::string_view sentence, std::size_t talker, double now) {
    const GsaFields f(nmea::before_checksum(sentence));
    if (f.count() < 18 || f.count() > 19) return {Observed::malformed, 0};
    std::optional<System> hint = talker_system(talker);
    std::uint8_t id_bit = 0;
    std::int64_t id = 0;
    if (f.count() == 19 && read_integer(f[18], id)) {
        if (const std::optional<System> system = system_of_id(id)) {
            hint = system;
            id_bit = static_cast<std::uint8_t>(1u << id);
        }
    }
    if (!gsa_run_open_ || (gsa_ids_seen_ & id_bit) != 0) {
        for (auto& u : used_) u.reset();
        used_count_ = 0;
        gsa_ids_seen_ = 0;
        gsa_runs_.report(now);
    }
    gsa_run_open_ = true;
    gsa_ids_seen_ |= id_bit;
    gsa_seen_ = now;

    Outcome outcome{Observed::gsa, 0};
    for (std::size_t i = 3; i <= 14; ++i) {
        if (f[i].empty()) continue;
        std::int64_t number = 0;
        Satellite sat{};
        if (!read_integer(f[i], number) || !number_in_system(hint, number, sat) || used_count_ >= max_used) {
            ++outcome.dropped_blocks;
            continue;
        }
        auto& bits = used_[static_cast<std::size_t>(sat.system)];
        if (!bits.test(sat.number)) {
            bits.set(sat.number);
            ++used_count_;
        }
    }
    // Every GSA of an epoch carries the DOPs of the whole solution; 99.99 is
    // what many receivers send without one, and is shown as it is.
    const auto dop = [](std::string_view text) -> std::optional<double> {
        const auto v = nmea::parse_number(text);
        if (!v || !(*v > 0.0 && *v < 100.0)) return std::nullopt;
        return v;
    };
    dops_ = Dops{dop(f[15]), dop(f[16]), dop(f[17])};
    mark_used();
    return outcome;
}

void SkyView::mark_used() {
    for (Signal& s : live()) {
        s.used = used_[static_cast<std::size_t>(s.system)].test(s.number);
    }
}

std::size_t SkyView::in_view(System system) const {
    std::bitset<256> seen;
    for (const Signal& s : signal_list())
        if (s.system == system) seen.set(s.number);
    return seen.count();
}

std::size_t SkyView::used(System system) const {
    std::bitset<256> seen;
    for (const Signal& s : signal_list())
        if (s.system == system && s.used) seen.set(s.number);
    return seen.count();
}

namespace {
// Each satellite's strongest C/N0 over its signals, of those that pass. The
// strongest are found in one pass over the signals, not one per satellite:
// the raw log reader asks this at every epoch of a day's log.
template <typename Pass>
std::size_t strongest_per_satellite(std::span<const Signal> signals, Pass pass,
                                    std::array<std::uint8_t, SkyView::max_signals>& out) {
    std::array<std::array<std::uint8_t, 256>, system_count> best;  // valid where `tracked` is set
    std::array<std::bitset<256>, system_count> tracked{};
    for (const Signal& s : signals) {
        if (!s.cn0) continue;
        const auto system = static_cast<std::size_t>(s.system);
        std::uint8_t& b = best[system][s.number];
        if (!tracked[system].test(s.number)) {
            tracked[system].set(s.number);
            b = *s.cn0;
        } else if (*s.cn0 > b) {
            b = *s.cn0;
        }
    }
    std::size_t n = 0;
    std::array<std::bitset<256>, system_count> done{};
    for (const Signal& s : signals) {
        if (!pass(s) || !s.cn0) continue;
        auto& d = done[static_cast<std::size_t>(s.system)];
        if (d.test(s.number)) continue;
        d.set(s.number);
        out[n++] = best[static_cast<std::size_t>(s.system)][s.number];
    }
    return n;
}

std::optional<double> mean(const std::uint8_t* first, std::size_t n) {
    if (n == 0) return std::nullopt;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += first[i];
    return sum / static_cast<double>(n);
}
}  // namespace

std::optional<double> SkyView::mean_cn0_used() const {
    std::array<std::uint8_t, max_signals> cn0{};
    const std::size_t n = strongest_per_satellite(
        signal_list(), [](const Signal& s) { return s.used; }, cn0);
    return mean(cn0.data(), n);
}

// The four strongest satellites: the usual receiver-quality figure, little
// moved by how many weak satellites low on the horizon happen to be tracked.
std::optional<double> SkyView::mean_cn0_strongest4() const {
    std::array<std::uint8_t, max_signals> cn0{};
    const std::size_t n = strongest_per_satellite(
        signal_list(), [](const Signal&) { return true; }, cn0);
    const std::size_t k = std::min<std::size_t>(n, 4);
    std::partial_sort(cn0.begin(), cn0.begin() + static_cast<std::ptrdiff_t>(k),
                      cn0.begin() + static_cast<std::ptrdiff_t>(n), std::greater<>());
    return mean(cn0.data(), k);
}

}  // namespace sky
