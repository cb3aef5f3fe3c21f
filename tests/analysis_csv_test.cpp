#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "csv_table.hpp"

namespace {

using analysis::ColumnKind;
using analysis::read_csv;
using analysis::ReadError;
using Kind = ReadError::Kind;

// The reader's errors as data; analysis_window_test holds the words the
// window shows for each of them.
ReadError error_of(Kind kind) {
    // Members not named keep their defaults; used for failures that belong to the file as a whole
    // and not to one line.
    return {.kind = kind};
}
ReadError at_line(Kind kind, std::size_t line) {
    return {.kind = kind, .line = line};
}
ReadError fields(std::size_t line, std::size_t count, std::size_t columns) {
    return {.kind = Kind::too_many_fields, .line = line, .count = count, .limit = columns};
}
// byte is the first of the bad sequence, even where a later one spoils it: ED A0 80 is told as ED.
ReadError not_utf8(std::uint8_t byte, std::size_t line) {
    return {.kind = Kind::not_utf8, .line = line, .byte = byte};
}

}  // namespace

namespace analysis {
// Stands in ReadError's own namespace, where gtest finds it by argument-dependent lookup; without
// it a failure would print raw bytes. The byte is cast because an 8-bit integer would be written
// as a character.
void PrintTo(const ReadError& e, std::ostream* out) {
    *out << "ReadError{kind " << static_cast<int>(e.kind) << ", line " << e.line << ", count " << e.count << ", limit "
         << e.limit << ", byte " << static_cast<int>(e.byte) << ", \"" << e.detail << "\"}";
}
}  // namespace analysis

namespace {

std::string said(const std::optional<ReadError>& error) {
    if (!error) return "no error";
    return ::testing::PrintToString(*error);
}

// A column as the test writes it: "n:" for numbers (shortest text, "nan" for
// a missing value) or "t:" for text, then the cells joined by "|".
std::string describe(const analysis::Column& column, std::size_t rows) {
    std::string out = column.kind == ColumnKind::number ? "n:" : "t:";
    for (std::size_t row = 0; row < rows; ++row) {
        if (row > 0) out += '|';
        if (column.kind == ColumnKind::text) {
            out += column.texts[row];
            continue;
        }
        char text[32];
        // With no precision given, to_chars writes the shortest text that reads back as the same
        // double, so 52.0 becomes 52. It adds no terminator, so the text ends at written.ptr.
        const auto written = std::to_chars(text, text + sizeof text, column.numbers[row]);
        out.append(text, written.ptr);
    }
    return out;
}

struct TableCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;
    std::size_t rows;
    std::vector<std::string> columns;  // describe() of each column
};
// Test listings name the case, not its bytes.
void PrintTo(const TableCase& c, std::ostream* out) {
    *out << c.what;
}

class AnalysisCsvTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(AnalysisCsvTable, ReadsNamesTypesAndCells) {
    const TableCase& c = GetParam();
    SCOPED_TRACE(c.what);
    const auto read = read_csv(c.bytes);
    ASSERT_TRUE(read.table) << said(read.error);
    const auto& table = *read.table;
    EXPECT_EQ(table.names(), c.names);
    EXPECT_EQ(table.rows, c.rows);
    ASSERT_EQ(table.columns.size(), c.columns.size());
    for (std::size_t i = 0; i < c.columns.size(); ++i) {
        const auto& column = table.columns[i];
        EXPECT_EQ(column.kind == ColumnKind::number ? column.numbers.size() : column.texts.size(), table.rows);
        EXPECT_EQ(describe(column, table.rows), c.columns[i]) << "column " << column.name;
    }
    EXPECT_FALSE(read.error);
}

