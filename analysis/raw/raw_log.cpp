#include "raw_log.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "chars.hpp"
#include "csv_rows.hpp"
#include "decoder.hpp"
#include "fix.hpp"
#include "line_assembler.hpp"
#include "log_format.hpp"
#include "number.hpp"
#include "sentence.hpp"
#include "sentence_kinds.hpp"
#include "sky.hpp"

namespace analysis::raw {
namespace {

using nmea::is_digit;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t ns_per_s = 1'000'000'000;
constexpr std::int64_t ns_per_day = 86'400 * ns_per_s;
constexpr std::int64_t half_day_ns = ns_per_day / 2;
constexpr std::size_t sky_batch_bytes = std::size_t{1} << 20;

// Floor division, for days before the first epoch's (negative times).
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

// ---------------------------------------------------------------- sentences

// The sentences an epoch is made of are nmea::sentence_kinds, by type,
// whatever the talker. Of them, the recorder's decoder (nmea::parse_nmea)
// reads these, and the sky view, on its own thread, GSA and GSV.
constexpr bool read_by_decoder(nmea::Type type) {
    using nmea::Type;
    return type == Type::gga || type == Type::rmc || type == Type::vtg || type == Type::gst;
}
constexpr bool read_by_sky(nmea::Type type) {
    return type == nmea::Type::gsa || type == nmea::Type::gsv;
}

// "$GPGGA": a start character and an address.
bool is_address(std::string_view a) {
    return !a.empty() && nmea::is_address(a.substr(1));
}

// A byte that no NMEA text holds: a control other than tab and the line end,
// DEL, or anything beyond ASCII. Every byte is taken, with no branch on each.
bool has_binary(std::string_view raw) {
    unsigned found = 0;
    for (const char ch : raw) {
        const auto c = static_cast<unsigned char>(ch);
        found |= static_cast<unsigned>(c >= 0x7F) |
                 (static_cast<unsigned>(c < 0x20) & (c != '\t') & (c != '\n') & (c != '\r'));
    }
    return found != 0;
}

// Where the next sentence starts: its '$' or '!'. Two searches for one byte
// each (memchr, many bytes at a time) cost less than a test of every byte,
// and find_first_of searches the set anew for every byte.
std::size_t start_of_sentence(std::string_view text, std::size_t from) {
    const std::size_t dollar = text.find('$', from);
    const std::size_t bang = text.substr(0, dollar).find('!', from);
    return bang != std::string_view::npos ? bang : dollar;
}

// A sentence as it runs from its start character: up to two characters
// after its first '*' (its checksum), else to the end.
std::string_view sentence_at(std::string_view text) {
    const std::size_t star = text.find('*');
    return star == std::string_view::npos ? text : text.substr(0, std::min(text.size(), star + 3));
}

using nmea::read_time_of_day;
using nmea::TimeOfDay;

std::optional<int> read_int(std::string_view digits) {
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) return std::nullopt;
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// A date of a receiver: from 1980, when GPS time begins, to 2999, so that
// any date carried over the midnights of a log keeps four digits of year.
std::optional<std::chrono::year_month_day> make_date(std::optional<int> y, std::optional<int> m, std::optional<int> d) {
    if (!y || !m || !d || *y < 1980 || *y > 2999) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{*y}, std::chrono::month{static_cast<unsigned>(*m)},
                                           std::chrono::day{static_cast<unsigned>(*d)}};
    if (!date.ok()) return std::nullopt;
    return date;
}

// RMC's ddmmyy; two-digit years from 80 are 19xx (GPS time began in 1980).
std::optional<std::chrono::year_month_day> read_rmc_date(std::string_view f) {
    if (f.size() != 6) return std::nullopt;
    const auto year = read_int(f.substr(4, 2));
    return make_date(year ? std::optional<int>(*year + (*year >= 80 ? 1900 : 2000)) : std::nullopt,
                     read_int(f.substr(2, 2)), read_int(f.substr(0, 2)));
}

// ZDA's day, month and four-digit year.
std::optional<std::chrono::year_month_day> read_zda_date(std::string_view day, std::string_view month,
                                                         std::string_view year) {
    if (year.size() != 4) return std::nullopt;
    return make_date(read_int(year), read_int(month), read_int(day));
}

// What is counted of each problem kind.
struct Tally {
    std::size_t count = 0;
    std::size_t first_line = 0;
    double seconds = 0;

