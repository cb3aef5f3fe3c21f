#include "ntrip.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "backoff.hpp"
#include "monitor.hpp"
#include "rtcm.hpp"

namespace {

using ntrip::Answer;
using ntrip::Caster;
using ntrip::Frame;
using ntrip::FrameReader;
using ntrip::ResponseReader;
using Stage = ntrip::ResponseReader::Stage;

std::string bytes_from_hex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += hex[i] == ' ' ? 1 : 2) {
        if (hex[i] != ' ') bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return bytes;
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// ------------------------------------------------------------------- CRC-24Q

// The same CRC as plain polynomial long division over GF(2), one bit at a
// time, so that frames built here do not depend on the code under test.
std::uint32_t remainder_of(std::string_view bytes) {
    constexpr std::uint64_t polynomial = 0x1864CFB;  // x^24 + ... + 1, 25 bits
    std::uint64_t r = 0;
    for (const char c : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            r = r << 1 | ((static_cast<unsigned char>(c) >> bit) & 1u);
            if (r & (1u << 24)) r ^= polynomial;
        }
    }
    // Shift in 24 zero bits: the CRC is the remainder of data * x^24.
    for (int bit = 0; bit < 24; ++bit) {
        r <<= 1;
        if (r & (1u << 24)) r ^= polynomial;
    }
    return static_cast<std::uint32_t>(r);
}

// Message 1005 (stationary reference point, station 2003) as printed in the
// RTCM 3 standard's example, CRC 0x360B98.
const std::string frame_1005 =
    bytes_from_hex("D3 00 13 3E D7 D3 02 02 98 0E DE EF 34 B4 BD 62 AC 09 41 98 6F 33 36 0B 98");

TEST(Crc24q, MatchesPublishedValues) {
    // The catalogue check value of CRC-24Q (CRC-24/LTE-A) and the standard's
    // example frame.
    EXPECT_EQ(ntrip::crc24q(as_bytes("123456789")), 0xCDE703u);
    EXPECT_EQ(ntrip::crc24q(as_bytes(std::string_view(frame_1005).substr(0, 22))), 0x360B98u);
    EXPECT_EQ(ntrip::crc24q({}), 0u);
}

TEST(Crc24q, AppendedCrcLeavesNoRemainder) {
    // Data followed by its CRC is divisible by the polynomial, checked by
    // the independent long division.
    EXPECT_EQ(remainder_of(frame_1005), 0u);
    std::string data;
    for (int n = 0; n < 300; ++n) {
        const std::uint32_t crc = ntrip::crc24q(as_bytes(data));
        std::string with_crc = data;
        with_crc += static_cast<char>(crc >> 16);
        with_crc += static_cast<char>(crc >> 8);
        with_crc += static_cast<char>(crc);
        ASSERT_EQ(remainder_of(with_crc), 0u) << "length " << n;
        ASSERT_EQ(crc, remainder_of(data)) << "length " << n;
        data += static_cast<char>((n * 37 + 11) & 0xFF);
    }
}

// ------------------------------------------------------------------ framing

std::string make_frame(std::string_view payload) {
    std::string frame;
    frame += static_cast<char>(0xD3);
    frame += static_cast<char>(payload.size() >> 8);
    frame += static_cast<char>(payload.size() & 0xFF);
    frame += payload;
    const std::uint32_t crc = remainder_of(frame);
    frame += static_cast<char>(crc >> 16);
    frame += static_cast<char>(crc >> 8);
    frame += static_cast<char>(crc);
    return frame;
}

// A payload whose first 12 bits are the message type.
std::string payload_of(int type, std::size_t length) {
    std::string payload(length, '\0');
    for (std::size_t i = 0; i < length; ++i) payload[i] = static_cast<char>((i * 29 + 5) & 0xFF);
    if (length > 0) payload[0] = static_cast<char>(type >> 4);
    if (length > 1) payload[1] = static_cast<char>(((type & 0xF) << 4) | (payload[1] & 0x0F));
    return payload;
}

using Seen = std::tuple<int, std::size_t, bool>;  // message type, length, CRC good

struct Observed {
    std::vector<Seen> frames;
    std::uint64_t ok = 0, bad = 0;
};

// Hands `bytes` to feed(piece) cut at the given ascending positions.
template <class Feed>
void feed_in_pieces(std::string_view bytes, const std::vector<std::size_t>& cuts, Feed feed) {
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        feed(bytes.substr(from, cut - from));
        from = cut;
    }
    feed(bytes.substr(from));
}

Observed read_in_pieces(std::string_view stream, const std::vector<std::size_t>& cuts) {
    FrameReader reader;
    Observed observed;
    const auto on_frame = [&](const Frame& f) { observed.frames.emplace_back(f.message_type, f.length, f.crc_ok); };
    feed_in_pieces(stream, cuts, [&](std::string_view piece) { reader.feed(piece, on_frame); });
    observed.ok = reader.frames_ok();
    observed.bad = reader.frames_bad();
    return observed;
}

TEST(FrameReader, ReadsTheStandardsExample) {
    const Observed o = read_in_pieces(frame_1005, {});
    EXPECT_EQ(o.frames, (std::vector<Seen>{{1005, 19, true}}));
    EXPECT_EQ(o.ok, 1u);
    EXPECT_EQ(o.bad, 0u);
}

