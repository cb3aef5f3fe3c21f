// virtual_receiver: a stand-in GPS receiver for testing without hardware.
//
// Opens a pseudo-terminal and plays an NMEA 0183 log into it at the log's own
// rate, one burst per epoch, looping until SIGINT/SIGTERM.  Point any serial
// reader at the printed /dev/pts/N name; the baud rate is irrelevant on a pty.
// What the reader writes back (NTRIP corrections) is read as RTCM 3 and
// summed up on stderr once a second while it keeps coming.
//
// Usage: virtual_receiver [--speed X] [--once] [--link PATH] [LOG]

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "pty.hpp"
#include "rtcm.hpp"
#include "sentence.hpp"
#include "sentence_kinds.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDefaultLog = "gpsd-ublox-zedf9r-rtk-float-gst.nmea";
constexpr double kMaxEpochGap = 5.0;  // larger gaps are time jumps, not epochs
constexpr double kFallbackGap = 1.0;  // used for jumps, midnight, end of log
constexpr double kMinSpeed = 1e-3;
constexpr double kMaxSpeed = 1e6;
constexpr std::size_t kMaxBurst = 64 * 1024;  // flush early if a log has no times

volatile std::sig_atomic_t g_stop = 0;

extern "C" void on_signal(int) {
    g_stop = 1;
}

struct Options {
    double speed = 1.0;
    bool once = false;
    std::string link;
    std::string log;
};

void usage(std::FILE* out) {
    std::fputs(
        "usage: virtual_receiver [--speed X] [--once] [--link PATH] [LOG]\n"
        "  Plays an NMEA log into a new pseudo-terminal at the log's own rate.\n"
        "  --speed X    speed-up factor, 0.001 to 1000000 (default 1)\n"
        "  --once       play the log once, then exit\n"
        "  --link PATH  also create symlink PATH -> /dev/pts/N (removed on exit)\n"
        "  LOG          NMEA log (default: data/",
        out);
    std::fputs(kDefaultLog, out);
    std::fputs(" next to the executable)\n", out);
}

// Speed-up factor; the range keeps every scaled sleep a sane duration.
std::optional<double> parse_speed(std::string_view s) {
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size() || !(v >= kMinSpeed && v <= kMaxSpeed)) return std::nullopt;
    return v;
}

// Returns nullopt on bad arguments; exits directly for --help.
std::optional<Options> parse_args(int argc, char** argv) {
    Options o;
    bool have_log = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "-h" || a == "--help") {
            usage(stdout);
            std::exit(0);
        } else if (a == "--once") {
            o.once = true;
        } else if (a == "--speed" && i + 1 < argc) {
            const auto v = parse_speed(argv[++i]);
            if (!v) return std::nullopt;
            o.speed = *v;
        } else if (a == "--link" && i + 1 < argc && argv[i + 1][0] != '\0') {
            o.link = argv[++i];
        } else if (!a.empty() && a[0] != '-' && !have_log) {
            o.log = a;
            have_log = true;
        } else {
            return std::nullopt;
        }
    }
    return o;
}

std::string default_log_path() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string dir = ".";
    if (n > 0) {
        const std::string exe(buf, static_cast<std::size_t>(n));
        const auto slash = exe.rfind('/');
        if (slash != std::string::npos) dir = exe.substr(0, slash);
    }
    return dir + "/data/" + kDefaultLog;
}

// --- NMEA time extraction -------------------------------------------------

// UTC time carried by a log line, if it holds a time-bearing sentence.  The
// line may start with binary junk (interleaved receiver frames), so every '$'
// is tried until one opens a plausible sentence address.
std::optional<double> line_time(std::string_view line) {
    for (std::size_t p = line.find('$'); p != std::string_view::npos; p = line.find('$', p + 1)) {
        const std::string_view rest = line.substr(p + 1);
        const auto comma = rest.find(',');
        if (comma == std::string_view::npos || comma < 3 || comma > 10) continue;
        const std::string_view address = rest.substr(0, comma);
        if (!nmea::is_address(address)) continue;
        // The kinds and their time fields of nmea::sentence_kinds, whatever the talker.
        const nmea::SentenceKind* kind = nmea::kind_of(address.substr(address.size() - 3));
        if (kind == nullptr || !kind->carries_time()) return std::nullopt;
        const nmea::Fields fields(rest.substr(0, rest.find_first_of("*\r\n")));
        const auto time = nmea::read_time_of_day(fields[kind->time_field]);
        if (!time) return std::nullopt;
        return static_cast<double>(time->ns) / 1e9;
    }
    return std::nullopt;
}

// --- Corrections coming back -------------------------------------------------