    void note(std::size_t line) {
        if (count++ == 0) first_line = line;
    }
};
using Tallies = std::array<Tally, 7>;
using Kind = Problem::Kind;

Tally& at(Tallies& tallies, Kind kind) {
    return tallies[static_cast<std::size_t>(kind)];
}

// ---------------------------------------------------------------- the sky

// The systems whose satellites in view have a column (SBAS satellites do not
// give positions).
constexpr std::array<sky::System, 6> view_systems = {sky::System::gps,    sky::System::glonass, sky::System::galileo,
                                                     sky::System::beidou, sky::System::qzss,    sky::System::navic};

// What the sky view says at the end of each epoch, a column each: the table
// takes them as they are.
struct SkyColumns {
    std::vector<double> pdop, hdop, vdop, cn0_used;
    std::array<std::vector<double>, view_systems.size()> in_view;

    void reserve(std::size_t rows) {
        for (auto* column : {&pdop, &hdop, &vdop, &cn0_used}) column->reserve(rows);
        for (auto& column : in_view) column.reserve(rows);
    }
};

// The GSV and GSA sentences go to the sky view on a second thread: decoding
// GSV is most of the work of a multi-GNSS log. The reader hands over a batch
// of sentences (copied, with the epoch's clock) and end-of-epoch marks after
// about a megabyte of the file, and waits for the batch before that one first.
class alignas(64) SkyFeed {
public:
    SkyFeed() : view_(std::make_unique<sky::SkyView>()) {}
    SkyFeed(const SkyFeed&) = delete;
    SkyFeed& operator=(const SkyFeed&) = delete;
    ~SkyFeed() {
        if (worker_.joinable()) worker_.join();
    }

    void add_sentence(std::string_view sentence, double now, std::size_t line) {
        filling_.items.push_back({filling_.text.size(), sentence.size(), Item::sentence, now, line});
        filling_.text.append(sentence);
        last_was_gsa_ = sentence.substr(3, 3) == "GSA";
    }
    // Any other sentence ends a run of GSAs (the epoch's used satellites).
    void add_other(double now) {
        if (!last_was_gsa_) return;
        filling_.items.push_back({0, 0, Item::other, now, 0});
        last_was_gsa_ = false;
    }
    void end_epoch(double now) { filling_.items.push_back({0, 0, Item::epoch_end, now, 0}); }
    // The clock of what came before the first time of the log, once it is known.
    void set_clock_of_waiting(double now) {
        for (Item& item : filling_.items) item.now = now;
    }