TEST(FrameReader, FramesSplitAnywhere) {
    const std::string stream = frame_1005 + make_frame(payload_of(1077, 57)) + make_frame(payload_of(1230, 6));
    const std::vector<Seen> expected{{1005, 19, true}, {1077, 57, true}, {1230, 6, true}};
    for (std::size_t i = 0; i <= stream.size(); ++i) {
        for (std::size_t j = i; j <= stream.size(); ++j) {
            const Observed o = read_in_pieces(stream, {i, j});
            ASSERT_EQ(o.frames, expected) << "cut at " << i << " and " << j;
            ASSERT_EQ(o.ok, 3u);
            ASSERT_EQ(o.bad, 0u);
        }
    }
    std::vector<std::size_t> every_byte;
    for (std::size_t i = 1; i < stream.size(); ++i) every_byte.push_back(i);
    EXPECT_EQ(read_in_pieces(stream, every_byte).frames, expected);
}

TEST(FrameReader, MessageTypeNeedsTwoPayloadBytes) {
    struct Case {
        std::size_t length;
        int type;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 4094}, {3, 1019}, {1023, 1005}};
    for (const auto& c : cases) {
        const int sent_type = c.type == 0 ? 0xFFF : c.type;  // a short payload carries no type to read
        const Observed o = read_in_pieces(make_frame(payload_of(sent_type, c.length)), {});
        EXPECT_EQ(o.frames, (std::vector<Seen>{{c.type, c.length, true}})) << c.length;
    }
}

TEST(FrameReader, LongestFrameInSmallPieces) {
    const std::string stream = make_frame(payload_of(1087, 1023)) + frame_1005;
    ASSERT_EQ(stream.size(), ntrip::rtcm_max_frame + frame_1005.size());
    std::vector<std::size_t> cuts;
    for (std::size_t i = 100; i < stream.size(); i += 100) cuts.push_back(i);
    const Observed o = read_in_pieces(stream, cuts);
    EXPECT_EQ(o.frames, (std::vector<Seen>{{1087, 1023, true}, {1005, 19, true}}));
}

TEST(FrameReader, BrokenFrameCountedAndTheNextOneFound) {
    const std::string second = make_frame(payload_of(1077, 40));
    const std::string third = make_frame(payload_of(1087, 30));
    struct Case {
        const char* what;
        std::size_t byte;  // in the second frame
        char mask;
    };
    const Case cases[] = {
        {"payload bit", 10, 0x01},
        {"message type", 3, 0x10},
        {"CRC", second.size() - 1, static_cast<char>(0x80)},
        // A shorter length puts the CRC in the wrong place.
        {"length", 2, 0x08},
    };
    for (const auto& c : cases) {
        std::string broken = second;
        broken[c.byte] = static_cast<char>(broken[c.byte] ^ c.mask);
        const Observed o = read_in_pieces(frame_1005 + broken + third, {});
        ASSERT_EQ(o.frames.size(), 3u) << c.what;
        EXPECT_EQ(o.frames[0], (Seen{1005, 19, true})) << c.what;
        EXPECT_FALSE(std::get<2>(o.frames[1])) << c.what;
        EXPECT_EQ(o.frames[2], (Seen{1087, 30, true})) << c.what;
        EXPECT_EQ(o.ok, 2u) << c.what;
        EXPECT_EQ(o.bad, 1u) << c.what;
    }
}

TEST(FrameReader, GoodFrameInsideAFalseLengthIsFound) {
    // A stray header claiming 1023 bytes: the frame inside its claimed
    // length is found once the false one has failed its CRC.
    const std::string false_header = bytes_from_hex("D3 03 FF");
    const std::string filler(1100, 'x');
    const Observed o = read_in_pieces(false_header + frame_1005 + filler, {});
    // The false frame's payload begins with the real one's "D3 00".
    EXPECT_EQ(o.frames, (std::vector<Seen>{{0xD30, 1023, false}, {1005, 19, true}}));
    EXPECT_EQ(o.bad, 1u);
}

TEST(FrameReader, GarbageBetweenFrames) {
    const std::string garbage[] = {
        "$GNGGA,092543.00,4846.4008633,N,00854.7249165,E,4,12,0.47,419.163,M,47.535,M,0.0,0000*6F\r\n",
        bytes_from_hex("D3 FF FF 00 01 02"),  // a preamble with its reserved bits set
        bytes_from_hex("D3"),                 // a preamble right before the real one
        std::string(3000, '\0'),
        bytes_from_hex("B5 62 01 07 5C 00"),  // the start of a UBX message
    };
    std::string stream;
    std::vector<Seen> expected;
    for (const auto& g : garbage) {
        stream += g + frame_1005;
        expected.emplace_back(1005, 19, true);
    }
    for (std::size_t cut = 0; cut <= stream.size(); cut += 7) {
        const Observed o = read_in_pieces(stream, {cut});
        ASSERT_EQ(o.frames, expected) << "cut at " << cut;
        ASSERT_EQ(o.bad, 0u);
    }
}