// A column is numbers only if each filled cell reads as one; a single other text turns the whole
// column to text, with the earlier cells as written (2.50, not 2.5). Empty and missing cells are
// nan among numbers and empty among text: the rows "1,,3", ",2," and "x" give 1, empty, x in the
// first column and nan, 2, nan in the second. gtest allows only letters, digits and underscores in
// a case's name, so the index serves as the name.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalysisCsvTable,
    ::testing::Values(
        TableCase{
            "recorder log: BOM, CR LF, every column",
            "\xEF\xBB\xBFTime,Altitude,Latitude,Longitude,Speed,Lat_Error,Lon_Error,Alt_Error,RTK_Status\r\n"
            "2026-12-15 13:05:07,52.0,37.5,127.0,0.0,0.01,0.012,1e-05,4\r\n"
            "2026-12-15 13:05:08,52.25,37.50000125,127.00000375,0.4523,0.011,0.013,2e-05,5\r\n",
            {"Time", "Altitude", "Latitude", "Longitude", "Speed", "Lat_Error", "Lon_Error", "Alt_Error", "RTK_Status"},
            2,
            {"t:2026-12-15 13:05:07|2026-12-15 13:05:08", "n:52|52.25", "n:37.5|37.50000125", "n:127|127.00000375",
             "n:0|0.4523", "n:0.01|0.011", "n:0.012|0.013", "n:1e-05|2e-05", "n:4|5"}},
        TableCase{"LF line ends, no line end after the last row", "a,b\n1,2\n3,4", {"a", "b"}, 2, {"n:1|3", "n:2|4"}},
        TableCase{"lone CR line ends", "a,b\r1,2\r", {"a", "b"}, 1, {"n:1", "n:2"}},
        TableCase{"quoted comma, doubled quote, line breaks inside quotes",
                  "note,v\r\n\"x, y\",1\r\n\"say \"\"hi\"\"\",2\r\n\"one\r\ntwo\nthree\",3\r\n",
                  {"note", "v"},
                  3,
                  {"t:x, y|say \"hi\"|one\r\ntwo\nthree", "n:1|2|3"}},
        TableCase{"quoted header names, a quote inside a bare field",
                  "\"a,b\",\"c\"\nab\"c,1\n",
                  {"a,b", "c"},
                  1,
                  {"t:ab\"c", "n:1"}},
        TableCase{"RTK_Status of digits is numbers", "RTK_Status\r\n4\r\n5\r\n1\r\n", {"RTK_Status"}, 3, {"n:4|5|1"}},
        TableCase{"RTK_Status with a dash is text", "RTK_Status\r\n-\r\n4\r\n", {"RTK_Status"}, 2, {"t:-|4"}},
        TableCase{"columns that turn to text late keep their earlier cells as written",
                  "a,b,c\n1,2.50,3\n4,,6\n7,x,y\n",
                  {"a", "b", "c"},
                  3,
                  {"n:1|4|7", "t:2.50||x", "t:3|6|y"}},
        TableCase{"the writer's nan, inf and -inf are numbers; other spellings are text",
                  "v,w\nnan,NaN\ninf,1\n-inf,2\n1e-05,3\n",
                  {"v", "w"},
                  4,
                  {"n:nan|inf|-inf|1e-05", "t:NaN|1|2|3"}},
        TableCase{"number forms: sign, blanks, exponent, beyond the double range",
                  "v\n+5\n 7 \n-.5\n1E3\n1e999\n",
                  {"v"},
                  5,
                  {"n:5|7|-0.5|1000|inf"}},
        TableCase{"hex is not a number", "v\n0x10\n", {"v"}, 1, {"t:0x10"}},
        TableCase{"empty cells are missing; a short row lacks its last values",
                  "a,b,c\n1,,3\n,2,\nx\n",
                  {"a", "b", "c"},
                  3,
                  {"t:1||x", "n:nan|2|nan", "n:3|nan|nan"}},
        TableCase{
            "blank lines are no rows; a quoted empty field is one", "a\n\n1\r\n\r\n\"\"\n2\n", {"a"}, 3, {"n:1|nan|2"}},
        TableCase{"header only", "\xEF\xBB\xBFTime,Altitude\r\n", {"Time", "Altitude"}, 0, {"n:", "n:"}},
        TableCase{"Korean text", "이름,값\n고도,1\n", {"이름", "값"}, 1, {"t:고도", "n:1"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct FailureCase {
    const char* what;
    std::string bytes;
    ReadError reason;
};
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.what;
}

class AnalysisCsvFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AnalysisCsvFailure, SaysWhy) {
    SCOPED_TRACE(GetParam().what);
    const auto read = read_csv(GetParam().bytes);
    // A failure must leave no table at all, not the rows read before it.
    EXPECT_FALSE(read.table);
    EXPECT_EQ(read.error, GetParam().reason);
}

// Lines count from 1 with the header, and line breaks inside quotes count too. An unclosed quote
// is told by the line where it opens. A file with no bytes is empty_file; one with only a
// byte-order mark or blank lines has bytes but no_header.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalysisCsvFailure,
    ::testing::Values(FailureCase{"empty file", "", error_of(Kind::empty_file)},
                      FailureCase{"byte-order mark only", "\xEF\xBB\xBF", error_of(Kind::no_header)},
                      FailureCase{"blank lines only", "\r\n\r\n", error_of(Kind::no_header)},
                      FailureCase{"row longer than the header", "a,b\r\n1,2\r\n1,2,3\r\n", fields(3, 3, 2)},
                      FailureCase{"line count goes on inside quotes", "a,b\n\"x\ny\",1\n1,2,,\n", fields(4, 4, 2)},
                      FailureCase{"quote never closed", "a,b\n1,2\n\"x,3\n", at_line(Kind::unclosed_quote, 3)},
                      FailureCase{"invalid byte", "a\n1\n\xFF\n", not_utf8(0xFF, 3)},
                      FailureCase{"overlong form", "a\n\xC0\xAF\n", not_utf8(0xC0, 2)},
                      FailureCase{"surrogate", "a\n\xED\xA0\x80\n", not_utf8(0xED, 2)},
                      FailureCase{"cut short", "a\n\xEA\xB3", not_utf8(0xEA, 2)},
                      FailureCase{"Latin-1 text", "caf\xE9\n", not_utf8(0xE9, 1)}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Files are read in pieces of a few megabytes; these are several pieces long,
// so rows, quoted line breaks and CR LF pairs fall across piece boundaries.
struct AnalysisCsvFile : ::testing::Test {
    std::filesystem::path dir;  // one per test, as ctest may run them at once
    void SetUp() override {
        dir = std::filesystem::path(::testing::TempDir()) /
              (std::string("analysis_csv_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const auto path = dir / name;
        // Binary mode keeps LF from becoming CR LF on Windows, which would change the bytes under
        // test. The unnamed stream closes at the end of the statement, so the file is complete
        // before its path is handed out. An existing file of that name is replaced, which the
        // loops over cases rely on.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

// A log of `rows` rows with line ends `eol`; with notes, every 997th row has
// a note holding a quoted comma, quote and line break. The last fix quality is
// "-", so that column turns to text only at the very end.
// A log of `rows` rows: with `notes`, a quoted note of two lines every 997
// rows; the fix quality "4" but in the last row, which is `last_quality`.
std::string long_log(int rows, const char* eol, bool notes = true, const char* last_quality = "-") {
    std::string csv = std::string("\xEF\xBB\xBFTime,Altitude,Latitude,Longitude,Note,RTK_Status") + eol;
    for (int i = 0; i < rows; ++i) {
        char line[160];
        // The hour wraps after 24, as 150,000 rows are more than the 86,400 seconds of a day;
        // times then repeat under the same date. Row 0 gets a note too, since 0 % 997 is 0, so a
        // log with notes has a quote in its first row. The note's own line break is LF whatever
        // eol is.
        std::snprintf(line, sizeof line, "2026-12-15 %02d:%02d:%02d,%.3f,%.13f,%.13f,%s,%s%s", i / 3600 % 24,
                      i / 60 % 60, i % 60, 50 + std::sin(i) / 10, 37.5 + i * 1e-9, 127 - i * 1e-9,
                      notes && i % 997 == 0 ? "\"base, \"\"A\"\"\nmoved\"" : "", i + 1 == rows ? last_quality : "4",
                      eol);
        csv += line;
    }
    return csv;
}

void expect_same_table(const analysis::ReadResult& actual, const analysis::ReadResult& expected) {
    // An ASSERT here returns from this helper only; the calling test goes on with its next case.
    ASSERT_TRUE(actual.table) << said(actual.error);
    ASSERT_TRUE(expected.table) << said(expected.error);
    const auto& a = *actual.table;
    const auto& e = *expected.table;
    ASSERT_EQ(a.names(), e.names());
    ASSERT_EQ(a.rows, e.rows);
    for (std::size_t c = 0; c < e.columns.size(); ++c) {
        ASSERT_EQ(a.columns[c].kind, e.columns[c].kind) << e.columns[c].name;
        for (std::size_t row = 0; row < e.rows; ++row) {
            if (e.columns[c].kind == ColumnKind::text) {
                ASSERT_EQ(a.columns[c].texts[row], e.columns[c].texts[row]) << e.columns[c].name << " row " << row;
            } else {
                const double x = a.columns[c].numbers[row], y = e.columns[c].numbers[row];
                // Two missing values count as the same, which == alone would deny. ASSERT stops at
                // the first difference, so a wrong column does not print 150,000 failures.
                ASSERT_TRUE(x == y || (std::isnan(x) && std::isnan(y))) << e.columns[c].name << " row " << row;
            }
        }
    }
}

TEST_F(AnalysisCsvFile, ReadInPiecesAsInOne) {
    // The field is 9 MiB of x and a line break, so its opening quote and its closing one lie in
    // different pieces; the short row after it shows that the reader found its place again.
    std::string huge_field = "Note,v\n\"";
    huge_field.append(std::size_t{9} << 20, 'x');
    huge_field += "\n\",1\nshort,2\n";
    const std::pair<const char*, std::string> cases[] = {
        {"CR LF, no quote at all", long_log(150000, "\r\n", false)},
        {"CR LF", long_log(150000, "\r\n")},
        {"lone CR", long_log(150000, "\r")},
        {"a field longer than a piece", huge_field},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        const auto whole = read_csv(bytes);
        // Guards the sample, not the reader: a case much smaller than this might fit in too few
        // pieces to test their boundaries.
        ASSERT_GT(bytes.size(), std::size_t{8} << 20);
        expect_same_table(analysis::read_csv_file(write("log.csv", bytes)), whole);
    }
    // The table itself, once: the late "-" made the fix quality text from its first row.
    const auto read = read_csv(long_log(150000, "\r\n"));
    ASSERT_TRUE(read.table);
    const auto& rtk = read.table->columns[5];
    ASSERT_EQ(rtk.kind, ColumnKind::text);
    EXPECT_EQ(rtk.texts[0], "4");
    EXPECT_EQ(rtk.texts[149999], "-");
    // Row 997 is the second with a note, after row 0; the doubled quotes are single now and the
    // outer ones gone.
    EXPECT_EQ(read.table->columns[4].texts[997], "base, \"A\"\nmoved");
}

// A large log is read in parts at once into the same table as one pass over
// the bytes gives, or into the same error; one whose first part is not plain
// (a quote) is left to the one pass. Where a later part is not plain, or its
// columns are not of the first's kinds, the parts before it are joined and
// the first reads on from there: the rows and lines it counts go on from
// the joined parts'.
TEST_F(AnalysisCsvFile, ALargePlainLogIsReadInPartsIntoTheSameTable) {
    const std::string plain = long_log(150000, "\r\n", false, "4");
    // Something at 60 % of the file, at the start of its row.
    const auto at_60 = [&](const std::string& what) {
        std::string bytes = plain;
        bytes.insert(bytes.find("\r\n", plain.size() * 3 / 5) + 2, what);
        return bytes;
    };
    std::string blank_middle = plain;
    blank_middle.insert(blank_middle.find("\r\n", plain.size() / 2) + 2, "\r\n\r\n");
    std::string empty_cells = long_log(150000, "\n", false, "");
    std::string late_quote = plain;
    late_quote.insert(late_quote.rfind("4\r\n"), "\"5\"");
    const std::string quoted = long_log(150000, "\r\n");
    std::string ragged = plain;
    ragged += "2026-12-16 00:00:00,1,2,3,,4,extra\r\n";
    const struct {
        const char* what;
        std::string bytes;
        bool in_parts;
    } cases[] = {
        {"CR LF", plain, true},
        {"LF, empty cells", empty_cells, true},
        {"blank lines about the middle", blank_middle, true},
        {"the last fix quality \"-\"", long_log(150000, "\r\n", false), true},
        {"a quote in the last row", late_quote, true},
        {"a ragged last row", ragged, true},
        {"a quoted note at 60 %", at_60("2026-12-16 00:00:00,1,2,3,\"a, b\",4\r\n\r\n"), true},
        {"a ragged row at 60 %", at_60("\r\n2026-12-16 00:00:00,1,2,3,,4,extra\r\n"), true},
        {"a text altitude at 60 %", at_60("2026-12-16 00:00:00,high,2,3,,4\r\n"), true},
        {"quotes throughout", quoted, false},
    };
    for (const std::size_t parts : {2, 3, 8}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(parts) + " parts");
            const auto path = write("log.csv", c.bytes);
            const auto whole = read_csv(c.bytes);
            const auto read = analysis::read_csv_file_in_parts(path, parts);
            EXPECT_EQ(read.has_value(), c.in_parts);
            if (read && whole.table) {
                expect_same_table(*read, whole);
            } else if (read) {
                EXPECT_FALSE(read->table);
                EXPECT_EQ(read->error, whole.error);
            }
        }
    }
    // And read_csv_file, in as many parts as this machine has cores.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto whole = read_csv(c.bytes);
        const auto read = analysis::read_csv_file(write("log.csv", c.bytes));
        if (whole.table) {
            expect_same_table(read, whole);
        } else {
            EXPECT_FALSE(read.table);
            EXPECT_EQ(read.error, whole.error);
        }
    }
}

// A file of several pieces, with a text column found late (a second pass):
// progress is told against the file's size and ends at it, and stopping at
// any call gives neither a table nor an error.
TEST_F(AnalysisCsvFile, ReportsProgressAndStopsWhenTold) {
    // One pass, then the same for a plain log read in parts (large enough
    // that the first of eight parts is read in more than one piece).
    for (const std::string& bytes : {long_log(150000, "\r\n"), long_log(600000, "\r\n", false, "4")}) {
        const auto path = write("log.csv", bytes);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
        const auto read = analysis::read_csv_file(path, {}, [&](std::uint64_t done, std::uint64_t total) {
            calls.emplace_back(done, total);
            return true;
        });
        ASSERT_TRUE(read.table);
        EXPECT_FALSE(read.cancelled);
        ASSERT_GE(calls.size(), 3u);
        for (const auto& [done, total] : calls) {
            EXPECT_EQ(total, bytes.size());
            EXPECT_LE(done, total);
        }
        EXPECT_EQ(calls.back().first, bytes.size());
        for (std::size_t stop = 0; stop < calls.size(); ++stop) {
            SCOPED_TRACE(stop);
            std::size_t call = 0;
            const auto stopped =
                analysis::read_csv_file(path, {}, [&](std::uint64_t, std::uint64_t) { return call++ < stop; });
            EXPECT_TRUE(stopped.cancelled);
            EXPECT_FALSE(stopped.table);
            EXPECT_FALSE(stopped.error);
        }
    }
}

TEST_F(AnalysisCsvFile, FailuresNameTheLineOfTheWholeFile) {
    std::string ragged = long_log(150000, "\r\n");
    ragged += "2026-12-16 00:00:00,1,2,3,,4,extra\r\n";
    std::string latin1 = long_log(150000, "\n");
    latin1 += "2026-12-16 00:00:00,1,2,3,caf\xE9,4\n";
    // The quote swallows the rest of the file, so the failure shows only at the end, but the line
    // reported is the one where the quote opens.
    std::string unclosed = long_log(150000, "\n");
    unclosed += "2026-12-16 00:00:00,1,2,3,\"never closed,4\n";
    // Each quoted note spans two lines: 151 notes among 150,000 rows.
    const std::pair<std::string, ReadError> cases[] = {
        {ragged, fields(150153, 7, 6)},
        {latin1, not_utf8(0xE9, 150153)},
        {unclosed, at_line(Kind::unclosed_quote, 150153)},
    };
    for (const auto& [bytes, reason] : cases) {
        const auto read = analysis::read_csv_file(write("bad.csv", bytes));
        EXPECT_FALSE(read.table);
        EXPECT_EQ(read.error, reason);
        EXPECT_EQ(read_csv(bytes).error, reason);
    }
    const auto missing = analysis::read_csv_file(dir / "gone.csv");
    EXPECT_FALSE(missing.table);
    EXPECT_EQ(missing.error, (ReadError{.kind = Kind::cannot_open, .detail = "No such file or directory"}));
}

// A stream whose bytes are replaced at its first seek, as when another
// program rewrites the file between the reader's two passes; or one that
// cannot seek back at all.
class ChangingBuffer : public std::stringbuf {
public:
    // after_seek holds the bytes to switch to; without it the contents stay and seekpos fails.
    ChangingBuffer(const std::string& first, std::optional<std::string> after_seek)
        : std::stringbuf(first, std::ios::in), after_seek_(std::move(after_seek)) {}

protected:
    // Relative seeks come through here and absolute ones through seekpos, so either way back to
    // the start triggers the change. The bytes are switched before the base class seeks, because
    // str() resets the position.
    pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode which) override {
        change();
        return std::stringbuf::seekoff(off, dir, which);
    }
    pos_type seekpos(pos_type pos, std::ios::openmode which) override {
        // The standard's value for a failed seek, on which seekg sets failbit.
        if (!after_seek_) return pos_type(off_type(-1));
        change();
        return std::stringbuf::seekpos(pos, which);
    }

private:
    void change() {
        // Switches once only, so later seeks move within the new bytes and do not start them over.
        if (changed_ || !after_seek_) return;
        changed_ = true;
        str(*after_seek_);
    }
    std::optional<std::string> after_seek_;
    bool changed_ = false;
};

TEST(AnalysisCsvStream, AFileChangedBetweenThePassesIsAnErrorNeverAShortColumn) {
    // Column B turns text on its last row: the rows above it are read twice.
    const std::string log = "A,B\n1,2\n3,4\n5,x\n";
    // The size alone cannot tell all of these: the fourth case has 16 bytes as the log has, but
    // one row where there were three.
    const ReadError changed = error_of(Kind::changed_while_read);
    const std::pair<std::optional<std::string>, std::optional<ReadError>> cases[] = {
        {log, std::nullopt},                      // unchanged: the table
        {"A,B\n1,2\n", changed},                  // cut short
        {log + "7,8\n", changed},                 // grown
        {"A,B\n1,2\n\n\n\n\n\n\n\n\n", changed},  // same size, fewer rows
        {std::nullopt, error_of(Kind::cannot_seek_back)},
    };
    for (const auto& [after_seek, error] : cases) {
        SCOPED_TRACE(after_seek.value_or("(no seek)"));
        ChangingBuffer buffer(log, after_seek);
        std::istream in(&buffer);
        const auto read = analysis::read_csv_stream(in, log.size());
        EXPECT_EQ(read.error, error);
        if (!error) {
            ASSERT_TRUE(read.table);
            // 2 and 4 passed as numbers on the first pass; their text comes from the second.
            EXPECT_EQ(describe(read.table->columns[1], read.table->rows), "t:2|4|x");
        } else {
            EXPECT_FALSE(read.table);
        }
    }
}

TEST(AnalysisCsvErrors, EveryKindOfLineEndCountsOneLine) {
    const std::pair<std::string, ReadError> cases[] = {
        {"A,B\r1,2\r\xff,3\r", not_utf8(0xFF, 3)},
        {"A,B\r\n1,2\r\n\xff,3\r\n", not_utf8(0xFF, 3)},
        {"A,B\r\"x\ry\",1\r2,3,4\r", fields(4, 3, 2)},
        {"A,B\r\n\"x\r\ny\",1\r\n2,3,4\r\n", fields(4, 3, 2)},
        {"A,B\n\"x\ny\",1\n2,3,4\n", fields(4, 3, 2)},
        {"A,B\r\"x\r\ry\",1\r\"open,4\r", at_line(Kind::unclosed_quote, 5)},
    };
    for (const auto& [bytes, error] : cases) EXPECT_EQ(read_csv(bytes).error, error) << bytes;
}

TEST(AnalysisCsvLimits, AnOddFileCannotAskForAllTheMemory) {
    const analysis::ReadLimits small{.max_columns = 4, .max_cells = 12};
    EXPECT_EQ(read_csv("a,b,c,d,e\n1\n", small).error, (ReadError{.kind = Kind::too_wide, .count = 5, .limit = 4}));
    EXPECT_TRUE(read_csv("a,b,c,d\n1\n2\n3\n", small).table);  // 12 cells
    EXPECT_EQ(read_csv("a,b,c,d\n1\n2\n3\n4\n", small).error,
              (ReadError{.kind = Kind::too_many_cells, .line = 5, .count = 4, .limit = 12}));

    // The real bounds: a header of 70,000 names is refused before any row.
    std::string wide;
    for (int i = 0; i < 70000; ++i) wide += i == 0 ? "c" : ",c";
    EXPECT_EQ(read_csv(wide + "\n1\n").error, (ReadError{.kind = Kind::too_wide, .count = 70000, .limit = 65536}));
}

}  // namespace

// A text column holds what was put in, whether its cells keep one width,
// vary from some row on, or come from another column appended.
TEST(AnalysisTextColumn, HoldsItsCellsWhateverTheirWidths) {
    using Cells = std::vector<std::string>;
    // These cells all have 19 characters, while those of `late` keep to two until the third has
    // three, so there the change of width comes after cells are already stored.
    const Cells clock = {"2026-12-15 00:00:01", "2026-12-15 00:00:02", "2026-12-15 00:00:03"};
    const Cells varied = {"4", "", "RTK Fixed", "5"};
    const Cells late = {"ab", "cd", "efg", "hi"};
    const Cells empty_cells = {"", "", ""};
    const struct {
        const char* what;
        Cells first, second;  // pushed, then a column of `second` appended
    } cases[] = {
        {"one width", clock, {}},
        {"widths from the first rows", varied, {}},
        {"widths from a later row", late, {}},
        {"empty cells", empty_cells, {}},
        {"one width appended to the same", clock, clock},
        {"one width appended to another", clock, late},
        {"varied appended to one width", clock, varied},
        {"one width appended to varied", varied, clock},
        {"appended to nothing", {}, late},
        {"one width appended to nothing", {}, clock},
        {"empty cells appended to one width", clock, empty_cells},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        analysis::TextColumn column, other;
        column.reserve(8, 64);
        for (const auto& cell : c.first) column.push_back(cell);
        for (const auto& cell : c.second) other.push_back(cell);
        column.append(other);
        // Five characters, a width no cell above has, so the column must still take a new width
        // after an append.
        column.push_back("after");
        Cells expected = c.first;
        expected.insert(expected.end(), c.second.begin(), c.second.end());
        expected.push_back("after");
        ASSERT_EQ(column.size(), expected.size());
        for (std::size_t row = 0; row < expected.size(); ++row) EXPECT_EQ(column[row], expected[row]) << row;
    }
}

// Every value comes back as the double that was put in, to the bit, however
// the column holds it; a recorder's millimetres and codes are held in steps
// (4 bytes a value), anything else as doubles.
TEST(AnalysisNumberColumn, GivesBackEveryValueToTheBit) {
    using Cells = std::vector<std::string>;
    const Cells millimetres = {"50.007", "-12.5", "0.011", "nan", "8848.123", "0"};
    const Cells codes = {"4", "5", "1", "nan", "0"};
    // Each value after the first needs finer steps than those before: tenths, thousandths, then
    // millionths, in which 50.5 is 50,500,000 and still fits four bytes.
    const Cells finer_later = {"4", "50.5", "0.011", "-0.000123"};
    const Cells long_fraction = {"50.007", "0.025928000000000003"};
    // An integer count of steps has no sign for zero and no infinity, so these need doubles.
    const Cells odd = {"1", "-0", "inf"};
    // 2147483647 is the largest signed 32-bit integer; the last value is one more.
    const Cells past_range = {"2147483647", "-2147483647", "2147483648"};
    // In tenths the first value would be 20,000,000,000, far past 32 bits, so the 0.5 forces
    // doubles.
    const Cells finer_past_range = {"2000000000", "0.5"};
    // In steps of a billionth the second value is 2,147,483,647, the largest that fits.
    const Cells nine_digits = {"0.000000001", "2.147483647"};
    const struct {
        const char* what;
        Cells first, second;  // pushed, then a column of `second` appended
        bool in_steps;
    } cases[] = {
        {"millimetres", millimetres, {}, true},
        {"codes", codes, {}, true},
        {"a finer step later", finer_later, {}, true},
        {"nine digits", nine_digits, {}, true},
        {"a longer fraction", long_fraction, {}, false},
        {"-0 and an infinity", odd, {}, false},
        {"past the range", past_range, {}, false},
        {"finer steps past the range", finer_past_range, {}, false},
        {"codes appended to millimetres", millimetres, codes, true},
        {"millimetres appended to codes", codes, millimetres, true},
        {"a longer fraction appended", codes, long_fraction, false},
        {"appended to nothing", {}, millimetres, true},
    };
    const auto read = [](const std::string& cell) {
        if (cell == "nan") return std::nan("");
        if (cell == "inf") return HUGE_VAL;
        double value = 0;
        std::from_chars(cell.data(), cell.data() + cell.size(), value);
        return value;
    };
    // Compares bits because == takes -0 for 0. Any NaN matches any other, whatever its payload.
    const auto same = [](double a, double b) {
        return std::isnan(a) ? std::isnan(b) : std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        analysis::NumberColumn column, other;
        column.reserve(4);
        std::vector<double> expected;
        for (const auto& cell : c.first) {
            column.push_back(read(cell));
            expected.push_back(read(cell));
        }
        for (const auto& cell : c.second) {
            other.push_back(read(cell));
            expected.push_back(read(cell));
        }
        column.append(other);
        // doubles() is null as long as the column is held in steps.
        EXPECT_EQ(column.doubles() == nullptr, c.in_steps);
        ASSERT_EQ(column.size(), expected.size());
        for (std::size_t row = 0; row < expected.size(); ++row) {
            EXPECT_TRUE(same(column[row], expected[row])) << row << ": " << column[row];
        }
        // A value replaced, then one that needs finer steps or doubles.
        if (expected.empty()) continue;
        column.set(0, 7.25);
        // 0.1 + 0.2 is 0.30000000000000004, too long a fraction for steps, so every case ends as
        // doubles and the values stored earlier must survive the change.
        column.set(expected.size() - 1, 0.1 + 0.2);
        expected.front() = 7.25;
        expected.back() = 0.1 + 0.2;
        EXPECT_NE(column.doubles(), nullptr);
        for (std::size_t row = 0; row < expected.size(); ++row) EXPECT_TRUE(same(column[row], expected[row])) << row;
    }
}

// Whichever way the reader takes a cell (a plain decimal read where it
// lies, or any other through the number reading), a number column's value
// is parse_cell_number's to the bit, in any order of cells; and a cell that
// is no number turns its column to text, cells as written. The last row
// has no line end.
TEST(AnalysisCsvTable, EveryCellOfANumberColumnIsTheNumberRead) {
    const std::vector<std::string> numbers = {"0",
                                              "-0",
                                              "0.0",
                                              "-0.000",
                                              "5.",
                                              ".5",
                                              "-.5",
                                              "007",
                                              "1.10",
                                              "50.007",
                                              "-12.5",
                                              "123456789",
                                              "1234567890",
                                              "2147483647",
                                              "2147483648",
                                              "-2147483649",
                                              "0.000000001",
                                              "0.0000000001",
                                              "37.50000001833333",
                                              "126.99999996833333",
                                              "0.025928000000000003",
                                              "9007199254740991",
                                              "9007199254740993",
                                              "12345678901234567890123",
                                              "0.1234567890123456789012345",
                                              "1e5",
                                              "-1E-3",
                                              "+1",
                                              " 1",
                                              "nan",
                                              "inf",
                                              "-inf",
                                              ""};
    const auto same = [](double a, double b) {
        return std::isnan(a) ? std::isnan(b) : std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    std::mt19937 random(4);
    std::vector<std::string> cells = numbers;
    for (int order = 0; order < 4; ++order) {
        SCOPED_TRACE(order);
        std::string csv = "A,B\n";
        for (const auto& cell : cells) csv += cell + ",1\n";
        csv += "4,";  // the last row: B empty, no line end
        const auto read = read_csv(csv);
        ASSERT_TRUE(read.table) << said(read.error);
        const analysis::Column& a = read.table->columns[0];
        ASSERT_EQ(a.kind, ColumnKind::number);
        ASSERT_EQ(read.table->rows, cells.size() + 1);
        for (std::size_t row = 0; row < cells.size(); ++row) {
            const double expected = cells[row].empty() ? std::nan("") : analysis::parse_cell_number(cells[row]).value();
            EXPECT_TRUE(same(a.numbers[row], expected)) << '"' << cells[row] << "\" read as " << a.numbers[row];
        }
        EXPECT_EQ(a.numbers[cells.size()], 4.0);
        EXPECT_TRUE(std::isnan(read.table->columns[1].numbers[cells.size()]));
        std::shuffle(cells.begin(), cells.end(), random);
    }
    for (const std::string odd : {"1.2.3", "-", ".", "5e", "1 2", "12abc", "-+1", "0x10"}) {
        SCOPED_TRACE(odd);
        const auto read = read_csv("A,B\n50.007,1\n" + odd + ",2\n-4,3");
        ASSERT_TRUE(read.table);
        const analysis::Column& a = read.table->columns[0];
        ASSERT_EQ(a.kind, ColumnKind::text);
        EXPECT_EQ(a.texts[0], "50.007");
        EXPECT_EQ(a.texts[1], odd);
        EXPECT_EQ(a.texts[2], "-4");
        EXPECT_EQ(read.table->columns[1].numbers[2], 3.0);
    }
}

// A recorder's log read back holds its millimetre and code columns in steps.
TEST(AnalysisNumberColumn, ARecordersShortColumnsAreHeldInSteps) {
    const auto read = read_csv(
        "Time,Altitude,Latitude,Longitude,Speed,Lat_Error,Lon_Error,Alt_Error,RTK_Status\r\n"
        "2026-12-15 00:00:00,50.007,37.50000001833333,127.00000002,0.024076,0.011,0.012,0.02,5\r\n"
        "2026-12-15 00:00:01,50.012,37.50000017666667,126.99999996833333,0.025928000000000003,0.011,0.013,0.018,4\r\n");
    ASSERT_TRUE(read.table);
    for (const char* name : {"Altitude", "Lat_Error", "Lon_Error", "Alt_Error", "RTK_Status"}) {
        EXPECT_EQ(read.table->columns[*read.table->find(name)].numbers.doubles(), nullptr) << name;
    }
    // One value is enough to move a column to doubles: the first Speed, 0.024076, would fit
    // millionths, but 0.025928000000000003 does not fit even billionths.
    for (const char* name : {"Latitude", "Longitude", "Speed"}) {
        EXPECT_NE(read.table->columns[*read.table->find(name)].numbers.doubles(), nullptr) << name;
    }
    EXPECT_EQ(read.table->columns[1].numbers[1], 50.012);
    EXPECT_EQ(read.table->columns[8].numbers[0], 5.0);
}

// A cell held in steps straight from its text gets the value the reader's
// own number reading gives; any other text is left to that reading.
TEST(AnalysisNumberColumn, ACellsTextHeldInStepsIsTheNumberRead) {
    // With steps of a thousandth, 214748.364 is 214,748,364 and fits, while 2147484.00 would be
    // 2,147,484,000, over 2,147,483,647. 0.0001 is finer than the step, -0 would lose its sign,
    // and +5 and 5e3 are numbers left to the full reading.
    const struct {
        const char* text;
        bool in_steps;  // held without reading it as a double
    } cases[] = {
        {"50.012", true},  {"-12.5", true},   {"0.011", true},       {"5.", true},          {".5", true},
        {"-.5", true},     {"007", true},     {"214748.364", true},  {"0", true},           {"-0", false},
        {"-0.000", false}, {"0.0001", false}, {"2147484.00", false}, {"1234567890", false}, {"5e3", false},
        {"+5", false},     {"1.2.3", false},  {"-", false},          {".", false},          {"nan", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        analysis::NumberColumn column;
        column.push_back(50.007);  // steps of a thousandth
        ASSERT_EQ(column.push_back_decimal(c.text), c.in_steps);
        const auto read = analysis::parse_cell_number(c.text);
        if (!c.in_steps) {
            // A refused text must leave the column untouched, so the caller can still push the
            // value read the other way.
            EXPECT_EQ(column.size(), 1u);
            continue;
        }
        ASSERT_TRUE(read);
        ASSERT_EQ(column.size(), 2u);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(column[1]), std::bit_cast<std::uint64_t>(*read)) << column[1];
        EXPECT_EQ(column.doubles(), nullptr);
    }
}