    // Starts the batch filled so far on the thread, once the one before is done.
    void hand_over() {
        wait();
        std::swap(filling_, running_);
        filling_.items.clear();
        filling_.text.clear();
        worker_ = std::thread([this] {
            try {
                run(running_);
            } catch (...) {
                failure_ = std::current_exception();
            }
        });
    }
    void wait() {
        if (worker_.joinable()) worker_.join();
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

    SkyColumns& samples() { return samples_; }
    // Room for `rows` epochs, made while no batch runs.
    void reserve(std::size_t rows) {
        wait();
        samples_.reserve(rows);
    }
    const Tallies& tallies() const { return tallies_; }

private:
    struct Item {
        std::size_t offset;
        std::size_t size;
        enum : std::uint8_t { sentence, other, epoch_end } kind;
        double now;
        std::size_t line;
    };
    struct Batch {
        std::string text;
        std::vector<Item> items;
    };

    void run(const Batch& batch) {
        sky::SkyView& view = *view_;
        const std::string_view text = batch.text;
        for (const Item& item : batch.items) {
            if (item.kind == Item::epoch_end) {
                view.expire(item.now);
                add_sample();
                continue;
            }
            const std::string_view sentence = text.substr(item.offset, item.size);
            const sky::Outcome outcome = view.observe(sentence, item.now);
            if (outcome.kind == sky::Observed::gsv_complete) any_gsv_ = true;
            if (outcome.kind == sky::Observed::bad_checksum) at(tallies_, Kind::bad_checksum).note(item.line);
            if (outcome.kind == sky::Observed::malformed) {
                // Without a checksum, a sentence of too few fields was cut short.
                const bool cut = sentence.find('*') == std::string_view::npos;
                at(tallies_, cut ? Kind::truncated : Kind::malformed).note(item.line);
            }
        }
    }

    // The figures of sky::summarize that the table keeps, read from the view
    // alone: the summary's others (the four strongest, the numbers used)
    // would add about a tenth to the time a day's log takes.
    void add_sample() {
        const sky::SkyView& view = *view_;
        const auto value = [](const std::optional<double>& v) { return v ? *v : nan; };
        samples_.pdop.push_back(value(view.dops().pdop));
        samples_.hdop.push_back(value(view.dops().hdop));
        samples_.vdop.push_back(value(view.dops().vdop));
        samples_.cn0_used.push_back(value(view.mean_cn0_used()));
        for (std::size_t i = 0; i < view_systems.size(); ++i) {
            samples_.in_view[i].push_back(any_gsv_ ? static_cast<double>(view.in_view(view_systems[i])) : nan);
        }
    }

    // The reader's side.
    Batch filling_;
    bool last_was_gsa_ = false;
    std::thread worker_;
    // The worker's side: touched by the worker only while it runs, read by the
    // reader after wait(). On cache lines of its own, which the reader's
    // writes (one a sentence) do not take away from the worker.
    alignas(64) Batch running_;
    std::unique_ptr<sky::SkyView> view_;
    SkyColumns samples_;
    Tallies tallies_{};
    bool any_gsv_ = false;
    std::exception_ptr failure_;
};

// ---------------------------------------------------------------- the reader

// The columns gathered, one entry per epoch.
struct Rows {
    std::vector<std::int64_t> time_ns;  // since midnight of the first epoch's day
    TextColumn fractions;               // of the second, as the receiver wrote it
    std::vector<std::size_t> lines;     // where each epoch's time first came
    std::vector<double> altitude, latitude, longitude, speed, lat_error, lon_error, alt_error;
    TextColumn rtk_status;
    std::vector<double> satellites, gga_hdop, correction_age;
    TextColumn station;

    void reserve(std::size_t rows) {
        time_ns.reserve(rows);
        lines.reserve(rows);
        for (auto* column : {&altitude, &latitude, &longitude, &speed, &lat_error, &lon_error, &alt_error, &satellites,
                             &gga_hdop, &correction_age}) {
            column->reserve(rows);
        }
        fractions.reserve(rows, rows * 3);  // ".50"
        rtk_status.reserve(rows, rows);
        station.reserve(rows, rows * 4);  // "0133"
    }
};

class Reader {
public:
    Reader() { start_epoch(); }

    // Room for the epochs of a log of `total_bytes`, judged from those in the
    // bytes read so far: the columns then grow once, not by doubling, which
    // leaves up to half of each unused and, while it copies, holds both.
    void expect(std::uint64_t total_bytes) {
        const std::size_t epochs = rows_.time_ns.size();
        if (epochs < 16 || bytes_fed_ == 0 || total_bytes <= bytes_fed_) return;
        const double scale = static_cast<double>(total_bytes) / static_cast<double>(bytes_fed_);
        const auto rows = static_cast<std::size_t>(static_cast<double>(epochs) * scale * 1.05) + 16;
        rows_.reserve(rows);
        sky_.reserve(rows);
    }

    // Bytes in any pieces; lines may run across them.
    void feed(std::string_view bytes) {
        bytes_fed_ += bytes.size();
        const auto on_line = [this](std::string_view line) { take_line(line); };
        while (!bytes.empty()) {
            const auto* lf = static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
            const std::size_t n = lf != nullptr ? static_cast<std::size_t>(lf - bytes.data()) + 1 : bytes.size();
            const std::string_view raw = bytes.substr(0, n);
            line_binary_ = line_binary_ || has_binary(raw);
            line_started_ = true;
            assembler_.feed(raw, on_line);
            if (lf != nullptr) end_line();
            bytes.remove_prefix(n);
            // Batches of about a megabyte: the sky's thread reads the text
            // while it is still in the cache the reader wrote it to.
            since_hand_over_ += n;
            if (since_hand_over_ >= sky_batch_bytes) {
                sky_.hand_over();
                since_hand_over_ = 0;
            }
        }
    }

