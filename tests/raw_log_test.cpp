// A raw NMEA log read as the analysis table: epochs, columns, problems and
// errors, on real captures and a few made-up lines.
#include "raw_log.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "captures.hpp"
#include "chart_data.hpp"
#include "log_file.hpp"
#include "precision.hpp"

namespace {

using analysis::ColumnKind;
using analysis::Table;
using analysis::raw::looks_like_nmea;
using analysis::raw::Problem;
using analysis::raw::RawLog;
using analysis::raw::RawReadError;
using analysis::raw::read_raw_log;
using analysis::raw::read_raw_log_file;
using Kind = Problem::Kind;

RawLog read(const std::string& bytes) {
    auto result = read_raw_log(bytes);
    EXPECT_TRUE(result.log.has_value()) << (result.error ? result.error->detail : "cancelled");
    EXPECT_FALSE(result.error.has_value());
    EXPECT_FALSE(result.cancelled);
    return result.log ? std::move(*result.log) : RawLog{};
}

RawLog read_capture_log(const std::string& name) {
    const std::string bytes = read_capture(name);
    EXPECT_FALSE(bytes.empty()) << name;
    return read(bytes);
}

const analysis::Column& column(const Table& table, std::string_view name) {
    const auto index = table.find(name);
    if (!index) throw std::runtime_error("no column " + std::string(name));
    return table.columns[*index];
}

// The Time column's cells as the text they stand for ("CSV로 저장" writes them so).
std::vector<std::string> clock_texts(const Table& table) {
    const analysis::Column& time = column(table, "Time");
    std::vector<std::string> texts;
    for (std::size_t row = 0; row < time.clocks.size(); ++row) texts.push_back(time.clocks.text(row));
    return texts;
}

std::vector<std::string> names(const Table& table) {
    return table.names();
}

std::optional<Problem> problem(const RawLog& log, Kind kind) {
    for (const Problem& p : log.problems) {
        if (p.kind == kind) return p;
    }
    return std::nullopt;
}

// ddmm.mmmm as written in a sentence, read by hand.
double degrees(double whole, double minutes) {
    return whole + minutes / 60.0;
}

// A sentence with its checksum (the XOR of the bytes between '$' and '*')
// and its line end.
std::string sentence(std::string_view body) {
    unsigned sum = 0;
    for (const char c : body.substr(1)) sum ^= static_cast<unsigned char>(c);
    std::array<char, 4> hex{};
    std::snprintf(hex.data(), hex.size(), "*%02X", sum);
    return std::string(body) + hex.data() + "\r\n";
}

// A u-blox high-precision log as u-center keeps it, built here: a dozen
// notes, then an epoch a second of a UBX frame (the size of a RXM-RAWX, its
// payload holding six line feeds and seven '$' bytes, one before each line
// feed and one after the last, as real payloads do), the GGA straight after
// the frame and the RMC on a line of its own. Of an epoch's eight lines six
// are binary alone, one starts with '$', and on the GGA's line a '$' of the
// frame comes first.
constexpr std::size_t ublox_notes = 12;
constexpr std::size_t ublox_lines_an_epoch = 8;
constexpr std::size_t ublox_binary_lines_an_epoch = 7;  // the GGA's line holds the frame's end

std::string ublox_high_precision_log(std::size_t epochs) {
    std::string log;
    for (std::size_t i = 1; i <= ublox_notes; ++i) {
        log += "# u-center 23.08, ZED-F9P HPG 1.32, note " + std::to_string(i) + "\r\n";
    }
    std::mt19937 random(20260415);  // its sequence is the same everywhere
    for (std::size_t e = 0; e < epochs; ++e) {
        std::string frame("\xB5\x62\x02\x15\x58\x02", 6);  // RXM-RAWX, 600 bytes of payload
        for (int i = 0; i < 602; ++i) {
            char byte = static_cast<char>(random() & 0xFF);
            // Framing bytes only where placed below.
            if (byte == '\n' || byte == '$' || byte == '!' || byte == '*') byte = '\x7F';
            frame += byte;
        }
        for (std::size_t at = 100; at <= 600; at += 100) frame[at] = '\n';
        // No '$' of the frame followed by an address.
        for (const std::size_t at : {50, 150, 250, 350, 450, 550, 603}) frame.replace(at, 2, "$\x01");
        log += frame;
        char time[16];
        std::snprintf(time, sizeof time, "12%02zu%02zu.00", e / 60, e % 60);
        log += sentence(std::string("$GNGGA,") + time + ",3733.12345,N,12658.12345,E,4,12,0.60,52.3,M,18.1,M,1.0,0041");
        log += sentence(std::string("$GNRMC,") + time + ",A,3733.12345,N,12658.12345,E,0.010,,150426,,,R,V");
    }
    return log;
}

TEST(RawLog, TellsNmeaFromCsv) {
    const std::string binary_mixed = read_capture("bosch-ublox-rtk-fixed-2hz-binary-mixed.nmea");
    // Few of its lines start with '$': a count of such lines calls it no log.
    const std::string ublox = ublox_high_precision_log(655).substr(0, 64 * 1024);
    std::size_t lines = 0, starting = 0;
    for (std::size_t at = 0; at < ublox.size(); ++lines) {
        starting += ublox[at] == '$' ? 1 : 0;
        const std::size_t lf = ublox.find('\n', at);
        at = lf == std::string::npos ? ublox.size() : lf + 1;
    }
    ASSERT_LT(starting * 6, lines);
    const std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
    // Fifteen names, as many as a GGA has fields.
    const std::string gga_header = "Type,Time,Lat,NS,Lon,EW,Fix,Sats,HDOP,Alt,M,Sep,M2,Age,Station";
    const std::string memo = "\xEB\xA9\x94\xEB\xAA\xA8";  // "메모"
    const struct {
        const char* what;
        std::string head;
        bool nmea;
    } cases[] = {
        {"recorder CSV with its BOM",
         "\xEF\xBB\xBFTime,Altitude,Latitude,Longitude\r\n2026-12-15 13:05:07,52.0,37.5,127.0\r\n", false},
        {"plain CSV", "a,b,c\n1,2,3\n4,5,6\n", false},
        {"a CSV cell holding a sentence",
         "Time,Raw\n1,$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\n2,x\n", false},
        {"empty", "", false},
        {"binary only", std::string("\xB5\x62\x01\x07\x5C\x00\xF4\xD6\x0D\x0A\x00\x37\x0D\x0A", 14), false},
        {"dollar amounts", "$1.50,$2.00\n$3.10\n", false},
        {"sentences with wrong checksums", "$GPGGA,1*00\n$GPRMC,2*00\n$GPVTG,3*00\n", false},
        {"one sentence", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n", true},
        {"AIS", "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C\n", true},
        {"NMEA with binary mixed in (a UBX capture)", binary_mixed.substr(0, 16 * 1024), true},
        {"notes, then mostly UBX with NMEA between (a u-blox high-precision log)", ublox, true},
        {"UBX with sentences of bad checksums only",
         std::string("\xB5\x62\x01\x07\x5C", 5) + "$GPGGA,1*00\r\n" + std::string("\xB5\x62\x01", 3) +
             "$GPRMC,2*00\r\n",
         false},
        {"RTCM 3 (binary without a sentence)",
         read_capture("rtklib-gmsd7-trimble-netr9-msm7-1hz.rtcm3").substr(0, 64 * 1024), false},
        {"a text log headed by notes", "# u-center, ZED-F9P\n# HPG 1.32\n" + gga + "\r\n", true},
        {"a log begun in the middle of a GGA",
         "GGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n" + gga + "\r\n" + gga + "\r\n", true},
        {"sentences under a header as wide as they are", gga_header + "\n" + gga + "\n" + gga + "\n", false},
        {"the same with a Hangul column, the head ending inside a character",
         gga_header + "," + memo + "\n" + gga + "," + memo + "\n" + gga + "," + memo.substr(0, 4), false},
        {"a sentence quoted first in its row", "Raw,n\n\"" + gga + "\",1\n", false},
    };
    for (const auto& c : cases) EXPECT_EQ(looks_like_nmea(c.head), c.nmea) << c.what;
    for (const char* name : {"gpsd-gp320fw-coldboot-garbled-midnight.nmea", "gpsd-ublox-zedf9r-rtk-float-gst.nmea",
                             "aerorust-quectel-gp-to-gn-talker-switch.nmea", "bosch-trimble-gga-gst-ptnl-2hz.nmea"}) {
        EXPECT_TRUE(looks_like_nmea(read_capture(name).substr(0, 64 * 1024))) << name;
    }
}

// Epochs counted by hand: the distinct GGA times of each log (`grep -o
// 'G.GGA,[0-9.]*' | sort -u`), every log here sending one GGA an epoch; the
// midnight log's by its good-checksum timed sentences (see below).
TEST(RawLog, OneRowPerEpoch) {
    const struct {
        const char* name;
        std::size_t epochs;
        std::size_t lines;
        bool dated;
    } cases[] = {
        {"rosnmea-ublox-rtk-fixed-2hz.nmea", 120, 240, true},
        {"gpsd-ublox-zedf9r-rtk-float-gst.nmea", 30, 871, true},
        {"gpsd-ublox-zedf9p-gst-multignss.nmea", 29, 1015, true},
        // 37 GGAs, the first without a time: its sentences join the first timed epoch.
        {"aerorust-quectel-gp-to-gn-talker-switch.nmea", 36, 518, true},
        {"gpsd-trimble-rtk-fixed-dgps-10hz.nmea", 122, 244, true},
        {"bosch-ublox-rtk-fixed-2hz-binary-mixed.nmea", 120, 303, true},
        {"bosch-trimble-gga-gst-ptnl-2hz.nmea", 120, 480, false},
        {"gpsd-gp320fw-coldboot-garbled-midnight.nmea", 20, 134, true},
    };
    for (const auto& c : cases) {
        const RawLog log = read_capture_log(c.name);
        EXPECT_EQ(log.table.rows, c.epochs) << c.name;
        EXPECT_EQ(log.lines, c.lines) << c.name;
        EXPECT_EQ(log.dated, c.dated) << c.name;
        for (const auto& col : log.table.columns) {
            const std::size_t cells = col.kind == ColumnKind::number  ? col.numbers.size()
                                      : col.kind == ColumnKind::clock ? col.clocks.size()
                                                                      : col.texts.size();
            EXPECT_EQ(cells, log.table.rows) << c.name << " " << col.name;
        }
        // Every Time cell is a clock reading, and Time_s follows it.
        const auto& time = column(log.table, "Time");
        const auto& time_s = column(log.table, "Time_s");
        ASSERT_EQ(time.kind, ColumnKind::clock) << c.name;
        const auto texts = clock_texts(log.table);
        const double day = *analysis::parse_date_time(texts[0]) - time_s.numbers[0];
        for (std::size_t row = 0; row < log.table.rows; ++row) {
            const auto t = analysis::parse_date_time(texts[row]);
            ASSERT_TRUE(t) << c.name << " " << texts[row];
            // The axis reads the same instant as the text gives, to the bit.
            ASSERT_EQ(time.clocks.seconds(row), *t) << c.name << " " << texts[row];
            EXPECT_NEAR(*t - day, time_s.numbers[row], 1e-6) << c.name << " row " << row;
        }
    }
}

TEST(RawLog, ColumnsOfAMultiGnssRtkLog) {
    const RawLog log = read_capture_log("gpsd-ublox-zedf9r-rtk-float-gst.nmea");
    EXPECT_EQ(names(log.table),
              (std::vector<std::string>{"Time",         "Altitude",  "Latitude",   "Longitude",      "Speed",
                                        "Lat_Error",    "Lon_Error", "Alt_Error",  "RTK_Status",     "Time_s",
                                        "Satellites",   "HDOP",      "PDOP",       "VDOP",           "Correction_Age",
                                        "Station",      "CN0_Used",  "InView_GPS", "InView_GLONASS", "InView_Galileo",
                                        "InView_BeiDou"}));
    EXPECT_TRUE(log.problems.empty());
    const Table& t = log.table;
    // $GNRMC,231408.00,A,4503.94632,N,00739.54368,E,0.013,,110425,,,F,V*17
    // $GNVTG,,T,,M,0.013,N,0.025,K,D*3D
    // $GNGGA,231408.00,4503.94632,N,00739.54368,E,5,12,0.82,257.4,M,47.2,M,0.0,0041*64
    // $GNGSA,A,3,30,11,09,07,05,13,20,,,,,,1.42,0.82,1.17,1*03
    // $GNGST,231408.00,0.25,0.049,0.078,...  sigmas 0.049 0.078 0.088
    EXPECT_EQ(clock_texts(t)[0], "2025-04-11 23:14:08.00");
    EXPECT_EQ(column(t, "Time_s").numbers[0], 23 * 3600 + 14 * 60 + 8);
    EXPECT_DOUBLE_EQ(column(t, "Latitude").numbers[0], degrees(45, 3.94632));
    EXPECT_DOUBLE_EQ(column(t, "Longitude").numbers[0], degrees(7, 39.54368));
    EXPECT_EQ(column(t, "Altitude").numbers[0], 257.4);
    EXPECT_EQ(column(t, "Speed").numbers[0], 0.025);  // VTG's km/h, the recorder's unit
    EXPECT_EQ(column(t, "Lat_Error").numbers[0], 0.049);
    EXPECT_EQ(column(t, "Lon_Error").numbers[0], 0.078);
    EXPECT_EQ(column(t, "Alt_Error").numbers[0], 0.088);
    // Quality codes alone: a number column, as the CSV reader types the recorder's.
    EXPECT_EQ(column(t, "RTK_Status").kind, ColumnKind::number);
    EXPECT_EQ(column(t, "RTK_Status").numbers[0], 5);
    EXPECT_EQ(column(t, "Satellites").numbers[0], 12);
    EXPECT_EQ(column(t, "HDOP").numbers[0], 0.82);
    EXPECT_EQ(column(t, "PDOP").numbers[0], 1.42);
    EXPECT_EQ(column(t, "VDOP").numbers[0], 1.17);
    EXPECT_EQ(column(t, "Correction_Age").numbers[0], 0.0);
    EXPECT_EQ(column(t, "Station").kind, ColumnKind::text);
    EXPECT_EQ(column(t, "Station").texts[0], "0041");
    // The first epoch's GSVs by hand, each satellite once over its signals:
    // GPS 11 (signal 1); GLONASS 6 on signal 1 and 80, 84, 86 untracked: 9;
    // Galileo 9 on signal 7 (04 06 09 10 11 19 21 23 36), signal 2's 6 among
    // them, 12 27 31 untracked: 12; BeiDou 8 on signal 1, signal B's 4 among
    // them, 02 05 06 23 33 60 untracked: 14.
    EXPECT_EQ(column(t, "InView_GPS").numbers[0], 11);
    EXPECT_EQ(column(t, "InView_GLONASS").numbers[0], 9);
    EXPECT_EQ(column(t, "InView_Galileo").numbers[0], 12);
    EXPECT_EQ(column(t, "InView_BeiDou").numbers[0], 14);
    for (const double cn0 : column(t, "CN0_Used").numbers) {
        EXPECT_GT(cn0, 25.0);
        EXPECT_LT(cn0, 45.0);
    }
    // The last epoch: $GNGGA,231437.00,4503.94634,N,00739.54434,E,5,12,0.87,256.4,...
    EXPECT_EQ(clock_texts(t)[29], "2025-04-11 23:14:37.00");
    EXPECT_DOUBLE_EQ(column(t, "Latitude").numbers[29], degrees(45, 3.94634));
}

// The recorder's charts and precision report take the table as it is.
TEST(RawLog, ChartsAndPrecisionReportReadIt) {
    const RawLog log = read_capture_log("gpsd-ublox-zedf9r-rtk-float-gst.nmea");
    const auto time = log.table.find("Time");
    ASSERT_TRUE(time);
    EXPECT_EQ(analysis::default_axes(log.table.names()).x, time);
    const analysis::AxisData axis = analysis::place_on_axis(log.table, *time, true);
    EXPECT_EQ(axis.scale, analysis::AxisScale::date_time);
    EXPECT_TRUE(analysis::ascending(axis.positions()));

    const precision::Result result = precision::compute(log.table, std::nullopt);
    ASSERT_TRUE(result.report) << static_cast<int>(result.missing->kind);
    EXPECT_TRUE(result.report->lacks.empty());
    ASSERT_EQ(result.report->by_quality.size(), 1u);
    EXPECT_EQ(result.report->by_quality[0].quality, nmea::FixQuality::rtk_float);
}

TEST(RawLog, CrossesMidnight) {
    // The receiver's clock, good-checksum timed sentences in file order:
    // 000343.03 000345.03 (RMC date 070419), a restart, then 235948 235949
    // 235950 193515 (a garbled RMC) 235957 235958 235959 000002 000410
    // 000425 000427 000429 ... 000435: 20 epochs. Dated from the first RMC
    // (2019-04-07); the restart's 23:59:48 lies 237 s before 00:03:45, on the
    // day before.
    const RawLog log = read_capture_log("gpsd-gp320fw-coldboot-garbled-midnight.nmea");
    const auto time = clock_texts(log.table);
    const auto& time_s = column(log.table, "Time_s").numbers;
    ASSERT_EQ(log.table.rows, 20u);
    EXPECT_EQ(time[0], "2019-04-07 00:03:43.03");
    EXPECT_EQ(time[2], "2019-04-06 23:59:48.00");
    EXPECT_EQ(time_s[2], -12);
    EXPECT_EQ(time[8], "2019-04-06 23:59:59.00");
    EXPECT_EQ(time[9], "2019-04-07 00:00:02.00");  // past midnight: the next day
    EXPECT_EQ(time_s[9], 2);
    EXPECT_EQ(time[19], "2019-04-07 00:04:35.00");
    // $GPGGA,000343.03,4808.9993,N,01135.0798,E,1,04,01.4,00460.0,M,0046.2,M,,*56
    EXPECT_DOUBLE_EQ(column(log.table, "Latitude").numbers[0], degrees(48, 8.9993));
    EXPECT_EQ(column(log.table, "Altitude").numbers[0], 460);

    // Back twice: 00:03:45.03 to 23:59:48 (line 18), 23:59:50 to 19:35:15.
    EXPECT_EQ(problem(log, Kind::time_went_back), (Problem{Kind::time_went_back, 2, 18, 15875}));
    // $GPRMC,000344.03,A,4808.9992,N,4,02.3*05 on line 7 is the first bad checksum.
    const auto bad = problem(log, Kind::bad_checksum);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->first_line, 7u);
    EXPECT_GE(bad->count, 30u);
    // $GPRMC,000346.03,A,4808 and NUL bytes on line 16: cut short.
    const auto truncated = problem(log, Kind::truncated);
    ASSERT_TRUE(truncated);
    EXPECT_EQ(truncated->first_line, 16u);
    EXPECT_EQ(problem(log, Kind::binary_skipped), (Problem{Kind::binary_skipped, 1, 16, 0}));
    EXPECT_FALSE(problem(log, Kind::no_date));
}

TEST(RawLog, ALeapSecondIsAnEpochOfItsDay) {
    // 2016 ended with a leap second: 23:59:59, 23:59:60, then 00:00:00 of
    // 2017-01-01. The epoch at 23:59:60 is read, dated 2016-12-31.
    std::string bytes;
    for (const auto& [time, date] :
         {std::pair{"235959.00", "311216"}, {"235960.00", "311216"}, {"000000.00", "010117"}}) {
        bytes += sentence(std::string("$GPRMC,") + time + ",A,4846.40,N,00854.72,E,0.0,," + date + ",,,A");
        bytes += sentence(std::string("$GPGGA,") + time + ",4846.40,N,00854.72,E,1,12,0.59,417.5,M,47.5,M,,");
    }
    const RawLog log = read(bytes);
    ASSERT_EQ(log.table.rows, 3u);
    EXPECT_TRUE(log.problems.empty());
    const auto time = clock_texts(log.table);
    EXPECT_EQ(time[0], "2016-12-31 23:59:59.00");
    EXPECT_EQ(column(log.table, "Time_s").numbers[1], 86'400);
    EXPECT_EQ(time[2], "2017-01-01 00:00:00.00");
}

TEST(RawLog, SkipsBinaryBetweenSentences) {
    // UBX frames before every RMC, on the RMC's line: 183 lines hold binary
    // bytes, the first line being the end of a frame.
    const RawLog log = read_capture_log("bosch-ublox-rtk-fixed-2hz-binary-mixed.nmea");
    EXPECT_EQ(log.problems, (std::vector<Problem>{{Kind::binary_skipped, 183, 1, 0}}));
    const Table& t = log.table;
    ASSERT_EQ(t.rows, 120u);
    // <UBX>$GNRMC,151110.50,A,4846.4020374,N,00854.7258621,E,0.029,,200420,,,R,V*04
    // $GNGGA,151110.50,4846.4020374,N,00854.7258621,E,4,12,0.59,417.512,M,47.535,M,0.0,0000*6E
    EXPECT_EQ(clock_texts(t)[0], "2020-04-20 15:11:10.50");
    EXPECT_DOUBLE_EQ(column(t, "Latitude").numbers[0], degrees(48, 46.4020374));
    EXPECT_DOUBLE_EQ(column(t, "Speed").numbers[0], 0.029 * 1.852);  // RMC's knots as km/h
    for (std::size_t row = 0; row < t.rows; ++row) {
        EXPECT_EQ(column(t, "RTK_Status").numbers[row], 4) << row;
        EXPECT_EQ(column(t, "Station").texts[row], "0000") << row;
        EXPECT_FALSE(std::isnan(column(t, "Latitude").numbers[row])) << row;
        EXPECT_FALSE(std::isnan(column(t, "Speed").numbers[row])) << row;
    }
    EXPECT_FALSE(t.find("InView_GPS"));  // no GSV in this log
}

TEST(RawLog, FollowsATalkerSwitch) {
    // The first GGA, $GPGGA,,,,,,0,,,,,,,,*66, has no time; from 05:23:45.77
    // on the receiver talks GN: every epoch has its position and quality.
    const RawLog log = read_capture_log("aerorust-quectel-gp-to-gn-talker-switch.nmea");
    const Table& t = log.table;
    ASSERT_EQ(t.rows, 36u);
    EXPECT_TRUE(log.problems.empty());
    // $GNGGA,052345.77,4210.472433,N,02445.362882,E,1,12,0.7,171.9,M,36.9,M,,*4B
    EXPECT_EQ(clock_texts(t)[0], "2022-04-13 05:23:45.77");
    EXPECT_DOUBLE_EQ(column(t, "Latitude").numbers[0], degrees(42, 10.472433));
    EXPECT_DOUBLE_EQ(column(t, "Longitude").numbers[0], degrees(24, 45.362882));
    for (std::size_t row = 0; row < t.rows; ++row) {
        EXPECT_EQ(column(t, "RTK_Status").numbers[row], 1) << row;
        EXPECT_GT(column(t, "InView_GPS").numbers[row], 0) << row;
    }
    EXPECT_FALSE(t.find("Station"));  // the GGAs leave it empty
}

TEST(RawLog, TenHertzWithAGap) {
    const RawLog log = read_capture_log("gpsd-trimble-rtk-fixed-dgps-10hz.nmea");
    const Table& t = log.table;
    ASSERT_EQ(t.rows, 122u);
    // 13:28:29.90 to 13:38:59.80 at 10 Hz; line 209 starts the second segment.
    ASSERT_EQ(log.problems.size(), 1u);
    EXPECT_EQ(log.problems[0].kind, Kind::gap);
    EXPECT_EQ(log.problems[0].count, 1u);
    EXPECT_EQ(log.problems[0].first_line, 209u);
    EXPECT_NEAR(log.problems[0].seconds, 629.9, 1e-9);
    EXPECT_EQ(clock_texts(t)[1], "2020-03-18 13:28:19.70");
    EXPECT_NEAR(column(t, "Time_s").numbers[1] - column(t, "Time_s").numbers[0], 0.1, 1e-9);
    // The reference station with its leading zeros, and the quality going to RTK fixed.
    EXPECT_EQ(column(t, "Station").texts[0], "0133");
    EXPECT_EQ(column(t, "Station").texts[104], "0002");
    EXPECT_EQ(column(t, "RTK_Status").numbers[103], 2);
    EXPECT_EQ(column(t, "RTK_Status").numbers[104], 4);
    EXPECT_EQ(column(t, "Correction_Age").numbers[0], 6.6);
    EXPECT_FALSE(t.find("PDOP"));  // no GSA: HDOP from GGA
    EXPECT_EQ(column(t, "HDOP").numbers[0], 0.9);
}

TEST(RawLog, WithoutADateTimeHoldsTheTimeOfDay) {
    // GGA and GST only (and Trimble's PTNL): no RMC, no ZDA.
    const RawLog log = read_capture_log("bosch-trimble-gga-gst-ptnl-2hz.nmea");
    EXPECT_FALSE(log.dated);
    ASSERT_EQ(log.table.rows, 120u);
    // The first epoch's GGA is on line 2, after a PTNL.
    EXPECT_EQ(log.problems, (std::vector<Problem>{{Kind::no_date, 120, 2, 0}}));
    const auto time = clock_texts(log.table);
    EXPECT_EQ(time[0], "14:01:43.00");
    EXPECT_EQ(time[1], "14:01:43.50");
    EXPECT_EQ(analysis::parse_date_time(time[1]), 14 * 3600 + 60 + 43.5);
    // $GNGST,140143.00,...,0.845,0.988,2.011*..
    EXPECT_EQ(column(log.table, "Lat_Error").numbers[0], 0.845);
    EXPECT_EQ(column(log.table, "Alt_Error").numbers[0], 2.011);
}

// Problems of made-up lines: what each kind counts, and where.
TEST(RawLog, CountsProblems) {
    const std::string gga1 = "$GPGGA,120000.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*67\r\n";
    const std::string gga2 = "$GPGGA,120001.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*66\r\n";
    const std::string gga3 = "$GPGGA,120002.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*65\r\n";
    const std::string gga_late = "$GPGGA,120010.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*66\r\n";
    const struct {
        const char* what;
        std::string bytes;
        std::vector<Problem> problems;
        std::size_t rows;
    } cases[] = {
        {"clean", gga1 + gga2, {{Kind::no_date, 2, 1, 0}}, 2},
        {"bad checksum ignored",
         gga1 + "$GPGGA,120001.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*00\r\n" + gga3,
         {{Kind::bad_checksum, 1, 2, 0}, {Kind::no_date, 2, 1, 0}},
         2},
        {"cut by the next sentence",
         gga1 + "$GPGGA,120001.00,4807.0" + gga2,
         {{Kind::truncated, 1, 2, 0}, {Kind::no_date, 2, 1, 0}},
         2},
        {"missing fields, no checksum",
         gga1 + "$GPGGA,120001.00,4807.038,N\r\n" + gga3,
         {{Kind::truncated, 1, 2, 0}, {Kind::no_date, 2, 1, 0}},
         2},
        {"stray end of a sentence",
         gga1 + "38,N,01131.000,E,1,08*4F\r\n" + gga2,
         {{Kind::truncated, 1, 2, 0}, {Kind::no_date, 2, 1, 0}},
         2},
        {"unreadable time",
         gga1 + "$GPGGA,12000x.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*2F\r\n" + gga2,
         {{Kind::malformed, 1, 2, 0}, {Kind::no_date, 2, 1, 0}},
         2},
        {"back in time", gga2 + gga1 + gga3, {{Kind::time_went_back, 1, 2, 1}, {Kind::no_date, 3, 1, 0}}, 3},
        {"a gap", gga1 + gga2 + gga3 + gga_late, {{Kind::gap, 1, 4, 8}, {Kind::no_date, 4, 1, 0}}, 4},
        {"binary",
         gga1 + std::string("\xB5\x62\x01\x07\x00\x01", 6) + gga2,
         {{Kind::binary_skipped, 1, 2, 0}, {Kind::no_date, 2, 1, 0}},
         2},
        {"a logger's notes passed over",
         "# u-center 23.08, ZED-F9P\r\n" + gga1 + "# $GNGGA and $GNRMC only\r\n" + gga2,
         {{Kind::no_date, 2, 2, 0}},
         2},
        {"dated by ZDA", gga1 + "$GPZDA,120000.00,15,12,2026,00,00*64\r\n" + gga2, {}, 2},
    };
    for (const auto& c : cases) {
        const RawLog log = read(c.bytes);
        EXPECT_EQ(log.problems, c.problems) << c.what;
        EXPECT_EQ(log.table.rows, c.rows) << c.what;
    }
    const RawLog dated = read(cases[std::size(cases) - 1].bytes);
    EXPECT_EQ(clock_texts(dated.table)[1], "2026-12-15 12:00:01.00");
}

TEST(RawLog, ReportsProgressAndCancels) {
    // Three pieces and more: the capture repeated past 8 MB.
    const std::string capture = read_capture("gpsd-ublox-zedf9r-rtk-float-gst.nmea");
    std::string bytes;
    while (bytes.size() < 9'000'000) bytes += capture;

    std::vector<std::uint64_t> done;
    const auto all = read_raw_log(bytes, [&](std::uint64_t d, std::uint64_t total) {
        EXPECT_EQ(total, bytes.size());
        done.push_back(d);
        return true;
    });
    ASSERT_TRUE(all.log);
    ASSERT_GE(done.size(), 3u);
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_EQ(done.back(), bytes.size());

    std::size_t calls = 0;
    const auto cancelled = read_raw_log(bytes, [&](std::uint64_t, std::uint64_t) { return ++calls < 2; });
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(cancelled.log);
    EXPECT_FALSE(cancelled.error);
    EXPECT_EQ(calls, 2u);
}

// A log of many pieces (its columns made room for from the first) holds
// every epoch of each repetition, the sky's columns in step with the rest.
TEST(RawLog, ALogOfManyPiecesHoldsEveryEpoch) {
    const std::string capture = read_capture("gpsd-ublox-zedf9p-gst-multignss.nmea");
    const Table one = read(capture).table;
    std::string bytes;
    std::size_t times = 0;
    for (; bytes.size() < 13'000'000; ++times) bytes += capture;
    const RawLog many = read(bytes);
    ASSERT_EQ(many.table.rows, times * one.rows);
    ASSERT_EQ(names(many.table), names(one));
    for (const char* name : {"Latitude", "Altitude", "HDOP", "CN0_Used", "InView_GPS", "InView_Galileo"}) {
        const auto& expected = column(one, name).numbers;
        const auto& got = column(many.table, name).numbers;
        for (std::size_t row = 0; row < many.table.rows; ++row) {
            const double want = expected[row % one.rows];
            ASSERT_TRUE(got[row] == want || (std::isnan(got[row]) && std::isnan(want))) << name << " row " << row;
        }
    }
}

TEST(RawLog, ReadsAFileAsItsBytes) {
    const std::string name = "bosch-ublox-rtk-fixed-2hz-binary-mixed.nmea";
    const auto from_file = read_raw_log_file(std::filesystem::path(NMEA_TEST_DATA_DIR) / name);
    ASSERT_TRUE(from_file.log);
    const RawLog from_bytes = read_capture_log(name);
    EXPECT_EQ(from_file.log->problems, from_bytes.problems);
    EXPECT_EQ(from_file.log->table.names(), from_bytes.table.names());
    EXPECT_EQ(clock_texts(from_file.log->table)[119], clock_texts(from_bytes.table)[119]);
}

// The u-blox high-precision log opened as the analysis opens a file: a raw
// log of its epochs, its notes no problem, each line holding binary counted
// once.
TEST(RawLog, AUbloxHighPrecisionLogOpensAsARawLog) {
    const std::size_t epochs = 655;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("raw_log_test_" + std::to_string(std::random_device()()) + ".ubx");
    std::ofstream(path, std::ios::binary) << ublox_high_precision_log(epochs);
    const analysis::LogFileResult read = analysis::read_log_file(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(read.log);
    const analysis::LogFile& log = *read.log;
    EXPECT_TRUE(log.raw);
    EXPECT_TRUE(log.dated);
    EXPECT_EQ(log.lines, ublox_notes + epochs * ublox_lines_an_epoch);
    EXPECT_EQ(log.problems,
              (std::vector<Problem>{{Kind::binary_skipped, epochs * ublox_binary_lines_an_epoch, ublox_notes + 1, 0}}));
    ASSERT_EQ(log.table.rows, epochs);
    EXPECT_EQ(clock_texts(log.table)[0], "2026-04-15 12:00:00.00");
    EXPECT_EQ(clock_texts(log.table)[epochs - 1], "2026-04-15 12:10:54.00");
    EXPECT_DOUBLE_EQ(column(log.table, "Latitude").numbers[epochs - 1], degrees(37, 33.12345));
    EXPECT_EQ(column(log.table, "Station").texts[0], "0041");
}

TEST(RawLog, Errors) {
    const auto missing = read_raw_log_file(std::filesystem::path(NMEA_TEST_DATA_DIR) / "no-such-log.nmea");
    EXPECT_FALSE(missing.log);
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->kind, RawReadError::Kind::cannot_open);
    EXPECT_EQ(missing.error->detail, "No such file or directory");

    // No time anywhere: satellites but no epoch.
    for (const std::string& bytes : {std::string(), std::string("Time,Altitude\r\n1,2\r\n"),
                                     std::string("$GPGSV,1,1,01,05,06,110,19*43\r\n$GPRMC,,V,,,,,,,,,,N*53\r\n")}) {
        const auto result = read_raw_log(bytes);
        EXPECT_FALSE(result.log) << bytes;
        ASSERT_TRUE(result.error) << bytes;
        EXPECT_EQ(result.error->kind, RawReadError::Kind::no_epoch) << bytes;
    }
}

}  // namespace
