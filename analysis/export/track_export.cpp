#include "track_export.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "chars.hpp"
#include "chart_data.hpp"
#include "csv_text.hpp"
#include "log_columns.hpp"
#include "log_format.hpp"

namespace track_export {
namespace {

using analysis::Column;
using analysis::ColumnKind;
using analysis::Numbers;
using analysis::Table;
using log_format::name_of;
using nmea::FixQuality;
using Log = log_format::Column;

// An integer as decimal text.
class Integer {
public:
    // Formats straight into chars_; the length is the distance from the start of the array to
    // where to_chars stopped. The result needs no check because the array has room for any 64-bit
    // value.
    explicit Integer(std::int64_t value)
        : size_(static_cast<std::size_t>(std::to_chars(chars_.data(), chars_.data() + chars_.size(), value).ptr -
                                         chars_.data())) {}
    // The view points into this object, so the Integer must live as long as the view is used.
    std::string_view text() const { return {chars_.data(), size_}; }

private:
    // The longest value, -9223372036854775808, takes 20 characters. This member must stay declared
    // before size_: members are initialised in that order, and the other way round the zero fill
    // would wipe the digits that size_'s initialiser had just written.
    std::array<char, 24> chars_{};
    std::size_t size_;
};

// Text gathered in a buffer and handed to the stream in blocks: one
// ostream::write per 64 kB, not one per number.
class Out {
public:
    // The spare 1024 bytes let the text that crosses the block limit be appended without the
    // buffer growing, as long as that text is short. There is no flush on destruction: whatever is
    // still in the buffer then is lost.
    explicit Out(std::ostream& out) : out_(out) { buffer_.reserve(block + 1024); }

    Out& operator<<(std::string_view text) {
        // The text is copied here, so a view of a temporary may be passed. The size is tested
        // after the copy, so a block can be longer than 64 kB by the last piece, and a piece is
        // never split over two writes.
        buffer_ += text;
        if (buffer_.size() >= block) flush();
        return *this;
    }
    // The shortest digits that read back to the same double, in plain decimal
    // form ("37.5", "0.00001", never "1e-05"): XML's decimal has no exponent.
    Out& operator<<(double value) {
        std::array<char, 400> digits;  // the longest: -1.8e308 written out, with room to spare
        // Fixed form without a precision gives the shortest exact digits: 12.0 becomes "12". A NaN
        // or an infinity would come out as "nan" or "inf", which neither format's numbers allow,
        // so callers test for a finite value first.
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
        return *this << std::string_view(digits.data(), static_cast<std::size_t>(end.ptr - digits.data()));
    }
    // The Integer lives until the end of the full expression, by which time its digits are in the
    // buffer. A plain int would be ambiguous between this overload and the one for double, so
    // callers cast.
    Out& operator<<(std::int64_t value) { return *this << Integer(value).text(); }
    void flush() {
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }

private:
    static constexpr std::size_t block = 1 << 16;
    std::ostream& out_;
    std::string buffer_;
};

// An instant as ISO 8601 UTC text, "2026-12-15T13:05:07.10Z".
class IsoTime {
public:
    std::string_view text() const { return {chars_.data(), size_}; }

    // From a clock cell: its date and clock less the offset, the fraction of
    // a second as written. Nothing when the cell is no clock reading or holds
    // no date (a bare "13:05:07").
    static std::optional<IsoTime> from_cell(std::string_view cell, std::chrono::minutes utc_offset) {
        const std::size_t dot = cell.find('.');
        const std::string_view whole = cell.substr(0, dot);
        const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : cell.substr(dot + 1);
        if (whole.find('-') == std::string_view::npos) return std::nullopt;
        auto seconds_read = analysis::parse_date_time(cell);
        if (!seconds_read) return std::nullopt;
        if (dot != std::string_view::npos) {
            for (const char c : fraction) {
                if (!nmea::is_digit(c)) return std::nullopt;
            }
            // Whole seconds read without the fraction: exact, where the
            // double of "07.9999999" may round up to the next second.
            seconds_read = analysis::parse_date_time(whole);
            if (!seconds_read) return std::nullopt;
        }
        return from_parts(static_cast<std::int64_t>(*seconds_read), fraction, utc_offset);
    }

