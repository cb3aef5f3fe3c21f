// The GPX, KML and CSV exports. GPX and KML are read back by programs of
// their own (gpsbabel, xmllint) and the points they find compared with the
// table; the CSV is read back by read_csv.
#include "track_export.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chart_data.hpp"
#include "csv_table.hpp"

namespace {

namespace fs = std::filesystem;
using analysis::Table;

// The parsed table is moved out of the local result. A fixture that does not parse throws, which
// GoogleTest reports as a failure of the running test, so callers use the table without a check of
// their own.
Table table_of(const std::string& csv) {
    auto result = analysis::read_csv(csv);
    if (!result.table) throw std::runtime_error("test table does not read");
    return std::move(*result.table);
}

// Binary mode keeps "\r\n" as two characters on Windows too, which the byte-for-byte comparisons
// need. A file that cannot be opened gives an empty string, not an error.
std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Splits at "\n", takes off one trailing "\r" and leaves blank lines out, so the size of the
// result is the number of lines with content.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// A plain split at commas that knows no quoting; it serves only what gpsbabel writes in the style
// of read_back.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    // getline yields nothing after a final comma, so the last empty field is added by hand: "a,b,"
    // gives "a", "b" and "". Without it a point with an empty last value would come out one field
    // short.
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

// The default offset is zero, which leaves the table's clock times as they stand.
std::string gpx_of(const Table& table, std::chrono::minutes utc_offset = {}) {
    std::ostringstream out;
    track_export::write_gpx(table, out, utc_offset);
    return out.str();
}

std::string kml_of(const Table& table, std::chrono::minutes utc_offset = {}) {
    std::ostringstream out;
    track_export::write_kml(table, out, utc_offset);
    return out.str();
}

std::string csv_of(const Table& table) {
    std::ostringstream out;
    track_export::write_csv(table, out);
    return out.str();
}

#ifdef _WIN32
const std::string null_device = "NUL";
#else
const std::string null_device = "/dev/null";
#endif

// Runs a command with its output thrown away; true when it succeeds.
bool run(const std::string& command) {
    // Standard output is redirected first and standard error then joined to it; in the other order
    // the error texts would still reach the test's output.
    return std::system((command + " >" + null_device + " 2>&1").c_str()) == 0;
}

// A folder of the test's own under the system's temporary folder; every
// path given to another program lies in it and is made by the test.
class Exported : public ::testing::Test {
protected:
    // The random number in the name keeps test programs running at the same time out of each
    // other's folders.
    void SetUp() override {
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("track_export_test_" + std::to_string(random()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // With an error_code remove_all reports a failure there instead of throwing, so a file
        // still held open does not fail a test that has passed.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path save(const std::string& name, const std::string& bytes) const {
        const fs::path path = dir_ / name;
        // The stream is a temporary, flushed and closed at the end of this statement, so the bytes
        // are on disk before another program is given the path. A file of the same name is
        // overwritten.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The double quotes keep a temporary folder with spaces in its name one argument on the
    // command line.
    static std::string quoted(const fs::path& path) {
        std::string text(1, '"');
        text += path.string();
        text += '"';
        return text;
    }

    // The points gpsbabel reads from a file, one line each: latitude,
    // longitude, altitude, time, GPX fix, satellites, HDOP, VDOP, PDOP.
    std::vector<std::vector<std::string>> read_back(const fs::path& file, const char* format,
                                                    const char* filter = "") const {
        // The order of the OFIELD lines is the order of the fields the tests index, from 0 for
        // latitude to 8 for PDOP; a field put in between shifts those after it. The formats fix
        // the digits, so values are compared as text: 37.5 comes out as "37.500000000".
        const fs::path style = save("points.style",
                                    "FIELD_DELIMITER COMMA\n"
                                    "RECORD_DELIMITER NEWLINE\n"
                                    "OFIELD LAT_DECIMAL,\"\",\"%.9f\"\n"
                                    "OFIELD LON_DECIMAL,\"\",\"%.9f\"\n"
                                    "OFIELD ALT_METERS,\"\",\"%.6f\"\n"
                                    "OFIELD ISO_TIME_MS,\"\",\"%s\"\n"
                                    "OFIELD GPS_FIX,\"\",\"%s\"\n"
                                    "OFIELD GPS_SAT,\"\",\"%d\"\n"
                                    "OFIELD GPS_HDOP,\"\",\"%.6f\"\n"
                                    "OFIELD GPS_VDOP,\"\",\"%.6f\"\n"
                                    "OFIELD GPS_PDOP,\"\",\"%.6f\"\n");
        const fs::path out = dir_ / "points.csv";
        // gpsbabel works through its arguments in order, so the filter has to stand after the
        // input it applies to and before the output.
        const bool ok = run(std::string("gpsbabel -i ") + format + " -f " + quoted(file) + " " + filter +
                            " -o xcsv,style=" + quoted(style) + " -F " + quoted(out));
        // An EXPECT, since the ASSERT macros return without a value and cannot be used in a
        // function that returns one. After a failure the callers' size checks stop the test.
        EXPECT_TRUE(ok) << "gpsbabel could not read " << file;
        std::vector<std::vector<std::string>> points;
        // The points are copied into memory before returning, as the next call in the same test
        // writes to the same points.csv.
        for (const auto& line : lines_of(bytes_of(out))) points.push_back(fields_of(line));
        return points;
    }

    // The texts xmllint finds at an XPath, one per line.
    std::vector<std::string> xpath(const fs::path& file, const std::string& path) const {
        const fs::path out = dir_ / "xpath.txt";
        // The expression goes into double quotes for the shell, so the XPaths handed in quote
        // their own strings with single quotes.
        const std::string command = "xmllint --xpath \"" + path + "\" " + quoted(file) + " >" + quoted(out);
        EXPECT_EQ(std::system((command + " 2>" + null_device).c_str()), 0);
        return lines_of(bytes_of(out));
    }

    // Made by SetUp and removed with all it holds by TearDown, so no file passes from one test to
    // the next.
    fs::path dir_;
};

// The programs that read the exports back are Linux's: under Wine a
// Windows program's command line would start them with Windows paths.
#ifdef _WIN32
#define NEED(program, check) GTEST_SKIP() << program " reads the exports back in the Linux builds"
#else
// A macro and not a function: GTEST_SKIP returns from the function it stands in, which must be the
// test body itself for the rest of the test to be skipped.
#define NEED(program, check) \
    if (!run(check)) GTEST_SKIP() << program " is not installed (scripts/test.sh installs it)"
#endif

// Rows of every kind a point can be made of, or not. RTK_Status is text (it
// holds "-"), Satellites and the DOPs are columns of raw logs' tables.
const std::string track_csv =
    "Time,Altitude,Latitude,Longitude,RTK_Status,Satellites,HDOP,VDOP,PDOP,Note\r\n"
    "2026-12-15 13:05:07,52.0,37.5,127.0,4,12,0.6,1.1,1.3,fixed\r\n"
    "2026-12-15 13:05:08,,0.00001,-0.00002,1,,,,,no altitude; tiny coordinates\r\n"
    ",57.0,-33.25,151.5,3,5,2.0,,,pps without a clock\r\n"
    "2026-12-15 13:05:11,55.0,37.5,127.0,0,0,99.9,,,no fix: not a point\r\n"
    "2026-12-15 13:05:12,56.0,,127.0,4,12,0.6,,,no latitude\r\n"
    "2026-12-15 13:05:13,56.0,37.5,nan,4,12,0.6,,,longitude nan\r\n"
    "2026-12-15 13:05:14,58.0,-33.2500001,151.5000001,6,5,2.0,,,dead reckoning: no fix word\r\n"
    "2026-12-15 13:05:15,59.0,95.0,10.0,4,,,,,off the globe\r\n"
    "2026-12-15 13:05:16,60.0,-89.5,180.0,,7,1.0,,,unknown quality; 180 is -180\r\n"
    "2026-12-15 13:05:17,61.0,1.0,2.0,-,,,,,before the first GGA\r\n"
    "2026-12-16 00:00:00,1234.5,37.25,126.75,5,20,0.5,,,float\r\n"
    "2026-12-16 00:00:01,62.0,37.125,126.5,2,8,0.9,,,dgps\r\n";

// What one exported point should read back as, kept as text in the formats of the style in
// read_back, so that it is compared without rounding.
struct Point {
    const char* lat;
    const char* lon;
    const char* ele;   // as gpsbabel writes it, "" without one
    const char* time;  // "" without one
    const char* fix;   // gpsbabel's word: "Unknown" without <fix>
    const char* sat;   // "-1" without one
    const char* hdop;
    const char* kml_style;
};
// Seven of the twelve rows of track_csv, in the table's order. Left out are the rows with quality
// 0 or "-", without a latitude, with longitude nan and with latitude 95; an empty quality still
// makes a point. Qualities 4, 5 and 2 all read back as "dgps" from GPX, and only the KML style
// tells them apart.
const Point track_points[] = {
    {"37.500000000", "127.000000000", "52.000000", "2026-12-15T13:05:07Z", "dgps", "12", "0.600000", "fixed"},
    {"0.000010000", "-0.000020000", "", "2026-12-15T13:05:08Z", "3d", "-1", "0.000000", "gps"},
    {"-33.250000000", "151.500000000", "57.000000", "", "pps", "5", "2.000000", "other"},
    {"-33.250000100", "151.500000100", "58.000000", "2026-12-15T13:05:14Z", "Unknown", "5", "2.000000", "other"},
    {"-89.500000000", "-180.000000000", "60.000000", "2026-12-15T13:05:16Z", "Unknown", "7", "1.000000", "other"},
    {"37.250000000", "126.750000000", "1234.500000", "2026-12-16T00:00:00Z", "dgps", "20", "0.500000", "float"},
    {"37.125000000", "126.500000000", "62.000000", "2026-12-16T00:00:01Z", "dgps", "8", "0.900000", "dgps"},
};

// gpsbabel writes the epoch for a point without a time.
void expect_time(const std::string& read, const char* expected) {
    if (*expected == '\0') {
        EXPECT_EQ(read, "1970-01-01T00:00:00Z");
    } else {
        EXPECT_EQ(read, expected);
    }
}

TEST_F(Exported, GpxReadByGpsbabelHoldsEveryPointOfTheTable) {
    NEED("gpsbabel", "gpsbabel -V");
    const fs::path gpx = save("track.gpx", gpx_of(table_of(track_csv)));
    const auto points = read_back(gpx, "gpx");
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(points.size(), std::size(track_points));
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        const Point& p = track_points[i];
        ASSERT_EQ(points[i].size(), 9u);
        EXPECT_EQ(points[i][0], p.lat);
        EXPECT_EQ(points[i][1], p.lon);
        EXPECT_EQ(points[i][2], p.ele);
        expect_time(points[i][3], p.time);
        EXPECT_EQ(points[i][4], p.fix);
        EXPECT_EQ(points[i][5], p.sat);
        EXPECT_EQ(points[i][6], p.hdop);
    }
    // Only the first point has a VDOP and a PDOP in the table, so these two are checked outside
    // the loop.
    EXPECT_EQ(points[0][7], "1.100000");  // VDOP
    EXPECT_EQ(points[0][8], "1.300000");  // PDOP
}

TEST_F(Exported, GpxIsWellFormed) {
    NEED("xmllint", "xmllint --version");
    const fs::path gpx = save("track.gpx", gpx_of(table_of(track_csv)));
    EXPECT_TRUE(run("xmllint --noout " + quoted(gpx)));
    // And xmllint does reject what is not: the track cut short.
    std::string cut = bytes_of(gpx);
    // Half of the bytes cannot hold the closing tag of the root element, so the cut text is
    // certain to be malformed.
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(run("xmllint --noout " + quoted(save("cut.gpx", cut))));
}

TEST_F(Exported, KmlPointsLineAndStylesReadBack) {
    NEED("gpsbabel", "gpsbabel -V");
    NEED("xmllint", "xmllint --version");
    const fs::path kml = save("track.kml", kml_of(table_of(track_csv)));
    EXPECT_TRUE(run("xmllint --noout " + quoted(kml)));

    // The Placemarks of the Folder are gpsbabel's waypoints; the LineString its track.
    const auto points = read_back(kml, "kml", "-x nuketypes,tracks,routes");
    // Waypoints and routes are dropped here, then the track's points are turned into waypoints and
    // the track deleted. Both lists thus come out with one line per point and can be compared by
    // the same index.
    const auto line = read_back(kml, "kml", "-x nuketypes,waypoints,routes -x transform,wpt=trk,del");
    const auto styles =
        xpath(kml, "//*[local-name()='Folder']/*[local-name()='Placemark']/*[local-name()='styleUrl']/text()");
    // All three lists are checked first, since the loop reads them by one index.
    ASSERT_EQ(points.size(), std::size(track_points));
    ASSERT_EQ(line.size(), std::size(track_points));
    ASSERT_EQ(styles.size(), std::size(track_points));
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        const Point& p = track_points[i];
        // Each position is written twice, once in its own Placemark and once in the line, and both
        // must agree with the table. The time is checked on the Placemarks alone.
        for (const auto* read : {&points[i], &line[i]}) {
            ASSERT_GE(read->size(), 3u);
            EXPECT_EQ((*read)[0], p.lat);
            EXPECT_EQ((*read)[1], p.lon);
            EXPECT_EQ((*read)[2], p.ele);
        }
        expect_time(points[i][3], p.time);
        EXPECT_EQ(styles[i], std::string("#") + p.kml_style);
    }
    // Each style a point names is defined, with its colour (KML's aabbggrr).
    const auto colours =
        xpath(kml, "//*[local-name()='Style']/@id | //*[local-name()='IconStyle']/*[local-name()='color']/text()");
    // An XPath union comes in document order, so each id is followed by its own colour; "track"
    // has no icon colour and ends the list. In aabbggrr the last pair is red: "ff00a0ff" is
    // opaque, blue 00, green a0, red ff, an orange.
    const std::vector<std::string> expected = {" id=\"fixed\"", "ff00c000", " id=\"float\"", "ff00a0ff",
                                               " id=\"dgps\"",  "ffff5000", " id=\"gps\"",   "ff0000ff",
                                               " id=\"other\"", "ff808080", " id=\"track\""};
    EXPECT_EQ(colours, expected);
}

TEST_F(Exported, KmlWithOnePointHasNoLine) {
    NEED("xmllint", "xmllint --version");
    const std::string kml = kml_of(table_of("Latitude,Longitude\r\n37.5,127.0\r\n"));
    EXPECT_TRUE(run("xmllint --noout " + quoted(save("one.kml", kml))));
    // KML puts the longitude first. Without an Altitude column there is no third number.
    EXPECT_NE(kml.find("<Point><coordinates>127,37.5</coordinates></Point>"), std::string::npos);
    EXPECT_EQ(kml.find("LineString"), std::string::npos);
}

TEST(TrackExport, TimesAreMovedByTheClocksOffsetFromUtc) {
    const Table table = table_of(
        "Time,Latitude,Longitude\r\n"
        "2026-01-01 05:00:00,37.5,127.0\r\n"
        "2024-03-01 08:59:59,37.5,127.0\r\n");
    // 05:00 less nine hours is 20:00 the day before, here across a new year; 08:59:59 on 1 March
    // 2024 becomes 23:59:59 on 29 February. A negative offset is added instead: 05:00 and 5 h 30
    // min make 10:30.
    const auto kst = std::chrono::hours(9);
    const std::string gpx = gpx_of(table, kst);
    EXPECT_NE(gpx.find("<time>2025-12-31T20:00:00Z</time>"), std::string::npos) << gpx;
    EXPECT_NE(gpx.find("<time>2024-02-29T23:59:59Z</time>"), std::string::npos) << gpx;  // a leap day
    const std::string kml = kml_of(table, std::chrono::minutes(-330));  // a clock 5 h 30 min behind UTC
    EXPECT_NE(kml.find("<when>2026-01-01T10:30:00Z</when>"), std::string::npos) << kml;
}

TEST(TrackExport, AFractionOfASecondIsWrittenAsInTheLog) {
    if (!analysis::parse_date_time("2026-12-15 13:05:07.10")) {
        GTEST_SKIP() << "the clock reader takes no fraction of a second";
    }
    // The trailing zero matters: a fraction passed through a number would come out as ".1" and not
    // ".10".
    const Table table = table_of("Time,Latitude,Longitude\r\n2026-12-15 13:05:07.10,37.5,127.0\r\n");
    const std::string gpx = gpx_of(table);
    EXPECT_NE(gpx.find("<time>2026-12-15T13:05:07.10Z</time>"), std::string::npos) << gpx;
}

TEST(TrackExport, NoTimeWithoutADateOrAReadableClock) {
    // In turn: no date, an hour past 23, a day February does not have, and no clock at all. The
    // point itself is kept in each case, only without a time element.
    for (const char* cell : {"13:05:07", "2026-12-15 25:05:07", "2026-02-30 13:05:07", "soon"}) {
        SCOPED_TRACE(cell);
        const Table table = table_of(std::string("Time,Latitude,Longitude\r\n") + cell + ",37.5,127.0\r\n");
        const std::string gpx = gpx_of(table);
        EXPECT_NE(gpx.find("<trkpt lat=\"37.5\" lon=\"127\"></trkpt>"), std::string::npos) << gpx;
    }
}

// A stream whose locale writes 1.234,5: the writers never ask it.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits, given as a character code and not as the digit "3".
    std::string do_grouping() const override { return "\3"; }
};

TEST(TrackExport, NumbersIgnoreTheStreamsLocale) {
    const Table table = table_of("Altitude,Latitude,Longitude\r\n1234.5,37.5,-127.25\r\n");
    // These two share a signature and fit one loop; write_csv takes no offset and is checked on
    // its own below.
    for (const auto write : {track_export::write_gpx, track_export::write_kml}) {
        std::ostringstream out;
        // The locale owns the facet made with new and deletes it with its last copy, so there is
        // no delete here.
        out.imbue(std::locale(out.getloc(), new CommaDecimal));
        write(table, out, {});
        const std::string text = out.str();
        EXPECT_TRUE(text.find("1234.5") != std::string::npos && text.find("-127.25") != std::string::npos) << text;
    }
    std::ostringstream out;
    out.imbue(std::locale(out.getloc(), new CommaDecimal));
    track_export::write_csv(table, out);
    EXPECT_EQ(out.str(),
              "\xEF\xBB\xBF"
              "Altitude,Latitude,Longitude\r\n1234.5,37.5,-127.25\r\n");
}

// An ASSERT in here ends only this function, not the test that called it. The row and column
// counts are checked first, as the loops index both tables by them.
void expect_same_table(const Table& read, const Table& original) {
    ASSERT_EQ(read.rows, original.rows);
    ASSERT_EQ(read.columns.size(), original.columns.size());
    for (std::size_t c = 0; c < read.columns.size(); ++c) {
        const auto& a = read.columns[c];
        const auto& b = original.columns[c];
        SCOPED_TRACE(b.name);
        EXPECT_EQ(a.name, b.name);
        // The kind decides whether texts or numbers are read below, so a difference has to stop
        // the comparison.
        ASSERT_EQ(a.kind, b.kind);
        for (std::size_t row = 0; row < read.rows; ++row) {
            if (a.kind == analysis::ColumnKind::text) {
                EXPECT_EQ(a.texts[row], b.texts[row]) << "row " << row;
            } else if (std::isnan(b.numbers[row])) {
                EXPECT_TRUE(std::isnan(a.numbers[row])) << "row " << row;
            } else {
                // Exact equality on purpose: a number written with too few digits to give the same
                // double again fails here.
                EXPECT_EQ(a.numbers[row], b.numbers[row]) << "row " << row;
            }
        }
    }
}

TEST(TrackExport, CsvOfARecordersLogIsTheLogByteForByte) {
    for (const char* name :
         {"all_choices.csv", "choice_switched_off.csv", "choice_switched_on.csv", "rtk_texts.csv", "subset.csv"}) {
        SCOPED_TRACE(name);
        const std::string log = bytes_of(fs::path(NMEA_TEST_DATA_DIR) / "golden" / name);
        EXPECT_EQ(csv_of(table_of(log)), log);
    }
}

TEST(TrackExport, CsvReadsBackAsTheSameTable) {
    // Texts with commas, quotes, line breaks and leading zeros; numbers
    // beyond the fixed form, infinities and NaN (written empty).
    const std::string csv =
        "Time,\"Label, quoted \"\"x\"\"\",Value,Code,Empty\r\n"
        "2026-12-15 13:05:07,0001,1e-05,4,\r\n"
        "2026-12-15 13:05:08,\"a,b\",1.5e+16,5,\r\n"
        "2026-12-15 13:05:09,\"say \"\"fix\"\"\",-inf,,\r\n"
        "2026-12-15 13:05:10,\"two\r\nlines\",nan,1,\r\n"
        ",,inf,2,\r\n"
        "2026-12-15 13:05:12,007,0.1,3,\r\n";
    const Table table = table_of(csv);
    // Guards the fixture: were this column read as numbers, "0001" and "007" would lose their
    // zeros before the export had a part in it.
    ASSERT_EQ(table.columns[1].kind, analysis::ColumnKind::text);
    ASSERT_EQ(table.columns[1].texts[0], "0001");
    const std::string bytes = csv_of(table);
    expect_same_table(table_of(bytes), table);
    // The comparison of tables cannot see how a number is spelled, so one row is checked as bytes:
    // "nan" is written empty and "1" as "1.0".
    EXPECT_NE(bytes.find("\r\n2026-12-15 13:05:10,\"two\r\nlines\",,1.0,\r\n"), std::string::npos) << bytes;
}

TEST(TrackExport, CsvOfOneColumnKeepsItsEmptyRows) {
    // With a single column, an empty cell written bare would be a blank line. Both the quoted
    // empty cell and nan are therefore expected as a pair of quotes, which keeps the count at four
    // rows.
    const Table table = table_of("Altitude\r\n52.0\r\n\"\"\r\nnan\r\n53.5\r\n");
    ASSERT_EQ(table.rows, 4u);
    const std::string bytes = csv_of(table);
    EXPECT_EQ(bytes,
              "\xEF\xBB\xBF"
              "Altitude\r\n52.0\r\n\"\"\r\n\"\"\r\n53.5\r\n");
    expect_same_table(table_of(bytes), table);
}

TEST_F(Exported, FreeNameCountsOnPastTakenNames) {
    // The call only proposes a name, so the test makes each file itself before asking again.
    // Counting starts at 2, and the extension is part of the name: "track.kml" is still free after
    // three "track" names with .gpx are taken.
    EXPECT_EQ(track_export::free_name(dir_, "track", ".gpx"), dir_ / "track.gpx");
    save("track.gpx", "");
    EXPECT_EQ(track_export::free_name(dir_, "track", ".gpx"), dir_ / "track_2.gpx");
    save("track_2.gpx", "");
    fs::create_directory(dir_ / "track_3.gpx");  // a folder takes a name as well
    EXPECT_EQ(track_export::free_name(dir_, "track", ".gpx"), dir_ / "track_4.gpx");
    EXPECT_EQ(track_export::free_name(dir_, "track", ".kml"), dir_ / "track.kml");

    const char* korean = "\xEA\xB8\xB0\xEB\xA1\x9D";  // "기록" in UTF-8
    const fs::path first = track_export::free_name(dir_, korean, ".csv");
    std::ofstream(first) << "x";
    ASSERT_TRUE(fs::exists(first));
    // The expected path is built from char8_t, which std::filesystem takes as UTF-8 on every
    // platform; plain char would be read in the system's own encoding on Windows.
    EXPECT_EQ(track_export::free_name(dir_, korean, ".csv"),
              dir_ / fs::path(std::u8string(reinterpret_cast<const char8_t*>(korean)) + u8"_2.csv"));
}

}  // namespace