    RawReadResult finish() {
        assembler_.flush([this](std::string_view line) { take_line(line); });
        const std::size_t lines = line_started_ ? line_ : line_ - 1;
        if (line_started_) end_line();
        if (epoch_.timed) close_epoch();
        sky_.hand_over();
        sky_.wait();
        if (rows_.time_ns.empty()) return {std::nullopt, RawReadError{RawReadError::Kind::no_epoch, {}}, false};

        RawLog log;
        log.lines = lines;
        log.dated = first_day_.has_value();
        note_gaps();
        if (!log.dated) {
            Tally& no_date = at(tallies_, Kind::no_date);
            no_date.count = rows_.time_ns.size();
            no_date.first_line = rows_.lines.front();
        }
        for (std::size_t k = 0; k < tallies_.size(); ++k) {
            Tally t = tallies_[k];
            const Tally& s = sky_.tallies()[k];
            if (s.count > 0) {
                t.first_line = t.count > 0 ? std::min(t.first_line, s.first_line) : s.first_line;
                t.count += s.count;
            }
            if (t.count > 0) log.problems.push_back({static_cast<Kind>(k), t.count, t.first_line, t.seconds});
        }
        log.table = table();
        return {std::move(log), std::nullopt, false};
    }

private:
    // The epoch in progress.
    struct Epoch {
        bool timed = false;
        std::int64_t tod_ns = 0;
        std::array<char, 10> fraction{};
        std::size_t fraction_size = 0;
        std::size_t line = 0;
        double satellites = nan, hdop = nan, correction_age = nan;
        std::string station;
    };

    // A line that held binary is counted once, wherever its binary was: dropped
    // by the assembler as invalid UTF-8, before a sentence or within one.
    void end_line() {
        if (line_binary_) at(tallies_, Kind::binary_skipped).note(line_);
        ++line_;
        line_binary_ = false;
        line_started_ = false;
    }

    // Text outside any sentence: binary when its line held bytes no NMEA
    // text has, otherwise the stray end of a sentence whose start was lost.
    void stray(std::string_view text) {
        if (!line_binary_ && !nmea::trim_white_space(text).empty()) at(tallies_, Kind::truncated).note(line_);
    }

    // A cleaned line: sentences start at '$' or '!' and end at their "*hh",
    // at the next start or at the end of the line.
    void take_line(std::string_view line) {
        // A logger's note ("# u-center 23.08, ZED-F9P"): no sentence, proprietary
        // or not, starts with '#'. A piece of binary that does (a frame cut
        // at the assembler's bound) is read on: a sentence may follow in it.
        if (!line_binary_ && line.starts_with('#')) return;
        const auto next_start = [&](std::size_t from) { return start_of_sentence(line, from); };
        std::size_t at_start = next_start(0);
        stray(line.substr(0, at_start));
        while (at_start != std::string_view::npos) {
            const std::size_t next = next_start(at_start + 1);
            const std::string_view piece = line.substr(at_start, next - at_start);
            const std::string_view sentence = sentence_at(piece);
            stray(piece.substr(sentence.size()));
            take_sentence(sentence, next != std::string_view::npos);
            at_start = next;
        }
    }

