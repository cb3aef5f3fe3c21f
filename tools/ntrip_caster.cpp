// ntrip_caster: the test caster as a command, for trying the NTRIP client by
// hand. Serves a base station stream and a VRS-like one that waits for the
// client's GGA, on 127.0.0.1 only, until SIGINT/SIGTERM.
//
// Usage: ntrip_caster [--port N] [--user U --password P] [--epoch-ms MS]

#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTime>
#include <QTimer>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "test_caster.hpp"

namespace {

int g_signal_pipe[2] = {-1, -1};

extern "C" void on_signal(int) {
    const char byte = 1;
    // Nothing to do if the pipe is full: a quit is already on its way.
    [[maybe_unused]] const auto written = write(g_signal_pipe[1], &byte, 1);
}

void usage(std::FILE* out) {
    std::fputs(
        "usage: ntrip_caster [--port N] [--user U --password P] [--epoch-ms MS]\n"
        "  An NTRIP caster on 127.0.0.1 for testing (versions 1 and 2), streaming made-up RTCM 3.\n"
        "  --port N        TCP port (default 2101; 0 picks a free one)\n"
        "  --user U        ask for Basic authorization with this user ...\n"
        "  --password P    ... and this password\n"
        "  --epoch-ms MS   one epoch of RTCM per MS milliseconds, 10 to 60000 (default 1000)\n"
        "  Mounts: TEST00KOR0 (a base station), TESTVRS0 (sends nothing until the client's GGA).\n",
        out);
}

std::optional<int> parse_int(std::string_view s, int low, int high) {
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size() || v < low || v > high) return std::nullopt;
    return v;
}

struct Options {
    int port = 2101;
    std::string user;
    std::string password;
    int epoch_ms = 1000;
};

// Returns nullopt on bad arguments; exits directly for --help.
std::optional<Options> parse_args(int argc, char** argv) {
    Options o;
    bool have_password = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "-h" || a == "--help") {
            usage(stdout);
            std::exit(0);
        } else if (a == "--port" && has_value) {
            const auto v = parse_int(argv[++i], 0, 65535);
            if (!v) return std::nullopt;
            o.port = *v;
        } else if (a == "--epoch-ms" && has_value) {
            const auto v = parse_int(argv[++i], 10, 60000);
            if (!v) return std::nullopt;
            o.epoch_ms = *v;
        } else if (a == "--user" && has_value) {
            o.user = argv[++i];
        } else if (a == "--password" && has_value) {
            o.password = argv[++i];
            have_password = true;
        } else {
            return std::nullopt;
        }
    }
    // A password without a user would be silently ignored; a user without
    // one is allowed (an empty password).
    if (have_password && o.user.empty()) return std::nullopt;
    return o;
}

// What clients send goes to a terminal: no control characters, bounded length.
std::string printable(std::string_view s) {
    constexpr std::size_t max_shown = 200;
    std::string out;
    for (const char c : s.substr(0, max_shown)) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    if (s.size() > max_shown) out += "...";
    return out;
}

std::string now() {
    return QTime::currentTime().toString("HH:mm:ss").toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse_args(argc, argv);
    if (!options) {
        usage(stderr);
        return 2;
    }

    QCoreApplication app(argc, argv);

    if (pipe(g_signal_pipe) != 0) {
        std::perror("ntrip_caster: pipe");
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    QSocketNotifier signal_notifier(g_signal_pipe[0], QSocketNotifier::Read);
    QObject::connect(&signal_notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const auto got = read(g_signal_pipe[0], &byte, 1);
        QCoreApplication::quit();
    });

    const std::string auth = options->user.empty() ? "N" : "B";
    caster::TestCaster caster;
    caster.user = options->user;
    caster.password = options->password;
    caster.epoch_ms = options->epoch_ms;
    caster.mounts = {
        {"TEST00KOR0",
         "STR;TEST00KOR0;Seoul;RTCM 3.3;1005(10),1077(1),1087(1),1097(1),1127(1),1230(10);2;GPS+GLO+GAL+BDS;TEST;"
         "KOR;37.57;126.98;0;0;test caster;none;" +
             auth + ";N;9600;loopback test stream",
         false},
        {"TESTVRS0",
         "STR;TESTVRS0;Seoul;RTCM 3.3;1005(10),1077(1),1087(1),1097(1),1127(1),1230(10);2;GPS+GLO+GAL+BDS;TEST;"
         "KOR;37.57;126.98;1;1;test caster;none;" +
             auth + ";N;9600;loopback test VRS, send GGA",
         true},
    };
    if (!caster.listen(static_cast<quint16>(options->port))) {
        std::fprintf(stderr, "ntrip_caster: cannot listen on 127.0.0.1:%d\n", options->port);
        return 1;
    }

    std::printf(
        "NTRIP test caster on 127.0.0.1:%u, mounts TEST00KOR0 (base) and TESTVRS0 (waits for GGA), %s, "
        "one epoch per %d ms (Ctrl-C to stop)\n",
        static_cast<unsigned>(caster.port()),
        options->user.empty() ? "no authorization" : ("user " + printable(options->user)).c_str(), options->epoch_ms);
    std::fflush(stdout);

    // The caster keeps a record of everything; this prints it and lets it go,
    // so that a long run does not pile it up.
    const auto report = [&caster] {
        for (const std::string& head : caster.heads)
            std::printf("%s request: %s\n", now().c_str(), printable(head.substr(0, head.find("\r\n"))).c_str());
        for (const std::string& line : caster.gga_lines)
            std::printf("%s GGA: %s\n", now().c_str(), printable(line).c_str());
        if (!caster.heads.empty() || !caster.gga_lines.empty()) std::fflush(stdout);
        caster.heads.clear();
        caster.gga_lines.clear();
        caster.sent.clear();
    };
    // Sourcetable and error answers have no signal of their own: a short
    // poll catches them.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &caster, report);
    poll.start(100);
    QObject::connect(&caster, &caster::TestCaster::client_connected, &caster, report);
    QObject::connect(&caster, &caster::TestCaster::gga_received, &caster, report);

    const int status = app.exec();
    report();
    return status;
}
