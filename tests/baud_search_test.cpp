// Finding a receiver's baud rate from what is heard at each rate, on a
// clock the test moves.
#include "baud_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using baud::Outcome;
using baud::Search;

// A u-blox F9's epoch: GGA, RMC and GST with their true checksums.
const std::string epoch =
    "$GNGGA,231408.00,4503.94632,N,00739.54368,E,5,12,0.82,257.4,M,47.2,M,0.0,0041*64\r\n"
    "$GNRMC,231408.00,A,4503.94632,N,00739.54368,E,0.028,,030322,,,R,V*08\r\n"
    "$GNGST,231408.00,10,0.043,0.068,0.84,0.043,0.068,0.084*5A\r\n";

// What a UART set to another rate makes of a receiver's bits.
std::string noise(std::size_t n, unsigned seed) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>((seed >> 16) & 0xff));
    }
    return bytes;
}

// A receiver at `rate`, heard through a port set to `port_rate`, in the
// `step_ms` that ends at `now_ms`. It sends an epoch every `period_ms`,
// each taking `burst_ms` (at 1 Hz a burst is a small part of the second).
struct Receiver {
    Receiver(std::int32_t rate_, int period = 100, int burst = 40, int phase = 0)
        : rate(rate_), period_ms(period), burst_ms(burst), phase_ms(phase) {}
    std::int32_t rate;  // 0: silent
    int period_ms;
    int burst_ms;
    int phase_ms;
    std::string sent_at_right_rate;  // what it said while the port was at its rate

    std::string heard(std::int32_t port_rate, std::int64_t now_ms, int step_ms) {
        if (rate == 0) return {};
        std::string out;
        for (std::int64_t t = now_ms - step_ms + 1; t <= now_ms; ++t) {
            const std::int64_t into = (t + phase_ms) % period_ms;
            if (into >= burst_ms) continue;
            // The epoch's bytes spread over the burst.
            const std::size_t from = epoch.size() * static_cast<std::size_t>(into) / burst_ms;
            const std::size_t to = epoch.size() * static_cast<std::size_t>(into + 1) / burst_ms;
            if (port_rate == rate) {
                out += epoch.substr(from, to - from);
            } else {
                out += noise(to - from, static_cast<unsigned>(t));
            }
        }
        if (port_rate == rate) sent_at_right_rate += out;
        return out;
    }
};

struct SearchRun {
    Outcome outcome = Outcome::listening;
    std::vector<std::int32_t> rates;  // in the order listened at
    std::int64_t ms = 0;              // on the test's clock
    baud::Failure failure = baud::Failure::none;
    std::string heard;
    std::string sent_at_right_rate;
};

SearchRun run(Receiver receiver, int step_ms = 10) {
    SearchRun result;
    std::int64_t now = 1'000'000;  // any origin
    const std::int64_t start = now;
    Search search(now);
    result.rates.push_back(search.rate());
    Outcome outcome = Outcome::listening;
    while ((outcome == Outcome::listening || outcome == Outcome::next_rate) && now - start < 60'000) {
        now += step_ms;
        const std::string bytes = receiver.heard(search.rate(), now, step_ms);
        outcome = bytes.empty() ? search.tick(now) : search.feed(bytes, now);
        if (outcome == Outcome::next_rate) result.rates.push_back(search.rate());
    }
    result.outcome = outcome;
    result.ms = now - start;
    result.failure = search.failure();
    result.heard = search.heard();
    result.sent_at_right_rate = receiver.sent_at_right_rate;
    return result;
}

std::vector<std::int32_t> order_up_to(std::int32_t rate) {
    const auto end = std::find(baud::search_order.begin(), baud::search_order.end(), rate);
    return {baud::search_order.begin(), end + 1};
}

TEST(BaudSearch, FindsEachRateTryingTheRatesInOrder) {
    for (const std::int32_t rate : baud::search_order) {
        SCOPED_TRACE(rate);
        const SearchRun found = run({rate});
        ASSERT_EQ(found.outcome, Outcome::found);
        EXPECT_EQ(found.rates, order_up_to(rate));
        // Noise is judged in a listening time at most, each rate.
        EXPECT_LE(found.ms, static_cast<std::int64_t>(found.rates.size()) * baud::Timing{}.listen_ms + 10);
        EXPECT_EQ(found.failure, baud::Failure::none);
    }
}