    void take_sentence(std::string_view sentence, bool cut_by_next) {
        const std::string_view body = nmea::before_checksum(sentence);
        const std::string_view address = body.substr(0, body.find(','));
        // Talker and type ("$GNGSA"); a talker starting with 'P' is proprietary ("$PQGSA").
        const bool standard = address.size() == 6 && address[1] != 'P';
        const bool is_gsa = standard && address.substr(3) == "GSA";
        if (!is_gsa) sky_.add_other(sky_now_);
        const bool addressed = is_address(address);
        if (!addressed && line_binary_) return;  // a '$' byte inside binary data
        const nmea::SentenceKind* kind = standard ? nmea::kind_of(address.substr(3)) : nullptr;
        const bool cut_short = cut_by_next && sentence.find('*') == std::string_view::npos;
        if (kind != nullptr && read_by_sky(kind->type) && !cut_short) {
            // Its checksum and fields are the sky view's to check, on its thread.
            sky_.add_sentence(sentence, sky_now_, line_);
            return;
        }
        const nmea::Checksum checksum = nmea::check_checksum(sentence);
        if (checksum == nmea::Checksum::bad) {
            at(tallies_, Kind::bad_checksum).note(line_);
            return;
        }
        // A sentence of too few fields or a broken address: cut short when
        // it came without a checksum, unreadable when the checksum is good.
        const Kind unusable = checksum == nmea::Checksum::good ? Kind::malformed : Kind::truncated;
        if (!addressed || cut_short) {
            at(tallies_, unusable).note(line_);
            return;
        }
        if (kind == nullptr) return;  // another kind, or proprietary
        const nmea::Fields f(body);
        if (f.count() < kind->min_fields) {
            at(tallies_, unusable).note(line_);
            return;
        }
        std::optional<TimeOfDay> time;
        if (kind->time_field != 0 && !f[kind->time_field].empty()) {
            time = read_time_of_day(f[kind->time_field]);
            if (!time) {
                at(tallies_, Kind::malformed).note(line_);
                return;
            }
            at_time(*time);
        }
        if (read_by_decoder(kind->type)) nmea::parse_nmea(sentence, fix_, prev_pos_);
        if (kind->type == nmea::Type::gga && time) {
            // The recorder's decoder takes nothing of a GGA without a time;
            // these fields likewise.
            const auto number = [](std::string_view text) {
                const auto v = nmea::parse_number(text);
                return v ? *v : nan;
            };
            epoch_.satellites = number(f[7]);
            epoch_.hdop = number(f[8]);
            epoch_.correction_age = number(f[13]);
            epoch_.station.assign(nmea::trim_white_space(f[14]));
        }
        if (time && kind->date != nmea::DateForm::none && !first_day_) {
            const std::size_t d = kind->date_field;
            if (f[d].empty()) return;
            const auto date =
                kind->date == nmea::DateForm::ddmmyy ? read_rmc_date(f[d]) : read_zda_date(f[d], f[d + 1], f[d + 2]);
            if (!date) {
                at(tallies_, Kind::malformed).note(line_);
                return;
            }
            // The date of this epoch; the first epoch's day lies the midnights
            // between before it. A leap second (23:59:60, the day's 86,400th
            // second) is still its own day's.
            const std::int64_t leap = time->ns >= ns_per_day ? ns_per_s : 0;
            first_day_ =
                std::chrono::sys_days(*date).time_since_epoch().count() - floor_div(epoch_ns_ - leap, ns_per_day);
        }
    }

    // A sentence with a time: the same epoch, or the next one.
    void at_time(const TimeOfDay& time) {
        if (epoch_.timed && epoch_.tod_ns == time.ns) return;
        if (epoch_.timed) {
            close_epoch();
            start_epoch();
        }
        epoch_.timed = true;
        epoch_.tod_ns = time.ns;
        epoch_.fraction_size = std::min(time.fraction.size(), epoch_.fraction.size());
        std::copy_n(time.fraction.data(), epoch_.fraction_size, epoch_.fraction.data());
        epoch_.line = line_;

        if (!any_epoch_) {
            epoch_ns_ = time.ns;
            sky_now_ = static_cast<double>(epoch_ns_) / ns_per_s;
            sky_.set_clock_of_waiting(sky_now_);
        } else {
            // The nearest reading of the new time of day: more than 12 hours
            // below the last one is past midnight, less is a step back.
            std::int64_t step = time.ns - last_tod_ns_;
            if (step < -half_day_ns) step += ns_per_day;
            if (step >= half_day_ns) step -= ns_per_day;
            epoch_ns_ = last_epoch_ns_ + step;
            if (step < 0) {
                Tally& back = at(tallies_, Kind::time_went_back);
                back.note(line_);
                back.seconds = std::max(back.seconds, static_cast<double>(-step) / ns_per_s);
            }
            sky_now_ = std::max(sky_now_, static_cast<double>(epoch_ns_) / ns_per_s);
        }
        any_epoch_ = true;
        last_tod_ns_ = time.ns;
        last_epoch_ns_ = epoch_ns_;
    }

    void start_epoch() {
        // Only what this epoch's sentences give goes in its row.
        fix_.lat = fix_.lon = fix_.alt = fix_.speed = nan;
        fix_.lat_err = fix_.lon_err = fix_.alt_err = nan;
        fix_.rtk.clear();
        epoch_.timed = false;
        epoch_.satellites = epoch_.hdop = epoch_.correction_age = nan;
        epoch_.station.clear();
    }

