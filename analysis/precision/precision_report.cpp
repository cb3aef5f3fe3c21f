/*
 * Turns a computed precision report into Korean text and lines two such texts up for comparison.
 * The two halves meet only in the text: the writer parts its blocks with blank lines and heads a
 * spread with a bracketed title, and the aligner cuts and matches at those same marks, so a change
 * to the layout in one half must be followed in the other. The aligner hands out its lines in
 * pairs through a callback, which fills either two separate texts or one text of two columns.
 * Nothing is kept between calls.
 */
#include "precision_report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "fix.hpp"
#include "number.hpp"

namespace analysis {
std::string fixed(double value, int decimals) {
    // Infinities are caught here as well as NaN, so the formatter below gets finite values only.
    if (!std::isfinite(value)) return "-";
    std::string out = nmea::fixed(value, decimals);
    // A mean a hair below zero reads "-0.000": it is zero at this precision.
    if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    return out;
}

namespace {

std::string metres(double value) {
    return fixed(value, 3);
}

// Takes a fraction, not a percentage: 0.253 gives "25.3 %". NaN passes through the multiplication
// and gives "- %".
std::string percent(double fraction) {
    return fixed(fraction * 100, 1) + " %";
}

// "1 h 02 min 05 s", "3 min 20 s", "12 s".
std::string duration(double seconds) {
    // Rounding comes before the split into units, so a carry reaches the minutes: 59.6 becomes 60
    // and reads "1 min 00 s", never "60 s". The value must be finite, as llround has no defined
    // result for NaN.
    const auto s = static_cast<long long>(std::llround(seconds));
    char text[64];
    if (s >= 3600) {
        // For 3725: 3725 / 3600 = 1 h, 3725 / 60 = 62 and 62 % 60 = 2 min, 3725 % 60 = 5 s.
        std::snprintf(text, sizeof text, "%lld h %02lld min %02lld s", s / 3600, s / 60 % 60, s % 60);
    } else if (s >= 60) {
        std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld s", s);
    }
    return text;
}

// A step between rows: "1 s", "0.2 s" (a 5 Hz log), "10 min 01 s".
std::string step(double seconds) {
    // Fractions are shown only below ten seconds; whole steps and longer ones go through duration.
    if (seconds >= 10 || seconds == std::round(seconds)) return duration(seconds);
    // 0.2 becomes "0.200", then "0.2". The decimal point stops the trimming, so 9.9996, written
    // "10.000", ends as "10" and keeps its own zero.
    std::string out = fixed(seconds, 3);
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out + " s";
}

std::string east_north_up(double east, double north, double up) {
    return "동 " + metres(east) + "  북 " + metres(north) + "  상 " + metres(up) + " m";
}

// Appends one block without a blank line inside it, since blocks_of would split it there. The
// title in brackets is what paired matches on, so it must be the same text for the same group in
// every report.
void append_spread(std::string& out, const std::string& title, const precision::Spread& s) {
    out += "[" + title + "] " + std::to_string(s.rows) + "행 (위치가 있는 행의 " + percent(s.share) + ")\n";
    // Each block of figures is headed by the point they are measured from.
    const precision::FromPoint& m = s.about_mean;
    out += s.reference_is_own_mean ? "  자체 평균 = 기준점 기준 (정밀도 = 정확도)\n" : "  자체 평균 기준 (정밀도)\n";
    out += "    표준편차  " + east_north_up(s.east.std_dev, s.north.std_dev, s.up.std_dev) + "\n";
    out += "    2DRMS " + metres(s.drms2) + "  CEP50 " + metres(m.cep50) + "  CEP95 " + metres(m.cep95) + "  수직95 " +
           metres(m.vertical95) + " m\n";
    // The largest deviation is given here only when the reference is the group's own mean;
    // otherwise it appears below, measured from the reference.
    if (s.reference_is_own_mean) out += "    최대 " + metres(m.largest) + " m\n";
    // The receiver's own sigmas beside the spread measured: an optimistic
    // receiver reports less than it shows. Lat_Error is the north sigma.
    out += "    수신기 추정(σ의 RMS)  " + east_north_up(s.reported_lon, s.reported_lat, s.reported_alt) + "\n";
    // With the mean as reference, the second set of figures would repeat the first.
    if (s.reference_is_own_mean) return;
    const precision::FromPoint& r = s.about_reference;
    out += "  기준점 기준 (정확도)\n";
    out += "    평균 편차  " + east_north_up(s.east.mean, s.north.mean, s.up.mean) + "\n";
    out += "    RMS  " + east_north_up(s.east.rms, s.north.rms, s.up.rms) + "\n";
    out += "    CEP50 " + metres(r.cep50) + "  CEP95 " + metres(r.cep95) + "  최대 " + metres(r.largest) + "  수직95 " +
           metres(r.vertical95) + " m\n";
}

const char* lack_text(precision::Lack lack) {
    switch (lack) {
        case precision::Lack::altitude:
            return "Altitude 열이 없어 수직 수치가 없습니다";
        case precision::Lack::fix_quality:
            return "RTK_Status 열이 없어 측위 품질별 수치와 첫 RTK Fixed까지의 시간이 없습니다";
        case precision::Lack::error_estimates:
            return "Lat_Error, Lon_Error, Alt_Error 열이 다 있지 않아 수신기 추정이 빠진 것이 있습니다";
        case precision::Lack::clock:
            return "Time 열이 없어 기간, 첫 RTK Fixed까지의 시간, 공백이 없습니다";
        // Leaves the switch for the return at the end, which also gives the function a result for
        // a value outside the enumerators.
        case precision::Lack::clock_unreadable:
            break;
    }
    return "Time 열이 기록 시각이 아니어서 기간, 첫 RTK Fixed까지의 시간, 공백이 없습니다";
}

}  // namespace

const char* quality_name(precision::Quality quality) {
    switch (quality) {
        case precision::Quality::other:
            return "기타";
        case precision::Quality::none:
            return "측위 없음";
        default:
            return nmea::words_of(quality).name;
    }
}

std::string report_text(const precision::Report& report) {
    // Nine decimals of a degree of latitude are about 0.1 mm on the ground, finer than the
    // millimetres of the figures below.
    std::string out = "기준점: " + std::string(report.reference_is_mean ? "평균 위치" : "입력한 기준점") + "  " +
                      fixed(report.reference.lat, 9) + ", " + fixed(report.reference.lon, 9) + ", " +
                      fixed(report.reference.alt, 3) + " m\n";
    if (report.timing) {
        const precision::Timing& t = *report.timing;
        out += "기간: " + duration(t.duration_s) +
               "  /  첫 RTK Fixed까지: " + (t.to_first_fixed_s ? duration(*t.to_first_fixed_s) : std::string("없음")) +
               "\n";
        // Twice the median step is the same limit timing_of counts gaps by, so text and count must
        // change together.
        out += "공백(행 간격 " + step(2 * t.median_step_s) + " 초과): " + std::to_string(t.gaps) + "회";
        // A gap is told by the time missing in it, not by its step: rows a
        // second apart around ten silent minutes are 10 min 01 s apart.
        if (t.gaps > 0) {
            // Adding the median step back gives the distance between the rows: 600 s missing at a
            // 1 s step reads 10 min 00 s = 10 min 01 s - 1 s.
            out += ", 가장 긴 공백 " + duration(t.longest_gap_s) + "\n  (빠진 시간 = 행 간격 " +
                   step(t.longest_gap_s + t.median_step_s) + " - 보통 간격 " + step(t.median_step_s) + ")";
        }
        out += "\n";
        // Without an RTK_Status column timing_of leaves the shares empty, and the heading goes
        // too.
        if (!t.time_share.empty()) {
            out += "시간 비율(공백을 뺀 기록 시간 기준):\n";
            for (const auto& [quality, share] : t.time_share)
                out += std::string("  ") + quality_name(quality) + " " + percent(share);
            out += "\n";
        }
    }
    if (report.mean_cn0_used) out += "평균 C/N0(사용 위성): " + fixed(*report.mean_cn0_used, 1) + " dB-Hz\n";
    // This blank line ends the untitled opening block, and the later ones part the spreads.
    out += "\n";
    append_spread(out, "전체", report.all);
    for (const auto& [quality, spread] : report.by_quality) {
        out += "\n";
        append_spread(out, quality_name(quality), spread);
    }
    // The notes form an untitled last block, begun only if there is at least one note.
    if (report.rows_without_fix > 0 || !report.lacks.empty()) out += "\n";
    if (report.rows_without_fix > 0) {
        out += "참고: 측위가 없는 행 " + std::to_string(report.rows_without_fix) +
               "개(RTK_Status 0 또는 -)는 위치 수치에서 뺐습니다\n";
    }
    for (const precision::Lack lack : report.lacks) out += std::string("참고: ") + lack_text(lack) + "\n";
    return out;
}

namespace {

// Columns a fixed-width font gives the UTF-8 text: two for the wide
// characters of East Asian scripts, one for the rest.
std::size_t columns_of(std::string_view text) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. "전" is EC A0 84: 0xC, then 0x320, then 0xC804, a Hangul syllable and so
        // two columns.
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                          (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                          (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
        columns += wide ? 2 : 1;
        i += length;
    }
    return columns;
}

struct Block {
    std::string heading;  // "[전체] ..." up to the bracket's end, or empty for the lines before and after
    std::vector<std::string> lines;
};

// A report's blocks, as the blank lines between them divide it.
std::vector<Block> blocks_of(const std::string& report) {
    std::vector<Block> blocks(1);
    std::size_t at = 0;
    while (at < report.size()) {
        std::size_t end = report.find('\n', at);
        if (end == std::string::npos) end = report.size();
        const std::string line = report.substr(at, end - at);
        at = end + 1;
        if (line.empty()) {
            // A new block starts only after one with lines, so repeated blank lines make no empty
            // blocks.
            if (!blocks.back().lines.empty()) blocks.emplace_back();
            continue;
        }
        if (blocks.back().lines.empty() && line.starts_with('[')) {
            // The row count after the bracket is cut off, as it differs between logs. Without a
            // closing bracket, npos + 1 wraps to 0 and the block stays untitled.
            blocks.back().heading = line.substr(0, line.find(']') + 1);
        }
        blocks.back().lines.push_back(line);
    }
    if (blocks.back().lines.empty()) blocks.pop_back();
    return blocks;
}

// The pairs of blocks, in the left's order; a heading only the right has
// before the left's untitled last block; the untitled first and last blocks
// pair by place.
std::vector<std::pair<const Block*, const Block*>> paired(const std::vector<Block>& a, const std::vector<Block>& b) {
    // The pointers refer into a and b, which must outlive the result. A null side means that
    // report has no such block.
    std::vector<std::pair<const Block*, const Block*>> pairs;
    std::vector<bool> taken(b.size(), false);
    // Finds the first free match and marks it taken, so no right block is paired twice.
    const auto partner = [&](std::size_t i) -> const Block* {
        for (std::size_t j = 0; j < b.size(); ++j) {
            if (taken[j]) continue;
            const bool same =
                a[i].heading.empty() ? b[j].heading.empty() && (i == 0) == (j == 0) : b[j].heading == a[i].heading;
            if (same) {
                taken[j] = true;
                return &b[j];
            }
        }
        return nullptr;
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Block* other = partner(i);
        // With [전체], [RTK Fixed], notes on the left and [전체], [GPS], notes on the right, [GPS] is
        // placed here, before the paired notes.
        if (a[i].heading.empty() && i > 0) {
            for (std::size_t j = 0; j < b.size(); ++j) {
                if (!taken[j] && !b[j].heading.empty()) {
                    taken[j] = true;
                    pairs.emplace_back(nullptr, &b[j]);
                }
            }
        }
        pairs.emplace_back(&a[i], other);
    }
    // Picks up what is still left, such as titled blocks when the left report has no notes.
    for (std::size_t j = 0; j < b.size(); ++j) {
        if (!taken[j]) pairs.emplace_back(nullptr, &b[j]);
    }
    return pairs;
}

// Calls row(left line, right line) for every line of the two reports lined up.
template <class Row>
void line_up(const std::string& left, const std::string& right, const std::string& left_name,
             const std::string& right_name, Row&& row) {
    const std::vector<Block> a = blocks_of(left), b = blocks_of(right);
    row(left_name, right_name);
    // The underline is measured in columns, not bytes, so it fits a Hangul name.
    row(std::string(columns_of(left_name), '='), std::string(columns_of(right_name), '='));
    for (const auto& [l, r] : paired(a, b)) {
        row(std::string(), std::string());
        // The shorter block is filled with empty lines, which keeps the next pair level.
        const std::size_t lines = std::max(l ? l->lines.size() : 0, r ? r->lines.size() : 0);
        for (std::size_t k = 0; k < lines; ++k) {
            row(l && k < l->lines.size() ? l->lines[k] : std::string(),
                r && k < r->lines.size() ? r->lines[k] : std::string());
        }
    }
}

}  // namespace

AlignedReports align_reports(const std::string& left, const std::string& right, const std::string& left_name,
                             const std::string& right_name) {
    AlignedReports out;
    // Each call adds one line to both texts, so they end with equal line counts.
    line_up(left, right, left_name, right_name, [&](const std::string& l, const std::string& r) {
        out.left += l + '\n';
        out.right += r + '\n';
    });
    return out;
}

std::string side_by_side(const std::string& left, const std::string& right, const std::string& left_name,
                         const std::string& right_name) {
    std::size_t width = 0;
    // A first pass only measures the left column, as its width must be known before the first line
    // is written.
    line_up(left, right, left_name, right_name,
            [&](const std::string& l, const std::string&) { width = std::max(width, columns_of(l)); });
    width += 3;
    std::string out;
    line_up(left, right, left_name, right_name, [&](const std::string& l, const std::string& r) {
        out += l;
        // The width is at least three more than any left line, so the unsigned subtraction cannot
        // wrap. Rows with nothing on the right get no trailing spaces.
        if (!r.empty()) out += std::string(width - columns_of(l), ' ') + r;
        out += '\n';
    });
    return out;
}

}  // namespace analysis
