// A raw log's clock as the rest of the analysis reads it: the CSV written
// again ("CSV로 저장"), GPX times and the chart's clock axis, across midnight,
// without a date and with fractions of a second of any width; the clock
// column that holds it.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "chart_data.hpp"
#include "clock_column.hpp"
#include "raw_log.hpp"
#include "sentence.hpp"
#include "track_export.hpp"

namespace {

// "$body*hh\r\n" with the body's own checksum.
std::string sentence(const std::string& body) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const std::uint8_t sum = nmea::checksum_of(std::string_view(body).substr(1));
    return body + '*' + hex[sum >> 4] + hex[sum & 15] + "\r\n";
}

// A GGA at `time` (hhmmss[.f]) at a fixed place, RTK fixed.
std::string gga(const std::string& time) {
    return sentence("$GNGGA," + time + ",3731.21000,N,12702.46000,E,4,12,0.7,52.1,M,18.0,M,1.0,0041");
}

std::string rmc(const std::string& time, const std::string& date) {
    return sentence("$GNRMC," + time + ",A,3731.21000,N,12702.46000,E,0.01,," + date + ",,,R,V");
}

std::string zda(const std::string& time, const std::string& day_month_year) {
    return sentence("$GNZDA," + time + "," + day_month_year + ",00,00");
}

// The outputs as they were when the Time column was held as text: the CSV's
// lines, each GPX point's time (empty where a clock with no date is no
// instant) and the clock axis.
struct ClockCase {
    const char* what;
    std::string log;
    std::vector<std::string> csv;        // after the byte-order mark, without the CR LF
    std::vector<std::string> gpx_times;  // per point
    std::vector<double> axis;            // seconds since 1970-01-01
};

constexpr const char* header =
    "Time,Altitude,Latitude,Longitude,Speed,RTK_Status,Time_s,Satellites,HDOP,Correction_Age,Station";
const std::string fix = "52.1,37.52016666666667,127.041,";
const std::string tail = "12.0,0.7,1.0,0041";