    void close_epoch() {
        rows_.time_ns.push_back(epoch_ns_);
        rows_.fractions.push_back({epoch_.fraction.data(), epoch_.fraction_size});
        rows_.lines.push_back(epoch_.line);
        rows_.altitude.push_back(fix_.alt);
        rows_.latitude.push_back(fix_.lat);
        rows_.longitude.push_back(fix_.lon);
        rows_.speed.push_back(fix_.speed);
        rows_.lat_error.push_back(fix_.lat_err);
        rows_.lon_error.push_back(fix_.lon_err);
        rows_.alt_error.push_back(fix_.alt_err);
        rows_.rtk_status.push_back(fix_.rtk);
        rows_.satellites.push_back(epoch_.satellites);
        rows_.gga_hdop.push_back(epoch_.hdop);
        rows_.correction_age.push_back(epoch_.correction_age);
        rows_.station.push_back(epoch_.station);
        sky_.end_epoch(sky_now_);
    }

    // Steps between epochs longer than 3 times the median step.
    void note_gaps() {
        const auto& t = rows_.time_ns;
        std::vector<std::int64_t> steps;
        steps.reserve(t.size());
        for (std::size_t i = 1; i < t.size(); ++i) {
            if (t[i] > t[i - 1]) steps.push_back(t[i] - t[i - 1]);
        }
        if (steps.empty()) return;
        const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
        std::nth_element(steps.begin(), middle, steps.end());
        const std::int64_t limit = 3 * *middle;
        Tally& gap = at(tallies_, Kind::gap);
        for (std::size_t i = 1; i < t.size(); ++i) {
            const std::int64_t step = t[i] - t[i - 1];
            if (step <= limit) continue;
            gap.note(rows_.lines[i]);
            gap.seconds = std::max(gap.seconds, static_cast<double>(step) / ns_per_s);
        }
    }

    Table table();

    serial::LineAssembler assembler_;
    std::size_t line_ = 1;             // the line being read, from 1
    bool line_binary_ = false;         // it holds bytes no NMEA text has
    bool line_started_ = false;        // a byte of it has come
    std::size_t since_hand_over_ = 0;  // bytes read since the sky's last batch
    std::uint64_t bytes_fed_ = 0;

    nmea::FixRecord fix_;
    std::optional<nmea::PrevPos> prev_pos_;
    Epoch epoch_;
    bool any_epoch_ = false;
    std::int64_t epoch_ns_ = 0;     // the epoch in progress, since midnight of the first epoch's day
    std::int64_t last_tod_ns_ = 0;  // the time of day of the last epoch
    std::int64_t last_epoch_ns_ = 0;
    double sky_now_ = 0.0;                   // the sky view's clock: the latest epoch time, seconds
    std::optional<std::int64_t> first_day_;  // the first epoch's day, days since 1970-01-01