// What the reader writes to the port arrives on the master: for a receiver,
// RTCM 3 corrections from an NTRIP caster.  Reading it also keeps a writer
// from blocking on a full pty, as it would not on a real UART.
class Corrections {
public:
    // Takes what is there without waiting; reports at most once a second,
    // and only when something new came.
    void poll(int master) {
        if (failed_) return;
        char buf[4096];
        // Bounded per call; what is left waits for the next one.
        for (int i = 0; i < 64; ++i) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                take(std::string_view(buf, static_cast<std::size_t>(n)));
                continue;
            }
            if (n < 0 && errno == EINTR && !g_stop) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                std::fprintf(stderr, "virtual_receiver: read: %s (no longer reading what comes back)\n",
                             std::strerror(errno));
                failed_ = true;
            }
            break;
        }
        const auto now = Clock::now();
        if (bytes_ != reported_bytes_ && now - last_report_ >= std::chrono::seconds(1)) report(now);
    }

private:
    // Types not seen for this long leave the report: a stream that stopped
    // sending a message should show it.
    static constexpr auto kTypesWindow = std::chrono::seconds(10);

    void take(std::string_view bytes) {
        bytes_ += bytes.size();
        const auto now = Clock::now();
        reader_.feed(bytes, [&](const ntrip::Frame& frame) {
            // A bad frame's type cannot be trusted.  At most 4096 types.
            if (frame.crc_ok) last_seen_[frame.message_type] = now;
        });
    }

    void report(Clock::time_point now) {
        std::string types;
        for (const auto& [type, seen] : last_seen_)
            if (now - seen <= kTypesWindow) {
                types += ' ';
                types += std::to_string(type);
            }
        std::fprintf(stderr, "virtual_receiver: corrections: %llu bytes, %llu RTCM frames (%llu bad), types%s\n",
                     static_cast<unsigned long long>(bytes_), static_cast<unsigned long long>(reader_.frames_ok()),
                     static_cast<unsigned long long>(reader_.frames_bad()), types.empty() ? " none" : types.c_str());
        reported_bytes_ = bytes_;
        last_report_ = now;
    }

    ntrip::FrameReader reader_;
    std::uint64_t bytes_ = 0;
    std::uint64_t reported_bytes_ = 0;
    std::map<int, Clock::time_point> last_seen_;
    Clock::time_point last_report_ = Clock::now();
    bool failed_ = false;
};

// --- Output -----------------------------------------------------------------

// The pty pair.  The slave stays open for our whole life, so writes to the
// master never fail with EIO while no reader has the port open.
struct Port {
    int master = -1;
    int slave = -1;
    int queued_after_write = 0;                  // unread bytes right after our last burst
    Clock::time_point last_read = Clock::now();  // last time a reader was seen draining
    Corrections corrections;                     // what the reader writes back
};

// A real serial port opened mid-stream starts with fresh data.  A pty
// instead keeps what nobody read (tens of KB, i.e. many old epochs), so when
// the queue has not shrunk for a second the reader is gone: discard it, as
// the bytes of an unplugged cable are lost.
void drop_stale(Port& port) {
    int queued = 0;
    if (ioctl(port.slave, FIONREAD, &queued) != 0) return;
    const auto now = Clock::now();
    if (queued == 0 || queued < port.queued_after_write)
        port.last_read = now;
    else if (now - port.last_read > std::chrono::seconds(1)) {
        tcflush(port.slave, TCIFLUSH);
        port.last_read = now;
    }
}

// Writes one burst to the non-blocking pty master.  If nobody is reading and
// the pty buffer is full, the rest is dropped: a real receiver keeps
// streaming into an unplugged cable, and stalling here would freeze the
// replay clock or pile up memory.
void send_burst(Port& port, std::string& burst) {
    static bool warned = false;
    drop_stale(port);
    std::size_t off = 0;
    while (off < burst.size()) {
        const ssize_t n = write(port.master, burst.data() + off, burst.size() - off);
        if (n > 0) {
            off += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR && !g_stop) {
            continue;
        } else {
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && !warned) {
                std::fprintf(stderr, "virtual_receiver: write: %s (dropping data)\n", std::strerror(errno));
                warned = true;
            }
            break;
        }
    }
    burst.clear();
    if (ioctl(port.slave, FIONREAD, &port.queued_after_write) != 0) port.queued_after_write = 0;
}

// Sleeps until `deadline` in short slices so a signal stops us promptly,
// taking what the reader writes back between them.  Returns false if asked
// to stop.
bool sleep_until(Clock::time_point deadline, Port& port) {
    constexpr auto slice = std::chrono::milliseconds(50);
    while (!g_stop) {
        port.corrections.poll(port.master);
        const auto now = Clock::now();
        if (now >= deadline) return true;
        const auto left = std::min<Clock::duration>(deadline - now, slice);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        nanosleep(&ts, nullptr);
    }
    return false;
}