TEST(RawLogClock, ExportsAndAxisKeepTheReceiversClock) {
    const ClockCase cases[] = {
        {"across midnight, dated by RMC, two digits of a second",
         rmc("235959.50", "311226") + gga("235959.50") + gga("000000.00") + gga("000000.50"),
         {header, "2026-12-31 23:59:59.50," + fix + "0.018520000000000002,4,86399.5," + tail,
          "2027-01-01 00:00:00.00," + fix + ",4,86400.0," + tail,
          "2027-01-01 00:00:00.50," + fix + ",4,86400.5," + tail},
         {"2026-12-31T23:59:59.50Z", "2027-01-01T00:00:00.00Z", "2027-01-01T00:00:00.50Z"},
         {1798761599.5, 1798761600, 1798761600.5}},
        {"across midnight with no date: the time of day alone",
         gga("235959.123456789") + gga("000000") + gga("000001.5"),
         {header, "23:59:59.123456789," + fix + ",4,86399.123456789," + tail, "00:00:00," + fix + ",4,86400.0," + tail,
          "00:00:01.5," + fix + "0.0,4,86401.5," + tail},
         {"", "", ""},
         {86399.123456789006, 0, 1.5}},
        {"dated by ZDA, one to nine digits",
         zda("120000.1", "15,12,2026") + gga("120000.1") + gga("120001.12") + gga("120002.123") +
             gga("120003.000000001") + gga("120004.999999999") + gga("120005"),
         {header, "2026-12-15 12:00:00.1," + fix + ",4,43200.1," + tail,
          "2026-12-15 12:00:01.12," + fix + "0.0,4,43201.12," + tail,
          "2026-12-15 12:00:02.123," + fix + "0.0,4,43202.123," + tail,
          "2026-12-15 12:00:03.000000001," + fix + "0.0,4,43203.000000001," + tail,
          "2026-12-15 12:00:04.999999999," + fix + "0.0,4,43204.999999999," + tail,
          "2026-12-15 12:00:05," + fix + "0.0,4,43205.0," + tail},
         {"2026-12-15T12:00:00.1Z", "2026-12-15T12:00:01.12Z", "2026-12-15T12:00:02.123Z",
          "2026-12-15T12:00:03.000000001Z", "2026-12-15T12:00:04.999999999Z", "2026-12-15T12:00:05Z"},
         // A double holds no nanoseconds this far from 1970: 04.999999999 is 05 on the axis.
         {1797336000.0999999, 1797336001.1199999, 1797336002.1229999, 1797336003, 1797336005, 1797336005}},
        {"a leap day, then a step back",
         rmc("080000.00", "290228") + gga("080000.00") + gga("075959.00"),
         {header, "2028-02-29 08:00:00.00," + fix + "0.018520000000000002,4,28800.0," + tail,
          "2028-02-29 07:59:59.00," + fix + ",4,28799.0," + tail},
         {"2028-02-29T08:00:00.00Z", "2028-02-29T07:59:59.00Z"},
         {1835424000, 1835423999}},
    };
    for (const ClockCase& c : cases) {
        const auto read = analysis::raw::read_raw_log(c.log);
        ASSERT_TRUE(read.log) << c.what;
        const analysis::Table& table = read.log->table;

        std::string csv = "\xEF\xBB\xBF";
        for (const std::string& line : c.csv) csv += line + "\r\n";
        std::ostringstream written;
        track_export::write_csv(table, written);
        EXPECT_EQ(written.str(), csv) << c.what;

        std::ostringstream gpx;
        track_export::write_gpx(table, gpx);
        std::vector<std::string> times;
        const std::string text = gpx.str();
        for (std::size_t at = text.find("<trkpt"); at != std::string::npos; at = text.find("<trkpt", at + 1)) {
            const std::string point = text.substr(at, text.find("</trkpt>", at) - at);
            const std::size_t time = point.find("<time>");
            times.push_back(time == std::string::npos ? "" : point.substr(time + 6, point.find("</time>") - time - 6));
        }
        EXPECT_EQ(times, c.gpx_times) << c.what;

        const auto time = table.find("Time");
        ASSERT_TRUE(time) << c.what;
        const analysis::AxisData axis = analysis::place_on_axis(table, *time, true);
        EXPECT_EQ(axis.scale, analysis::AxisScale::date_time) << c.what;
        EXPECT_EQ(std::vector<double>(axis.positions().begin(), axis.positions().end()), c.axis) << c.what;
    }
}

// A reading held as an instant gives back the text it was read from, and
// the chart's seconds of that text to the last bit.
TEST(ClockColumn, GivesBackTheTextAndItsSeconds) {
    constexpr std::int64_t s = 1'000'000'000;
    const struct {
        bool dated;
        std::int64_t ns;
        int digits;
        const char* text;
    } cases[] = {
        {true, 1797336000 * s + 100'000'000, 1, "2026-12-15 12:00:00.1"},
        {true, 1797336000 * s + 100'000'000, 2, "2026-12-15 12:00:00.10"},
        {true, 1797336004 * s + 999'999'999, 9, "2026-12-15 12:00:04.999999999"},
        {true, 1797336005 * s, 0, "2026-12-15 12:00:05"},
        {true, 1798761599 * s + 500'000'000, 2, "2026-12-31 23:59:59.50"},
        {true, 1835395200 * s, 3, "2028-02-29 00:00:00.000"},
        {true, -1 * s + 250'000'000, 2, "1969-12-31 23:59:59.25"},  // before 1970: days counted down
        {false, 86399 * s + 123'456'789, 9, "23:59:59.123456789"},
        {false, 0, 0, "00:00:00"},
        {false, 1 * s + 500'000'000, 1, "00:00:01.5"},
    };
    for (const auto& c : cases) {
        analysis::ClockColumn clocks(c.dated);
        clocks.push_back(c.ns, c.digits);
        EXPECT_EQ(clocks.text(0), c.text);
        EXPECT_EQ(clocks.seconds(0), analysis::parse_date_time(c.text).value()) << c.text;
    }
}

}  // namespace