    // From a clock column's row, read as an instant already.
    static std::optional<IsoTime> from_clock(const analysis::ClockColumn& clocks, std::size_t row,
                                             std::chrono::minutes utc_offset) {
        if (!clocks.dated()) return std::nullopt;
        std::string fraction;  // at most nine digits: no allocation
        clocks.append_fraction(row, fraction);
        return from_parts(clocks.whole_seconds(row), fraction, utc_offset);
    }

private:
    // Whole seconds since 1970-01-01 of the clock and the digits of the
    // fraction as written.
    static std::optional<IsoTime> from_parts(std::int64_t whole_seconds, std::string_view fraction,
                                             std::chrono::minutes utc_offset) {
        const auto seconds = std::chrono::sys_seconds{std::chrono::seconds{whole_seconds}} -
                             std::chrono::duration_cast<std::chrono::seconds>(utc_offset);
        const auto day = std::chrono::floor<std::chrono::days>(seconds);
        const std::chrono::year_month_day date{day};
        const std::chrono::hh_mm_ss clock{seconds - day};
        const int year = static_cast<int>(date.year());
        if (year < 1 || year > 9999) return std::nullopt;

        IsoTime iso;
        iso.put(year, 4);
        iso.put_char('-');
        iso.put(static_cast<int>(static_cast<unsigned>(date.month())), 2);
        iso.put_char('-');
        iso.put(static_cast<int>(static_cast<unsigned>(date.day())), 2);
        iso.put_char('T');
        iso.put(static_cast<int>(clock.hours().count()), 2);
        iso.put_char(':');
        iso.put(static_cast<int>(clock.minutes().count()), 2);
        iso.put_char(':');
        iso.put(static_cast<int>(clock.seconds().count()), 2);
        if (!fraction.empty()) {
            iso.put_char('.');
            for (const char c : fraction.substr(0, max_fraction)) iso.put_char(c);
        }
        iso.put_char('Z');
        return iso;
    }

    static constexpr std::size_t max_fraction = 9;  // nanoseconds; more digits say nothing a receiver knows

    // There is no bounds check. The longest text is 19 characters of date and clock, a dot, 9
    // digits and the Z: 30 of the 32 in chars_. A larger max_fraction needs a larger array.
    void put_char(char c) { chars_[size_++] = c; }
    // Writes exactly `width` digits with leading zeros, highest place first: for 7 in width 2,
    // place 1 gives 7 / 10 = 0 and place 0 gives 7, so "07". The value must not be negative.
    void put(int value, int width) {
        for (int place = width - 1; place >= 0; --place) {
            int digit = value;
            for (int i = 0; i < place; ++i) digit /= 10;
            put_char(static_cast<char>('0' + digit % 10));
        }
    }

    std::array<char, 32> chars_{};
    std::size_t size_ = 0;
};

// The columns a track is made of, found once per table.
class Track {
public:
    explicit Track(const Table& table)
        : table_(table),
          lat_(table, name_of(Log::latitude)),
          lon_(table, name_of(Log::longitude)),
          alt_(table, name_of(Log::altitude)),
          quality_(analysis::fix_qualities(table)) {
        if (const auto index = table.find(name_of(Log::time))) {
            if (table.columns[*index].kind != ColumnKind::number) time_ = &table.columns[*index];
        }
        if (const auto index = table.find(name_of(Log::rtk_status))) status_ = &table.columns[*index];
    }

    std::size_t rows() const { return table_.rows; }
    double lat(std::size_t row) const { return lat_[row]; }
    // Longitude 180 is written as -180, the same meridian: GPX allows only -180 <= lon < 180.
    double lon(std::size_t row) const { return lon_[row] == 180.0 ? -180.0 : lon_[row]; }
    double alt(std::size_t row) const { return alt_[row]; }
    // An empty list means that no row has a known quality; otherwise it is indexed by row.
    std::optional<FixQuality> quality(std::size_t row) const { return quality_.empty() ? std::nullopt : quality_[row]; }
    // GGA quality 3 (PPS), which FixQuality counts among the others.
    bool pps(std::size_t row) const {
        if (status_ == nullptr) return false;
        // The column's kind says which of its two lists holds the cells, so it must be tested
        // before either is indexed.
        return status_->kind == ColumnKind::number ? status_->numbers[row] == 3.0 : status_->texts[row] == "3";
    }

    bool is_point(std::size_t row) const {
        const double la = lat_[row], lo = lon_[row];
        // Both 180 and -180 pass here, on the raw value; lon() then folds the first into the
        // second.
        if (!std::isfinite(la) || !std::isfinite(lo) || std::abs(la) > 90.0 || std::abs(lo) > 180.0) return false;
        // An empty optional is unequal to every value, so a row whose quality is unknown stays a
        // point; only a row known to have no fix is dropped.
        return quality(row) != FixQuality::none;
    }