    Tallies tallies_{};
    Rows rows_;
    SkyFeed sky_;
};

Table Reader::table() {
    Table table;
    const std::size_t rows = rows_.time_ns.size();
    table.rows = rows;
    rows_.lines = {};  // the problems' lines are told already

    // Time: the readings as instants, the date (when known) and the time of
    // day with as many digits of a second as the receiver wrote; those who
    // chart or export it read them so, with no text to parse.
    Column time;
    time.name = log_format::name_of(log_format::Column::time);
    time.kind = ColumnKind::clock;
    time.clocks = ClockColumn(first_day_.has_value());
    time.clocks.reserve(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        const std::int64_t ns = rows_.time_ns[row];
        // A log without a date holds the time of day alone, a time on 1970-01-01.
        const std::int64_t reading =
            first_day_ ? *first_day_ * ns_per_day + ns : ns - floor_div(ns, ns_per_day) * ns_per_day;
        const std::size_t fraction = rows_.fractions[row].size();  // ".10": the point and the digits
        time.clocks.push_back(reading, fraction == 0 ? 0 : static_cast<int>(fraction - 1));
    }
    rows_.fractions = {};
    table.columns.push_back(std::move(time));

    const auto numbers = [&](std::string_view name, std::vector<double>& values) {
        if (std::all_of(values.begin(), values.end(), [](double v) { return std::isnan(v); })) return;
        table.columns.push_back({std::string(name), ColumnKind::number, NumberColumn(std::move(values)), {}});
    };
    // Typed as the CSV reader types a column: numbers when every cell is one.
    const auto texts = [&](std::string_view name, TextColumn& cells, bool keep_text) {
        std::vector<double> values;
        bool all_numbers = !keep_text, any = false;
        for (std::size_t row = 0; row < rows && all_numbers; ++row) {
            if (cells[row].empty()) {
                values.push_back(nan);
                continue;
            }
            any = true;
            const auto v = parse_cell_number(cells[row]);
            if (!v) all_numbers = false;
            values.push_back(v ? *v : nan);
        }
        for (std::size_t row = 0; row < rows && !any; ++row) any = !cells[row].empty();
        if (!any) return;
        if (all_numbers) {
            table.columns.push_back({std::string(name), ColumnKind::number, NumberColumn(std::move(values)), {}});
        } else {
            table.columns.push_back({std::string(name), ColumnKind::text, {}, std::move(cells)});
        }
    };
    using log_format::Column;
    using log_format::name_of;
    numbers(name_of(Column::altitude), rows_.altitude);
    numbers(name_of(Column::latitude), rows_.latitude);
    numbers(name_of(Column::longitude), rows_.longitude);
    numbers(name_of(Column::speed), rows_.speed);
    numbers(name_of(Column::lat_error), rows_.lat_error);
    numbers(name_of(Column::lon_error), rows_.lon_error);
    numbers(name_of(Column::alt_error), rows_.alt_error);
    texts(name_of(Column::rtk_status), rows_.rtk_status, false);

    std::vector<double> time_s(rows);
    for (std::size_t row = 0; row < rows; ++row) time_s[row] = static_cast<double>(rows_.time_ns[row]) / ns_per_s;
    rows_.time_ns = {};
    numbers("Time_s", time_s);
    numbers("Satellites", rows_.satellites);

    SkyColumns& sky = sky_.samples();
    // HDOP from the epoch's GSAs, else from its GGA.
    for (std::size_t row = 0; row < rows; ++row) {
        if (std::isnan(sky.hdop[row])) sky.hdop[row] = rows_.gga_hdop[row];
    }
    rows_.gga_hdop = {};
    numbers("HDOP", sky.hdop);
    numbers("PDOP", sky.pdop);
    numbers("VDOP", sky.vdop);
    numbers("Correction_Age", rows_.correction_age);
    texts("Station", rows_.station, true);
    numbers("CN0_Used", sky.cn0_used);
    for (std::size_t i = 0; i < view_systems.size(); ++i) {
        std::vector<double>& in_view = sky.in_view[i];
        if (std::any_of(in_view.begin(), in_view.end(), [](double n) { return n > 0; })) {
            numbers("InView_" + std::string(sky::system_name(view_systems[i])), in_view);
        }
    }
    return table;
}

// Reads the pieces `next` gives until an empty one, telling progress after
// each but the last and at the end; none when a read fails.
template <class Next>
RawReadResult read_pieces(Next next, std::uint64_t total, const Progress& progress) {
    const auto reader = std::make_unique<Reader>();
    std::uint64_t done = 0;
    for (std::optional<std::string_view> piece; (piece = next()) && !piece->empty();) {
        reader->feed(*piece);
        if (done == 0) reader->expect(total);
        done += piece->size();
        if (progress && done < total && !progress(done, total)) return {std::nullopt, std::nullopt, true};
    }
    RawReadResult result = reader->finish();
    if (progress && !progress(done, std::max(total, done))) return {std::nullopt, std::nullopt, true};
    return result;
}

// ---------------------------------------------------------------- what a file holds

// Text the CSV reader takes: valid UTF-8, the head allowed to end inside a
// character (a Hangul column name cut at 64 KiB).
bool is_text(std::string_view head) {
    const auto bad = nmea::first_invalid_utf8(head);
    if (!bad) return true;
    const auto lead = static_cast<unsigned char>(head[*bad]);
    std::size_t invalid = 0;
    nmea::utf8_sequence(head, *bad, &invalid);
    return lead >= 0xC2 && lead <= 0xF4 && *bad + invalid == head.size();
}

constexpr bool is_hex(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A header of a CSV the table reader reads: two or more names on the first
// line that is not blank, and no row after it wider than it (the reader's
// error; a shorter row lacks its last values). A sentence is no header, nor
// is the tail of one ending in "*hh": a log begun in the middle of a GGA
// has a first line of fifteen fields that no later GGA is wider than.
bool has_csv_header(std::string_view head) {
    if (head.starts_with(log_format::bom)) head.remove_prefix(log_format::bom.size());
    head.remove_prefix(std::min(head.size(), head.find_first_not_of("\r\n")));
    const std::string_view first = head.substr(0, head.find_first_of("\r\n"));
    const std::string_view body = nmea::before_checksum(first);
    if (start_of_sentence(first, 0) == 0 && is_address(body.substr(0, body.find(',')))) return false;
    const std::size_t n = first.size();
    if (n >= 3 && first[n - 3] == '*' && is_hex(first[n - 2]) && is_hex(first[n - 1])) return false;

    RowReader rows(head, 1);
    std::size_t names = 0;
    if (rows.next([&](std::size_t index, std::string_view) { names = index + 1; }) != RowReader::Status::row ||
        names < 2) {
        return false;
    }
    for (;;) {
        std::size_t fields = 0;
        // The end, or a quoted field that the head's end cut.
        if (rows.next([&](std::size_t index, std::string_view) { fields = index + 1; }) != RowReader::Status::row) {
            return true;
        }
        if (fields > names) return false;
    }
}

// Sentences with a good checksum where a receiver's stream starts one: at
// the start of a line, right after the sentence before (its checksum, or cut
// short by this one's start), or after binary bytes (a UBX or RTCM frame,
// a '$' among them). A '$' after text starts none: "1,$GPGGA,..." is a cell.
std::size_t good_sentences(std::string_view head) {
    std::size_t good = 0;
    while (!head.empty()) {
        const std::size_t lf = head.find('\n');
        const std::string_view line = head.substr(0, lf);
        head.remove_prefix(lf == std::string_view::npos ? head.size() : lf + 1);
        // Since the end of the last sentence taken: whether binary came, read
        // up to `scanned` (each byte once, however many '$' follow text).
        std::size_t since = 0, scanned = 0;
        bool binary = false;
        for (std::size_t start = start_of_sentence(line, 0); start != std::string_view::npos;) {
            const std::size_t next = start_of_sentence(line, start + 1);
            binary = binary || has_binary(line.substr(scanned, start - scanned));
            scanned = start;
            if (start == since || binary) {
                const std::string_view sentence = sentence_at(line.substr(start, next - start));
                const std::string_view body = nmea::before_checksum(sentence);
                if (is_address(body.substr(0, body.find(','))) &&
                    nmea::check_checksum(sentence) == nmea::Checksum::good) {
                    ++good;
                }
                since = scanned = start + sentence.size();
                binary = false;
            }
            start = next;
        }
    }
    return good;
}

}  // namespace

bool looks_like_nmea(std::string_view head) {
    if (is_text(head) && has_csv_header(head)) return false;
    return good_sentences(head) > 0;
}

RawReadResult read_raw_log(std::string_view bytes, const Progress& progress) {
    std::size_t at = 0;
    return read_pieces(
        [&]() -> std::optional<std::string_view> {
            const std::string_view piece = bytes.substr(std::min(at, bytes.size()), piece_size);
            at += piece.size();
            return piece;
        },
        bytes.size(), progress);
}

RawReadResult read_raw_log_file(const std::filesystem::path& path, const Progress& progress) {
    errno = 0;
    std::ifstream in;
    in.rdbuf()->pubsetbuf(nullptr, 0);  // unbuffered: each piece read straight into ours
    in.open(path, std::ios::binary);
    const auto system_reason = [](int fallback) {
        return std::generic_category().message(errno != 0 ? errno : fallback);
    };
    if (!in) return {std::nullopt, RawReadError{RawReadError::Kind::cannot_open, system_reason(ENOENT)}, false};
    std::error_code size_error;
    const std::uint64_t size = std::filesystem::file_size(path, size_error);
    std::string buffer(piece_size, '\0');
    bool failed = false;
    RawReadResult result = read_pieces(
        [&]() -> std::optional<std::string_view> {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            if (in.bad()) {
                failed = true;
                return std::nullopt;
            }
            return std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount()));
        },
        size_error ? 0 : size, progress);
    if (failed) return {std::nullopt, RawReadError{RawReadError::Kind::read_failed, system_reason(EIO)}, false};
    return result;
}

}  // namespace analysis::raw