// Paces the replay: each epoch is due a log-time gap (scaled) after the
// previous one.  Deadlines are absolute so write time does not add drift.
class Pacer {
public:
    Pacer(double speed, Port& port) : speed_(speed), due_(Clock::now()), port_(port) {}

    bool wait(double log_seconds) {
        const auto gap =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(log_seconds / speed_));
        due_ += gap;
        const auto now = Clock::now();
        if (due_ < now - std::chrono::seconds(1))  // fell far behind (e.g. suspended)
            due_ = now;
        return sleep_until(due_, port_);
    }

private:
    double speed_;
    Clock::time_point due_;
    Port& port_;
};

// Plays the log once.  An epoch is the group of consecutive sentences that
// share one UTC time; the receiver emits each epoch as a burst once per fix.
// Lines without a time (GSA, GSV, VTG, binary junk) travel with the current
// burst.  Returns false if asked to stop.
bool play_once(std::FILE* log, Port& port, Pacer& pacer) {
    std::rewind(log);
    std::optional<double> epoch;  // UTC time of the burst being collected
    std::string burst;
    burst.reserve(kMaxBurst);
    char* buf = nullptr;
    std::size_t cap = 0;
    ssize_t len;
    bool running = true;
    // POSIX getline keeps the line ending and any embedded NUL bytes.
    while (running && (len = getline(&buf, &cap, log)) > 0) {
        const std::string_view line(buf, static_cast<std::size_t>(len));
        if (const auto t = line_time(line)) {
            if (!epoch) {
                epoch = t;
            } else if (*t != *epoch) {
                const double gap = *t - *epoch;
                send_burst(port, burst);
                running = pacer.wait(gap > 0 && gap <= kMaxEpochGap ? gap : kFallbackGap);
                epoch = t;
            }
        }
        burst.append(line);
        if (burst.size() >= kMaxBurst) send_burst(port, burst);
    }
    std::free(buf);
    if (running && !g_stop) send_burst(port, burst);
    return !g_stop;
}

// --- Setup --------------------------------------------------------------------

// Creates `path` -> `target`, replacing a stale symlink but never a real file.
bool make_link(const std::string& path, const std::string& target) {
    if (symlink(target.c_str(), path.c_str()) == 0) return true;
    struct stat st {};
    if (errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && unlink(path.c_str()) == 0 &&
        symlink(target.c_str(), path.c_str()) == 0)
        return true;
    std::fprintf(stderr, "virtual_receiver: cannot create link %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

// Removes our symlink, unless someone has since pointed it elsewhere.
void remove_link(const std::string& path, const std::string& target) {
    char buf[4096];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    if (n >= 0 && std::string_view(buf, static_cast<std::size_t>(n)) == target) unlink(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = parse_args(argc, argv);
    if (!parsed) {
        usage(stderr);
        return 2;
    }
    Options opt = *parsed;
    if (opt.log.empty()) opt.log = default_log_path();

    std::FILE* log = std::fopen(opt.log.c_str(), "rb");
    if (!log) {
        std::fprintf(stderr, "virtual_receiver: cannot open %s: %s\n", opt.log.c_str(), std::strerror(errno));
        return 1;
    }

    Port port;
    Pty pty;
    if (!open_raw_pty(pty, true)) {
        std::fprintf(stderr, "virtual_receiver: openpty: %s\n", std::strerror(errno));
        return 1;
    }
    port.master = pty.master;
    port.slave = pty.slave;
    const std::string device = pty.name;

    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);

    if (!opt.link.empty() && !make_link(opt.link, device)) return 1;

    std::printf("Virtual receiver on %s  (type this into the port box; any baud rate works)\n", device.c_str());
    std::printf("Playing %s at %gx speed, %s\n", opt.log.c_str(), opt.speed,
                opt.once ? "once" : "looping (Ctrl-C to stop)");
    if (!opt.link.empty()) std::printf("Link %s -> %s\n", opt.link.c_str(), device.c_str());
    std::fflush(stdout);

    Pacer pacer(opt.speed, port);
    // The pause after the last epoch gives it its full duration and lets a
    // reader drain the final burst before the next loop (or before exit).
    while (play_once(log, port, pacer) && pacer.wait(kFallbackGap) && !opt.once) {
    }

    if (!opt.link.empty()) remove_link(opt.link, device);
    close(port.master);
    close(port.slave);
    std::fclose(log);
    return 0;
}