TEST(FrameReader, HoldsBackAtMostOneFrame) {
    FrameReader reader;
    int frames = 0;
    const auto count = [&](const Frame&) { ++frames; };
    // The start of a maximal frame waits; anything else is let go.
    const std::string longest = make_frame(payload_of(1087, 1023));
    reader.feed(std::string_view(longest).substr(0, longest.size() - 1), count);
    EXPECT_EQ(reader.buffered(), longest.size() - 1);
    EXPECT_EQ(frames, 0);
    reader.feed(std::string_view(longest).substr(longest.size() - 1), count);
    EXPECT_EQ(reader.buffered(), 0u);
    EXPECT_EQ(frames, 1);

    reader.feed(std::string(100'000, 'x'), count);
    EXPECT_EQ(reader.buffered(), 0u);
    // False preambles all the way: each fails and is dropped.
    std::string stray;
    for (int i = 0; i < 2000; ++i) stray += bytes_from_hex("D3 03 FF");
    reader.feed(stray, count);
    EXPECT_LT(reader.buffered(), ntrip::rtcm_max_frame);
    EXPECT_EQ(reader.frames_ok(), 1u);
}

// ------------------------------------------------------------------ base64

// ------------------------------------------------------------------ monitor

TEST(Monitor, TypesOfTheLastTenSecondsAgeAndBytes) {
    ntrip::Monitor monitor;
    EXPECT_EQ(monitor.summary(0), "0 B · RTCM 프레임 없음");
    const std::string base = make_frame(payload_of(1005, 19));
    const std::string msm = make_frame(payload_of(1077, 300));
    monitor.add(base + msm.substr(0, 100), 1'000);
    monitor.add(msm.substr(100), 6'000);  // 1077 completes five seconds later
    std::string broken = make_frame(payload_of(1087, 200));
    broken[50] = static_cast<char>(broken[50] ^ 1);
    monitor.add(broken, 6'500);
    EXPECT_EQ(monitor.bytes(), base.size() + msm.size() + broken.size());
    EXPECT_EQ(monitor.last_frame_ms(), 6'500);  // a bad frame is a frame come all the same
    EXPECT_EQ(monitor.recent_types(11'000), (std::vector<int>{1005, 1077}));  // a bad frame's type is not trusted
    EXPECT_EQ(monitor.recent_types(11'001), (std::vector<int>{1077}));
    EXPECT_EQ(monitor.summary(16'000), "537 B · RTCM 9.5초 전 · 1077 · CRC 오류 1");
    EXPECT_EQ(monitor.summary(16'001), "537 B · RTCM 9.5초 전 · CRC 오류 1");
}

TEST(Monitor, ByteCounts) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 B"},          {999, "999 B"},        {1'000, "1.0 kB"},
        {12'449, "12.4 kB"}, {999'949, "999.9 kB"}, {3'100'000, "3.1 MB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(ntrip::byte_count(bytes), text) << bytes;
}

// ------------------------------------------------------------------ backoff

TEST(Backoff, PauseForEachFailureInARowAndTheEndsOfItsSpread) {
    const ntrip::Backoff backoff;
    const std::pair<int, std::int64_t> cases[] = {
        {1, 1'000},    {2, 2'000},    {3, 4'000},    {4, 8'000},
        {5, 16'000},   {6, 30'000},   {7, 30'000},   {8, 30'000},
        {9, 30'000},   {10, 120'000}, {11, 300'000}, {12, 300'000},
        {50, 300'000}, {0, 1'000},    {-3, 1'000},   {std::numeric_limits<int>::max(), 300'000},
    };
    for (const auto& [failures, nominal] : cases) {
        SCOPED_TRACE(failures);
        EXPECT_EQ(ntrip::nominal_pause_ms(backoff, failures), nominal);
        EXPECT_EQ(ntrip::pause_ms(backoff, failures, 0.5), nominal);
        EXPECT_EQ(ntrip::pause_ms(backoff, failures, 0.0), nominal * 8 / 10);
        EXPECT_EQ(ntrip::pause_ms(backoff, failures, 1.0), nominal * 12 / 10);
        // A draw outside [0, 1] stays within the spread, and no draw is the nominal pause.
        EXPECT_EQ(ntrip::pause_ms(backoff, failures, -7.0), nominal * 8 / 10);
        EXPECT_EQ(ntrip::pause_ms(backoff, failures, 3.0), nominal * 12 / 10);
        EXPECT_EQ(ntrip::pause_ms(backoff, failures, std::nan("")), nominal);
    }
}

TEST(Backoff, DrawsFromASeededSourceFillTheSpreadAndNoMore) {
    const ntrip::Backoff backoff;
    std::mt19937 random(2101);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const int failures : {1, 6, 10, 11}) {
        SCOPED_TRACE(failures);
        const std::int64_t nominal = ntrip::nominal_pause_ms(backoff, failures);
        std::int64_t shortest = nominal * 2, longest = 0;
        double sum = 0;
        constexpr int draws = 10'000;
        for (int i = 0; i < draws; ++i) {
            const std::int64_t pause = ntrip::pause_ms(backoff, failures, unit(random));
            shortest = std::min(shortest, pause);
            longest = std::max(longest, pause);
            sum += static_cast<double>(pause);
        }
        EXPECT_GE(shortest, nominal * 8 / 10);
        EXPECT_LE(longest, nominal * 12 / 10);
        // Spread over the whole width, not bunched at one end: clients drift apart.
        EXPECT_LT(shortest, nominal * 81 / 100);
        EXPECT_GT(longest, nominal * 119 / 100);
        EXPECT_NEAR(sum / draws / static_cast<double>(nominal), 1.0, 0.01);
    }
}

// A caster whose base is down all day: what it sees from one client.
TEST(Backoff, ADayOfFailuresIsAFewHundredTries) {
    const ntrip::Backoff backoff;
    constexpr std::int64_t day_ms = 24 * 3600 * 1000;
    for (const double draw : {0.0, 0.5}) {
        SCOPED_TRACE(draw);
        int tries = 1;  // the first, at once
        std::int64_t at = 0;
        for (int failures = 1; (at += ntrip::pause_ms(backoff, failures, draw)) < day_ms; ++failures) ++tries;
        // Every pause at the short end of its spread: 240 s from the eleventh on.
        // A redial every 30 s would be about 2,900.
        EXPECT_LE(tries, draw == 0.0 ? 370 : 300);
    }
}

TEST(Backoff, WaitWords) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {-5, "0초"},           {0, "0초"},          {1, "1초"},           {1'000, "1초"},
        {1'001, "2초"},        {16'000, "16초"},    {59'000, "59초"},     {59'001, "1분"},
        {60'000, "1분"},       {60'001, "1분 1초"}, {96'000, "1분 36초"}, {120'000, "2분"},
        {144'000, "2분 24초"}, {300'000, "5분"},
    };
    for (const auto& [ms, words] : cases) EXPECT_EQ(ntrip::wait_words(ms), words) << ms;
}

TEST(Base64, Rfc4648Vectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0", 1), "AA=="},
        {"\xFF\xFE\xFD", "//79"},
        {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},  // RFC 7617's example
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ntrip::base64(in), out) << in;
}

// ----------------------------------------------------------------- requests

constexpr std::string_view agent = "NTRIP ZELTRA-NMEA-Reader/1.0";
constexpr std::string_view gga =
    "$GNGGA,092543.00,4846.4008633,N,00854.7249165,E,4,12,0.47,419.163,M,47.535,M,0.0,0000*6F";

Caster caster(int version, std::string mountpoint = "MOUNT1", std::string user = "user",
              std::string password = "pass") {
    Caster c;
    c.host = "caster.example.com";
    c.mountpoint = std::move(mountpoint);
    c.user = std::move(user);
    c.password = std::move(password);
    c.version = version;
    return c;
}

TEST(Request, ExactTexts) {
    const std::string gga_crlf = std::string(gga) + "\r\n";
    Caster tls = caster(2);
    tls.port = 443;
    tls.tls = true;
    Caster ipv6 = caster(2, "RTCM3", "");
    ipv6.host = "2001:db8::1";
    struct Case {
        const char* what;
        Caster caster;
        std::string_view gga;
        std::string text;
    };
    const Case cases[] = {
        {"v2, user and GGA", caster(2), gga_crlf,
         "GET /MOUNT1 HTTP/1.1\r\nHost: caster.example.com:2101\r\nNtrip-Version: Ntrip/2.0\r\n"
         "User-Agent: NTRIP ZELTRA-NMEA-Reader/1.0\r\nAuthorization: Basic dXNlcjpwYXNz\r\n"
         "Ntrip-GGA: " +
             std::string(gga) + "\r\nConnection: close\r\n\r\n"},
        {"v2, no user, no GGA", caster(2, "MOUNT1", ""), "",
         "GET /MOUNT1 HTTP/1.1\r\nHost: caster.example.com:2101\r\nNtrip-Version: Ntrip/2.0\r\n"
         "User-Agent: NTRIP ZELTRA-NMEA-Reader/1.0\r\nConnection: close\r\n\r\n"},
        {"v2 sourcetable", caster(2, ""), "",
         "GET / HTTP/1.1\r\nHost: caster.example.com:2101\r\nNtrip-Version: Ntrip/2.0\r\n"
         "User-Agent: NTRIP ZELTRA-NMEA-Reader/1.0\r\nAuthorization: Basic dXNlcjpwYXNz\r\nConnection: close\r\n\r\n"},
        {"v2 over TLS", tls, "",
         "GET /MOUNT1 HTTP/1.1\r\nHost: caster.example.com:443\r\nNtrip-Version: Ntrip/2.0\r\n"
         "User-Agent: NTRIP ZELTRA-NMEA-Reader/1.0\r\nAuthorization: Basic dXNlcjpwYXNz\r\nConnection: close\r\n\r\n"},
        {"v2, IPv6 literal", ipv6, "",
         "GET /RTCM3 HTTP/1.1\r\nHost: [2001:db8::1]:2101\r\nNtrip-Version: Ntrip/2.0\r\n"
         "User-Agent: NTRIP ZELTRA-NMEA-Reader/1.0\r\nConnection: close\r\n\r\n"},
        // A colon in the password is fine: only the user ends at the first one.
        {"v1, user, GGA left for later", caster(1, "MOUNT1", "rover7", "s3cr:et"), gga_crlf,
         "GET /MOUNT1 HTTP/1.0\r\nUser-Agent: NTRIP ZELTRA-NMEA-Reader/1.0\r\n"
         "Authorization: Basic cm92ZXI3OnMzY3I6ZXQ=\r\n\r\n"},
        {"v1, no user", caster(1, "MOUNT1", ""), "",
         "GET /MOUNT1 HTTP/1.0\r\nUser-Agent: NTRIP ZELTRA-NMEA-Reader/1.0\r\n\r\n"},
        {"v1 sourcetable", caster(1, "", ""), "", "GET / HTTP/1.0\r\nUser-Agent: NTRIP ZELTRA-NMEA-Reader/1.0\r\n\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ntrip::request(c.caster, agent, c.gga), c.text) << c.what;
}

TEST(Request, PasswordOnlyInsideTheAuthorization) {
    for (const int version : {1, 2}) {
        const auto text = ntrip::request(caster(version, "MOUNT1", "u", "p\r\nX: 1"), agent, gga);
        ASSERT_TRUE(text) << version;
        EXPECT_EQ(text->find("p\r\nX"), std::string::npos) << version;
        EXPECT_NE(text->find("\r\nAuthorization: Basic dTpwDQpYOiAx\r\n"), std::string::npos) << version;
    }
}

TEST(Request, RejectsWhatCouldInjectHeaders) {
    struct Case {
        const char* what;
        Caster caster;
        std::string_view gga;
    };
    const auto with_host = [](std::string host) {
        Caster c = caster(2);
        c.host = std::move(host);
        return c;
    };
    const auto with_version = [](int version) {
        Caster c = caster(2);
        c.version = version;
        return c;
    };
    const Case cases[] = {
        {"CR LF in mountpoint", caster(2, "MOUNT1 HTTP/1.1\r\nX-Evil: 1\r\n"), ""},
        {"LF in mountpoint", caster(1, "M\nX: 1"), ""},
        {"space in mountpoint", caster(2, "MOUNT 1"), ""},
        {"tab in mountpoint", caster(2, "MOUNT\t1"), ""},
        {"slash in mountpoint", caster(2, "../admin"), ""},
        {"query in mountpoint", caster(2, "MOUNT1?x=1"), ""},
        {"NUL in mountpoint", caster(2, std::string("M\0X", 3)), ""},
        {"non-ASCII mountpoint", caster(2, "M\xC3\xBC"), ""},
        {"CR LF in host", with_host("caster.example.com\r\nX: 1"), ""},
        {"space in host", with_host("caster example.com"), ""},
        {"user in host", with_host("user@caster.example.com"), ""},
        {"empty host", with_host(""), ""},
        {"colon in user", caster(2, "MOUNT1", "us:er"), ""},
        {"CR LF in user", caster(1, "MOUNT1", "user\r\nX: 1"), ""},
        {"DEL in user", caster(2, "MOUNT1", "user\x7F"), ""},
        {"CR LF inside the GGA", caster(2), "$GNGGA,1*00\r\nX-Evil: 1\r\n"},
        {"NUL inside the GGA", caster(2), std::string_view("$GNGGA\0,1*00", 12)},
        {"version 0", with_version(0), ""},
        {"version 3", with_version(3), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ntrip::request(c.caster, agent, c.gga), std::nullopt) << c.what;
    EXPECT_EQ(ntrip::request(caster(2), "agent\r\nX-Evil: 1", ""), std::nullopt);
    // Mountpoints as casters name them pass.
    for (const char* name : {"RTCM3_GG", "FFMJ00DEU0", "vrs-3.2", "Base.1", "MSM7+", "a~b"})
        EXPECT_NE(ntrip::request(caster(2, name), agent, ""), std::nullopt) << name;
}

TEST(GgaLine, EndsInOneCrLf) {
    const std::string line = std::string(gga) + "\r\n";
    const std::pair<std::string, std::string> cases[] = {
        {std::string(gga), line},
        {std::string(gga) + "\r\n", line},
        {std::string(gga) + "\n", line},
        {std::string(gga) + " \t\r\n\r\n", line},
        {"", ""},
        {"\r\n", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ntrip::gga_line(in), out) << in;
}

// --------------------------------------------------------------- responses

struct Read {
    std::optional<Answer> answer;
    int code = 0;
    std::string text;
    Stage stage = Stage::head;
    std::string body;
};

bool operator==(const Read& a, const Read& b) {
    return std::tie(a.answer, a.code, a.text, a.stage, a.body) == std::tie(b.answer, b.code, b.text, b.stage, b.body);
}

std::ostream& operator<<(std::ostream& out, const Read& r) {
    return out << "answer " << (r.answer ? static_cast<int>(*r.answer) : -1) << ", code " << r.code << ", text \""
               << r.text << "\", stage " << static_cast<int>(r.stage) << ", body \"" << r.body << "\"";
}

Read read_response(std::string_view bytes, const std::vector<std::size_t>& cuts = {}) {
    ResponseReader reader;
    Read read;
    const auto on_body = [&](std::string_view piece) { read.body += piece; };
    feed_in_pieces(bytes, cuts, [&](std::string_view piece) { reader.feed(piece, on_body); });
    read.answer = reader.answer();
    read.code = reader.status_code();
    read.text = reader.status_text();
    read.stage = reader.stage();
    return read;
}

// The same answer whole, cut in two at every position, and byte by byte.
void expect_read_anyhow(std::string_view response, const Read& expected, const char* what) {
    EXPECT_EQ(read_response(response), expected) << what;
    for (std::size_t cut = 0; cut <= response.size(); ++cut)
        ASSERT_EQ(read_response(response, {cut}), expected) << what << ", cut at " << cut;
    std::vector<std::size_t> every_byte;
    for (std::size_t i = 1; i < response.size(); ++i) every_byte.push_back(i);
    EXPECT_EQ(read_response(response, every_byte), expected) << what << ", byte by byte";
}

const std::string rtcm = frame_1005;
const std::string table =
    "STR;MOUNT1;Town;RTCM 3.2;1005(10);2;GPS;NET;DEU;50.00;8.00;1;0;X;none;B;N;9600;\r\nENDSOURCETABLE\r\n";
const std::string error_page = "<html><body>No way</body></html>";

TEST(Response, Heads) {
    struct Case {
        const char* what;
        std::string response;
        Read expected;
    };
    const Case cases[] = {
        {"ICY, empty line, data", "ICY 200 OK\r\n\r\n" + rtcm, {Answer::data, 200, "OK", Stage::body, rtcm}},
        {"ICY, data at once", "ICY 200 OK\r\n" + rtcm, {Answer::data, 200, "OK", Stage::body, rtcm}},
        {"ICY, only one empty line is skipped",
         "ICY 200 OK\r\n\r\n\r\n" + rtcm,
         {Answer::data, 200, "OK", Stage::body, "\r\n" + rtcm}},
        {"ICY, a lone CR is data", "ICY 200 OK\r\n\r" + rtcm, {Answer::data, 200, "OK", Stage::body, "\r" + rtcm}},
        {"ICY, LF line end", "ICY 200 OK\n" + rtcm, {Answer::data, 200, "OK", Stage::body, rtcm}},
        {"HTTP/1.1 200, gnss/data",
         "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nContent-Type: gnss/data\r\nCache-Control: no-store\r\n\r\n" +
             rtcm,
         {Answer::data, 200, "OK", Stage::body, rtcm}},
        {"HTTP/1.0 200, no content type",
         "HTTP/1.0 200 OK\r\n\r\n" + rtcm,
         {Answer::data, 200, "OK", Stage::body, rtcm}},
        {"HTTP 200 without a reason", "HTTP/1.1 200\r\n\r\n" + rtcm, {Answer::data, 200, "", Stage::body, rtcm}},
        {"SOURCETABLE 200 OK",
         "SOURCETABLE 200 OK\r\nServer: NTRIP Caster 2.0/1.0\r\nContent-Type: text/plain\r\nContent-Length: "
         "92\r\n\r\n" +
             table,
         {Answer::sourcetable, 200, "OK", Stage::body, table}},
        {"HTTP 200 gnss/sourcetable",
         "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nContent-Type: gnss/sourcetable\r\n\r\n" + table,
         {Answer::sourcetable, 200, "OK", Stage::body, table}},
        {"header names in any case, with parameters",
         "HTTP/1.1 200 OK\r\ncontent-type:  GNSS/Sourcetable ; charset=utf-8\r\n\r\n" + table,
         {Answer::sourcetable, 200, "OK", Stage::body, table}},
        {"LF line ends",
         "HTTP/1.0 200 OK\nContent-Type: gnss/sourcetable\n\n" + table,
         {Answer::sourcetable, 200, "OK", Stage::body, table}},
        {"401, page dropped",
         "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"/MOUNT1\"\r\nContent-Length: 32\r\n\r\n" +
             error_page,
         {Answer::unauthorized, 401, "Unauthorized", Stage::ended, ""}},
        {"404",
         "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n\r\n" + error_page,
         {Answer::not_found, 404, "Not Found", Stage::ended, ""}},
        {"500",
         "HTTP/1.1 500 Internal Server Error\r\n\r\n" + error_page,
         {Answer::other_error, 500, "Internal Server Error", Stage::ended, ""}},
        {"ICY error",
         "ICY 503 Service Unavailable\r\n" + error_page,
         {Answer::other_error, 503, "Service Unavailable", Stage::ended, ""}},
        {"head not finished",
         "HTTP/1.1 200 OK\r\nContent-Type: gnss/data\r\n",
         {std::nullopt, 200, "OK", Stage::head, ""}},
        // Version 1 casters refuse with a bare line; what follows is not read.
        {"bare refusal of the login",
         "ERROR - Bad Password\r\n" + rtcm,
         {Answer::unauthorized, 0, "ERROR - Bad Password", Stage::ended, ""}},
        {"bare refusal of the login, LF line end",
         "ERROR - bad password\n",
         {Answer::unauthorized, 0, "ERROR - bad password", Stage::ended, ""}},
        {"bare refusal for another reason",
         "ERROR - Bad Mountpoint\r\n" + rtcm,
         {Answer::refused, 0, "ERROR - Bad Mountpoint", Stage::ended, ""}},
        {"binary garbage",
         "\x01\x02\xD3garbage\n" + rtcm,
         {Answer::malformed, 0, "\x01\x02\xD3garbage", Stage::failed, ""}},
        {"HTTP/2", "HTTP/2 200 OK\r\n\r\n" + rtcm, {Answer::malformed, 0, "HTTP/2 200 OK", Stage::failed, ""}},
        {"four-digit code", "HTTP/1.1 2000 OK\r\n\r\n", {Answer::malformed, 0, "HTTP/1.1 2000 OK", Stage::failed, ""}},
        {"two-digit code", "HTTP/1.1 20 OK\r\n\r\n", {Answer::malformed, 0, "HTTP/1.1 20 OK", Stage::failed, ""}},
        {"no code", "ICY\r\n" + rtcm, {Answer::malformed, 0, "ICY", Stage::failed, ""}},
        {"unreadable transfer coding",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + rtcm,
         {Answer::malformed, 0, "HTTP/1.1 200 OK", Stage::failed, ""}},
    };
    for (const auto& c : cases) expect_read_anyhow(c.response, c.expected, c.what);
}

// The caster closes the connection: only a bare refusal cut before its line
// end is read differently for it.
TEST(Response, EndOfInput) {
    const std::pair<std::string, Read> cases[] = {
        {"ERROR - Bad Password", {Answer::unauthorized, 0, "ERROR - Bad Password", Stage::ended, ""}},
        {"ERROR - Bad Password\r", {Answer::unauthorized, 0, "ERROR - Bad Password", Stage::ended, ""}},
        {"ERROR - Bad Mountpoint", {Answer::refused, 0, "ERROR - Bad Mountpoint", Stage::ended, ""}},
        {"ICY 200 OK", {std::nullopt, 0, "", Stage::head, ""}},
        {"HTTP/1.1 401 Unauthorized\r\nWWW-Auth", {std::nullopt, 401, "Unauthorized", Stage::head, ""}},
        {"ICY 200 OK\r\n" + rtcm, {Answer::data, 200, "OK", Stage::body, rtcm}},
        {"", {std::nullopt, 0, "", Stage::head, ""}},
    };
    for (const auto& [bytes, expected] : cases) {
        ResponseReader reader;
        Read read;
        reader.feed(bytes, [&](std::string_view piece) { read.body += piece; });
        reader.end_of_input();
        read.answer = reader.answer();
        read.code = reader.status_code();
        read.text = reader.status_text();
        read.stage = reader.stage();
        EXPECT_EQ(read, expected) << bytes;
    }
}

TEST(Response, HeadIsBounded) {
    const std::string status = "HTTP/1.1 200 OK\r\n";
    const std::string name = "X-Padding: ";
    const auto head_of_size = [&](std::size_t size) {
        // status line, one padding header, the empty line
        return status + name + std::string(size - status.size() - name.size() - 4, 'a') + "\r\n\r\n";
    };
    const std::size_t limit = ResponseReader::max_head_bytes;
    ASSERT_EQ(head_of_size(limit).size(), limit);
    EXPECT_EQ(read_response(head_of_size(limit) + rtcm), (Read{Answer::data, 200, "OK", Stage::body, rtcm}));
    EXPECT_EQ(read_response(head_of_size(limit + 1) + rtcm),
              (Read{Answer::malformed, 0, "HTTP/1.1 200 OK", Stage::failed, ""}));
    // Endless headers in small pieces.
    ResponseReader reader;
    std::string body;
    reader.feed(status, [&](std::string_view b) { body += b; });
    for (int i = 0; i < 10'000 && reader.stage() == Stage::head; ++i)
        reader.feed("X-Padding: aaaaaaaaaaaaaaaa\r\n", [&](std::string_view b) { body += b; });
    EXPECT_EQ(reader.stage(), Stage::failed);
    EXPECT_EQ(reader.answer(), Answer::malformed);
    // A first line that never ends: what is shown is its start.
    const std::string endless(3 * limit, 'Z');
    const Read r = read_response(endless, {limit / 2, limit, 2 * limit});
    EXPECT_EQ(r, (Read{Answer::malformed, 0, std::string(120, 'Z'), Stage::failed, ""}));
}

// ----------------------------------------------------------- chunked bodies

const std::string chunked_head =
    "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nContent-Type: gnss/data\r\nTransfer-Encoding: chunked\r\n\r\n";

TEST(Chunked, DecodesSplitAnywhere) {
    const std::string big(300, 'B');
    struct Case {
        const char* what;
        std::string chunks;
        Read expected;
    };
    const Case cases[] = {
        {"plain",
         "4\r\nWiki\r\n5\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\n\r\n",
         {Answer::data, 200, "OK", Stage::ended, "Wikipedia in\r\n\r\nchunks."}},
        {"extensions and blanks",
         "4;name=value\r\nWiki\r\n5 ; x\r\npedia\r\n0;last\r\n\r\n",
         {Answer::data, 200, "OK", Stage::ended, "Wikipedia"}},
        {"upper-case hex, a trailer, bytes after the end",
         "12C\r\n" + big + "\r\n0\r\nX-Checksum: 1\r\n\r\nignored",
         {Answer::data, 200, "OK", Stage::ended, big}},
        {"leading zeros, LF line ends", "0004\nWiki\n0\n\n", {Answer::data, 200, "OK", Stage::ended, "Wiki"}},
        {"binary data", "19\r\n" + rtcm + "\r\n", {Answer::data, 200, "OK", Stage::body, rtcm}},
        {"still open", "4\r\nWiki\r\n5\r\npe", {Answer::data, 200, "OK", Stage::body, "Wikipe"}},
    };
    for (const auto& c : cases) expect_read_anyhow(chunked_head + c.chunks, c.expected, c.what);
}

TEST(Chunked, SourcetableInChunks) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: gnss/sourcetable\r\nTransfer-Encoding: Chunked\r\n\r\n";
    const std::string half = table.substr(0, 40), rest = table.substr(40);
    const auto hex = [](std::size_t n) {
        const char* digits = "0123456789abcdef";
        std::string s;
        for (; n > 0; n /= 16) s.insert(s.begin(), digits[n % 16]);
        return s;
    };
    const std::string response =
        head + hex(half.size()) + "\r\n" + half + "\r\n" + hex(rest.size()) + "\r\n" + rest + "\r\n0\r\n\r\n";
    expect_read_anyhow(response, {Answer::sourcetable, 200, "OK", Stage::ended, table}, "sourcetable");
}

TEST(Chunked, BrokenFramingStopsTheBody) {
    struct Case {
        const char* what;
        std::string chunks;
        std::string body;  // what was handed on before the break
    };
    const Case cases[] = {
        {"not hex", "4\r\nWiki\r\ng\r\nmore\r\n", "Wiki"},
        {"empty size line", "\r\nWiki\r\n", ""},
        {"negative size", "-4\r\nWiki\r\n", ""},
        {"two numbers", "4 4\r\nWiki\r\n", ""},
        {"junk after the size", "4x\r\nWiki\r\n", ""},
        {"data longer than its size", "4\r\nWikipedia\r\n", "Wiki"},
        {"CR without LF after the data", "4\r\nWiki\rX\n0\r\n\r\n", "Wiki"},
        {"size too large", "10000000000000000\r\n" + rtcm, ""},
        {"endless size line", "4;" + std::string(2 * ResponseReader::max_chunk_line_bytes, 'x') + "\r\nWiki\r\n", ""},
        {"endless trailer", "0\r\n" + std::string(2 * ResponseReader::max_head_bytes, 'x'), ""},
    };
    for (const auto& c : cases) {
        const std::string response = chunked_head + c.chunks;
        const Read expected{Answer::data, 200, "OK", Stage::failed, c.body};
        EXPECT_EQ(read_response(response), expected) << c.what;
        for (std::size_t cut = chunked_head.size(); cut <= response.size(); cut += 13)
            ASSERT_EQ(read_response(response, {cut}), expected) << c.what << ", cut at " << cut;
        // Nothing more is handed on once broken.
        EXPECT_EQ(read_response(response + "4\r\nmore\r\n", {response.size()}), expected) << c.what;
    }
}

// ------------------------------------------------------------- sourcetable

// Mixed line ends, as when a caster's table is edited by hand.
const std::string sourcetable =
    "CAS;caster.example.com;2101;Example Caster;Example Survey;0;DEU;50.11;8.68;0.0.0.0;0;http://example.com/ntrip\r\n"
    "NET;EXNET;Example Survey;B;N;http://example.com/net;http://example.com/streams;ntrip@example.com;none\r\n"
    "STR;FFMJ00DEU0;Frankfurt;RTCM 3.3;1005(10),1077(1),1087(1),1230(10);2;GPS+GLO+GAL+BDS;EXNET;DEU;50.09;8.66;0;0;"
    "Trimble Alloy;none;B;N;9600;dual-frequency base;roof\r\n"
    "STR;VRS_32;Virtual;RTCM 3.2;1004(1),1012(1),1033(10);2;GPS+GLO;EXNET;DEU;-33.5;+151.25;1;1;sNTRIP;none;B;Y;4800;\n"
    "STR;OLD;Short;RTCM 2.3\r\n"
    "STR;;Nameless;RTCM 3.2;;2;GPS;EXNET;DEU;50.0;8.0;0;0;X;none;N;N;0;\r\n"
    "REMARK;not a record this client knows\r\n"
    "ENDSOURCETABLE\r\n"
    "STR;AFTER;Ignored;RTCM 3.2;;2;GPS;EXNET;DEU;50.0;8.0;0;0;X;none;N;N;0;\r\n";

TEST(Sourcetable, ReadsTheStreams) {
    const auto streams = ntrip::parse_sourcetable(sourcetable);
    ASSERT_EQ(streams.size(), 3u);

    const auto& base = streams[0];
    EXPECT_EQ(base.mountpoint, "FFMJ00DEU0");
    EXPECT_EQ(base.identifier, "Frankfurt");
    EXPECT_EQ(base.format, "RTCM 3.3");
    EXPECT_EQ(base.format_details, "1005(10),1077(1),1087(1),1230(10)");
    EXPECT_EQ(base.carrier, "2");
    EXPECT_EQ(base.nav_system, "GPS+GLO+GAL+BDS");
    EXPECT_EQ(base.network, "EXNET");
    EXPECT_EQ(base.country, "DEU");
    EXPECT_DOUBLE_EQ(base.latitude, 50.09);
    EXPECT_DOUBLE_EQ(base.longitude, 8.66);
    EXPECT_FALSE(base.nmea);
    EXPECT_FALSE(base.network_solution);
    EXPECT_EQ(base.generator, "Trimble Alloy");
    EXPECT_EQ(base.compression, "none");
    EXPECT_EQ(base.authentication, "B");
    EXPECT_FALSE(base.fee);
    EXPECT_EQ(base.bitrate, 9600);
    EXPECT_EQ(base.misc, "dual-frequency base;roof");

    const auto& vrs = streams[1];
    EXPECT_EQ(vrs.mountpoint, "VRS_32");
    EXPECT_DOUBLE_EQ(vrs.latitude, -33.5);
    EXPECT_DOUBLE_EQ(vrs.longitude, 151.25);
    EXPECT_TRUE(vrs.nmea);
    EXPECT_TRUE(vrs.network_solution);
    EXPECT_TRUE(vrs.fee);
    EXPECT_EQ(vrs.bitrate, 4800);
    EXPECT_EQ(vrs.misc, "");

    const auto& old = streams[2];
    EXPECT_EQ(old.mountpoint, "OLD");
    EXPECT_EQ(old.identifier, "Short");
    EXPECT_EQ(old.format, "RTCM 2.3");
    EXPECT_EQ(old.format_details, "");
    EXPECT_EQ(old.country, "");
    EXPECT_TRUE(std::isnan(old.latitude));
    EXPECT_TRUE(std::isnan(old.longitude));
    EXPECT_FALSE(old.nmea);
    EXPECT_EQ(old.authentication, "");
    EXPECT_EQ(old.bitrate, 0);
}

TEST(Sourcetable, UnreadableCoordinatesAreNan) {
    struct Case {
        std::string lat;
        double expected;  // NaN: unreadable
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"48.77", 48.77}, {"-0.5", -0.5}, {"+12", 12.0},
        {" 7.25 ", 7.25}, {"1e1", 10.0},  {"48,77", nan},  // a comma locale's decimal point
        {"", nan},        {"N48.7", nan}, {"48.7N", nan},
        {"nan", nan},     {"inf", nan},   {"--1", nan},
    };
    for (const auto& c : cases) {
        const auto streams = ntrip::parse_sourcetable("STR;M;I;RTCM 3;;2;GPS;N;DEU;" + c.lat + ";" + c.lat + ";0\n");
        ASSERT_EQ(streams.size(), 1u) << c.lat;
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(streams[0].latitude)) << c.lat;
            EXPECT_TRUE(std::isnan(streams[0].longitude)) << c.lat;
        } else {
            EXPECT_DOUBLE_EQ(streams[0].latitude, c.expected) << c.lat;
            EXPECT_DOUBLE_EQ(streams[0].longitude, c.expected) << c.lat;
        }
    }
}

TEST(Sourcetable, NothingToRead) {
    for (const std::string body :
         {"", "ENDSOURCETABLE\r\n", "CAS;a;2101\r\nNET;b\r\n", "STR;\r\nSTR;;x\r\n", "str;LOWER;case\r\n", "\r\n\r\n"})
        EXPECT_TRUE(ntrip::parse_sourcetable(body).empty()) << body;
    // No line end after the last record.
    EXPECT_EQ(ntrip::parse_sourcetable("STR;LAST;x").size(), 1u);
}

}  // namespace