    std::optional<IsoTime> time(std::size_t row, std::chrono::minutes utc_offset) const {
        if (time_ == nullptr) return std::nullopt;
        if (time_->kind == ColumnKind::clock) return IsoTime::from_clock(time_->clocks, row, utc_offset);
        return IsoTime::from_cell(time_->texts[row], utc_offset);
    }

private:
    // time_ and status_ point into this table's columns, so the table must outlive the Track and
    // its columns must not be added to or moved meanwhile.
    const Table& table_;
    Numbers lat_, lon_, alt_;
    std::vector<std::optional<FixQuality>> quality_;
    const Column* time_ = nullptr;
    const Column* status_ = nullptr;
};

// The text for GPX's fix element, or empty when the element is to be left out. GPX has no value
// for RTK, so both RTK states are written as the differential fix they build on.
std::string_view gpx_fix(const Track& track, std::size_t row) {
    const auto quality = track.quality(row);
    if (!quality) return {};
    switch (*quality) {
        case FixQuality::rtk_fixed:
        case FixQuality::rtk_float:
        case FixQuality::dgps:
            return "dgps";
        case FixQuality::gps:
            return "3d";
        case FixQuality::none:  // not a point: see is_point
            return "none";
        case FixQuality::other:
            // Leaves the switch for the test below, the one case where the raw status cell is
            // needed to tell PPS from the rest.
            break;
    }
    return track.pps(row) ? "pps" : std::string_view{};
}

struct KmlStyle {
    const char* id;
    // The order is alpha, blue, green, red, the reverse of HTML's: "ff00a0ff" is opaque with blue
    // 00, green a0 and red ff, an orange.
    const char* colour;  // KML's aabbggrr
};
constexpr KmlStyle fixed_style{"fixed", "ff00c000"};
constexpr KmlStyle float_style{"float", "ff00a0ff"};
constexpr KmlStyle dgps_style{"dgps", "ffff5000"};
constexpr KmlStyle gps_style{"gps", "ff0000ff"};
constexpr KmlStyle other_style{"other", "ff808080"};

// Gives a reference to one of the constants above, so it stays valid. Whatever style is returned
// here must also be in the list write_kml defines, or a placemark would refer to a style the
// document lacks.
const KmlStyle& kml_style(std::optional<FixQuality> quality) {
    if (!quality) return other_style;
    switch (*quality) {
        case FixQuality::rtk_fixed:
            return fixed_style;
        case FixQuality::rtk_float:
            return float_style;
        case FixQuality::dgps:
            return dgps_style;
        case FixQuality::gps:
            return gps_style;
        case FixQuality::other:
        case FixQuality::none:
            break;
    }
    return other_style;
}

void put_coordinates(Out& out, const Track& track, std::size_t row) {
    // Longitude comes first in KML, the reverse of how positions are usually spoken. No space may
    // follow the commas, since white space separates one position from the next.
    out << track.lon(row) << "," << track.lat(row);
    if (std::isfinite(track.alt(row))) out << "," << track.alt(row);
}

}  // namespace

void write_gpx(const Table& table, std::ostream& stream, std::chrono::minutes utc_offset) {
    const Track track(table);
    const Numbers satellites(table, "Satellites");
    // The array's order is the order of the elements in the output, which the schema fixes: hdop,
    // vdop, pdop, after sat.
    const std::pair<const char*, Numbers> dops[] = {
        {"hdop", Numbers(table, "HDOP")}, {"vdop", Numbers(table, "VDOP")}, {"pdop", Numbers(table, "PDOP")}};
    Out out(stream);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"ZELTRA NMEA Reader\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
           "<trk>\n<trkseg>\n";
    for (std::size_t row = 0; row < track.rows(); ++row) {
        // A skipped row does not end the segment: the points before and after it stay neighbours
        // in the one trkseg.
        if (!track.is_point(row)) continue;
        // The children in the order GPX's wptType gives them.
        out << "<trkpt lat=\"" << track.lat(row) << "\" lon=\"" << track.lon(row) << "\">";
        if (std::isfinite(track.alt(row))) out << "<ele>" << track.alt(row) << "</ele>";
        if (const auto time = track.time(row, utc_offset)) out << "<time>" << time->text() << "</time>";
        if (const auto fix = gpx_fix(track, row); !fix.empty()) out << "<fix>" << fix << "</fix>";
        const double count = satellites[row];
        // A NaN fails the first comparison, and 7.5 fails the last. The upper bound comes before
        // the cast, which would be undefined for a double too large for the integer.
        if (count >= 0 && count < 1e9 && count == std::floor(count)) {
            out << "<sat>" << static_cast<std::int64_t>(count) << "</sat>";
        }
        for (const auto& [element, column] : dops) {
            if (std::isfinite(column[row])) out << "<" << element << ">" << column[row] << "</" << element << ">";
        }
        out << "</trkpt>\n";
    }
    out << "</trkseg>\n</trk>\n</gpx>\n";
    out.flush();
}

void write_kml(const Table& table, std::ostream& stream, std::chrono::minutes utc_offset) {
    const Track track(table);
    Out out(stream);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n";
    for (const KmlStyle& style : {fixed_style, float_style, dgps_style, gps_style, other_style}) {
        out << "<Style id=\"" << style.id << "\"><IconStyle><color>" << style.colour
            << "</color><scale>0.5</scale><Icon><href>http://maps.google.com/mapfiles/kml/shapes/shaded_dot.png</href>"
               "</Icon></IconStyle></Style>\n";
    }
    out << "<Style id=\"track\"><LineStyle><color>ffffffff</color><width>2</width></LineStyle></Style>\n"
           "<Folder>\n<name>Points</name>\n";
    // Counted during the first pass so that the second knows whether a line can be drawn at all.
    std::size_t points = 0;
    for (std::size_t row = 0; row < track.rows(); ++row) {
        if (!track.is_point(row)) continue;
        ++points;
        // A Feature's children in KML's order: the time before the style.
        out << "<Placemark>";
        if (const auto time = track.time(row, utc_offset))
            out << "<TimeStamp><when>" << time->text() << "</when></TimeStamp>";
        out << "<styleUrl>#" << kml_style(track.quality(row)).id << "</styleUrl><Point><coordinates>";
        put_coordinates(out, track, row);
        out << "</coordinates></Point></Placemark>\n";
    }
    out << "</Folder>\n";
    if (points >= 2) {  // a LineString needs two positions
        out << "<Placemark>\n<name>Track</name>\n<styleUrl>#track</styleUrl>\n<LineString>\n<coordinates>\n";
        // The same is_point test as in the first pass, so the line runs through exactly the
        // placemarks above, in row order.
        for (std::size_t row = 0; row < track.rows(); ++row) {
            if (!track.is_point(row)) continue;
            put_coordinates(out, track, row);
            out << "\n";
        }
        out << "</coordinates>\n</LineString>\n</Placemark>\n";
    }
    out << "</Document>\n</kml>\n";
    out.flush();
}

void write_csv(const Table& table, std::ostream& stream) {
    Out out(stream);
    // RTK_Status, which the recorder writes as the GGA text, read back as
    // numbers when every cell is a code: written again as the codes ("4",
    // not "4.0").
    const auto status = table.find(name_of(Log::rtk_status));
    std::string line(log_format::bom);
    const auto end_line = [&] {
        line += log_format::line_end;
        out << std::string_view(line);
        line.clear();
    };
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        if (c > 0) line += ',';
        recording::append_field(line, table.columns[c].name);
    }
    end_line();
    for (std::size_t row = 0; row < table.rows; ++row) {
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            if (c > 0) line += ',';
            const Column& column = table.columns[c];
            if (column.kind == ColumnKind::text) {
                recording::append_field(line, column.texts[row]);
            } else if (column.kind == ColumnKind::clock) {
                // The text it stands for, which never needs quotes.
                column.clocks.append_text(row, line);
            } else if (const double value = column.numbers[row]; std::isnan(value)) {
                // empty, as the recorder leaves a value a row lacks
            } else if (c == status && value == std::floor(value) && std::abs(value) < 1e9) {
                line += Integer(static_cast<std::int64_t>(value)).text();
            } else {
                recording::append_real(line, value);
            }
        }
        // A line of one empty field would read back as no line at all.
        if (line.empty()) line = "\"\"";
        end_line();
    }
    out.flush();
}