// A 1 Hz receiver is heard in bursts of a tenth of its second: silence at a
// rate is no reason to leave it once the receiver has been heard.
TEST(BaudSearch, FindsAOneHertzReceiverWhereverItsBurstFalls) {
    for (const std::int32_t rate : {std::int32_t{9600}, std::int32_t{38400}, std::int32_t{460800}}) {
        for (int phase = 0; phase < 1000; phase += 50) {
            SCOPED_TRACE(std::to_string(rate) + " bps, phase " + std::to_string(phase) + " ms");
            Receiver receiver{rate, 1000, 100, phase};
            const SearchRun found = run(receiver);
            ASSERT_EQ(found.outcome, Outcome::found);
            EXPECT_EQ(found.rates, order_up_to(rate));
        }
    }
}

TEST(BaudSearch, GivesUpAfterOnePassWithTheReason) {
    // Silent: no byte at any rate.
    const SearchRun silent = run({0});
    EXPECT_EQ(silent.outcome, Outcome::gave_up);
    EXPECT_EQ(silent.failure, baud::Failure::silent);
    EXPECT_EQ(silent.rates, std::vector<std::int32_t>(baud::search_order.begin(), baud::search_order.end()));
    // The first rate waits as long as for a 1 Hz receiver's first burst.
    EXPECT_LE(silent.ms, baud::Timing{}.linger_ms + 8 * baud::Timing{}.listen_ms + 10);

    // Noise at every rate (a receiver at a rate not in the list), streaming
    // and in 1 Hz bursts.
    for (const Receiver& receiver : {Receiver{1200}, Receiver{1200, 1000, 100, 300}}) {
        const SearchRun noisy = run(receiver);
        EXPECT_EQ(noisy.outcome, Outcome::gave_up);
        EXPECT_EQ(noisy.failure, baud::Failure::no_nmea);
        EXPECT_EQ(noisy.rates, std::vector<std::int32_t>(baud::search_order.begin(), baud::search_order.end()));
        EXPECT_LE(noisy.ms, 9 * baud::Timing{}.linger_ms + 10);  // a few seconds, whatever the receiver does
    }
}

TEST(BaudSearch, KeepsWhatWasHeardAtTheFoundRate) {
    const SearchRun found = run({38400});
    ASSERT_EQ(found.outcome, Outcome::found);
    EXPECT_EQ(found.heard, found.sent_at_right_rate);
    EXPECT_NE(found.heard.find("$GNRMC,231408.00"), std::string::npos);
}

TEST(BaudSearch, OneGoodSentenceIsNotEnough) {
    std::int64_t now = 0;
    Search search(now);
    // At 115200 one sentence, then nothing but noise.
    now += 10;
    EXPECT_EQ(search.feed(epoch.substr(0, epoch.find('\n') + 1), now), Outcome::listening);
    Outcome outcome = Outcome::listening;
    while (outcome == Outcome::listening && now < 5000) {
        now += 10;
        outcome = search.feed(noise(20, static_cast<unsigned>(now)), now);
    }
    EXPECT_EQ(outcome, Outcome::next_rate);
    EXPECT_EQ(search.rate(), 9600);
    // A line broken by the switch, then two whole sentences: found.
    now += 10;
    EXPECT_EQ(search.feed("0.043,0.068,0.084*5A\r\n" + epoch.substr(0, epoch.find("$GNGST")), now), Outcome::found);
    EXPECT_EQ(search.rate(), 9600);
}

TEST(BaudSearch, JudgesSentencesByTheirChecksums) {
    struct Case {
        const char* line;
        bool good;
    };
    const Case cases[] = {
        {"$GNGGA,231408.00,4503.94632,N,00739.54368,E,5,12,0.82,257.4,M,47.2,M,0.0,0041*64", true},
        {"$GNGGA,231408.00,4503.94632,N,00739.54368,E,5,12,0.82,257.4,M,47.2,M,0.0,0041*64\r", true},
        {"\xf0\x80~x$GPGSV,3,1,11,04,02,085,16*47", true},  // noise before the sentence
        {"!AIVDM,1,1,,A,13aEOK?P00PD2wVMdLDRhgvL289?,0*26", true},
        {"$GNGST,231408.00,10,0.043,0.068,0.84,0.043,0.068,0.084*5a", true},  // lower-case hex
        {"$GNGGA,231408.00,4503.94632,N,00739.54368,E,5,12,0.82,257.4,M,47.2,M,0.0,0041*65", false},
        {"$GNGGA,231408.00,4503.94632,N,00739.54368,E,5,12,0.82,257.4,M,47.2,M,0.0,0041", false},  // no checksum
        {"$GPGSV,3,1,11,04,02,085,16*47$GPG", false},                                              // cut by the next
        {"$*00", false},
        {"$A*41", false},
        {"", false},
        {"\x10\x80\xff", false},
    };
    for (const Case& c : cases) EXPECT_EQ(baud::is_good_sentence(c.line), c.good) << c.line;
}

}  // namespace