// Tries the plain name, then numbers from 2 on: for "log" and ".gpx" that is log.gpx, log_2.gpx,
// log_3.gpx. Nothing is created, so a second call before the file is written gives the same name.
std::filesystem::path free_name(const std::filesystem::path& folder, std::string_view stem,
                                std::string_view extension) {
    for (std::int64_t n = 1;; ++n) {
        // The bytes are taken as UTF-8. A path made from char8_t text is read as such on every
        // platform, where one made from plain char would follow the system's narrow encoding on
        // Windows.
        std::u8string name(stem.begin(), stem.end());
        if (n > 1) {
            const Integer number(n);
            name += u8'_';
            // The two calls to text() give iterators into the same array only because `number` is
            // one named object; two temporaries would not make a range.
            name.append(number.text().begin(), number.text().end());
        }
        name.append(extension.begin(), extension.end());
        std::filesystem::path path = folder / std::filesystem::path(name);
        // Only a name known to be free is given; one that cannot be looked
        // at (no permission) is given too, and the write then says why.
        std::error_code error;
        // The link itself is looked at, not its target: a link that points nowhere counts as a
        // taken name, where status() would report it as not found.
        const auto status = std::filesystem::symlink_status(path, error);
        // Without the second condition a folder that cannot be searched would fail for every
        // number alike, and the loop would not end.
        if (status.type() == std::filesystem::file_type::not_found ||
            (error && status.type() == std::filesystem::file_type::none)) {
            return path;
        }
    }
}

}  // namespace track_export
