// The NTRIP client against the test caster on 127.0.0.1: both protocol
// versions, authorization, GGA, errors in words, reconnection after a drop
// and a stall, TLS, and the sourcetable.
#include "ntrip_client.hpp"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "captures.hpp"
#include "test_caster.hpp"
#include "wine.hpp"

namespace {

constexpr const char* gga = "$GNGGA,092543.00,4846.4008633,N,00854.7249165,E,4,12,0.47,419.163,M,47.535,M,0.0,0000*6F";

caster::Mount mount(const std::string& name, bool needs_gga = false) {
    return {name,
            "STR;" + name + ";Seoul;RTCM 3.3;1005(10),1077(1);2;GPS+GLO;TEST;KOR;37.57;126.98;" +
                (needs_gga ? "1;1" : "0;0") + ";test;none;B;N;9600;",
            needs_gga};
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct Ntrip : ::testing::Test {
    caster::TestCaster server;
    QByteArray received;  // what the client handed on
    std::string latest_gga = gga;
    ntrip::Client client{[this](const QByteArray& bytes) { received += bytes; }, [this] { return latest_gga; }};

    void SetUp() override {
        server.user = "rover";
        server.password = "s3cret:Pa55";
        server.mounts = {mount("MOUNT1"), mount("VRS1", true)};
        server.epoch_ms = 100;
        ASSERT_TRUE(server.listen());
        client.backoff.first_ms = 50;
        client.backoff.short_max_ms = 400;
    }

    ntrip::Caster to(const std::string& mountpoint, int version = 2) const {
        ntrip::Caster c;
        c.host = "127.0.0.1";
        c.port = server.port();
        c.mountpoint = mountpoint;
        c.user = server.user;
        c.password = server.password;
        c.version = version;
        return c;
    }

    std::string status() const { return client.status().toStdString(); }

    // Stops the caster's stream and waits until all it sent has arrived.
    bool everything_arrives() {
        server.stall(true);
        return QTest::qWaitFor([&] { return received == server.sent; }, 5000);
    }
};

TEST_F(Ntrip, BothVersionsStreamUnchangedAndSendTheGgaAtTheInterval) {
    for (const int version : {2, 1}) {
        SCOPED_TRACE(version);
        received.clear();
        server.sent.clear();
        server.heads.clear();
        server.gga_lines.clear();
        server.stall(false);
        client.start(to("MOUNT1", version), 1);

        // The first GGA goes at once (a header in version 2, a line in 1),
        // then one per interval.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.gga_lines.size() >= 3; }, 8000)) << status();
        for (const std::string& line : server.gga_lines) EXPECT_EQ(line, gga);
        ASSERT_TRUE(everything_arrives()) << received.size() << " of " << server.sent.size();
        EXPECT_GT(received.size(), 0);
        EXPECT_EQ(client.state(), ntrip::Client::State::receiving);
        EXPECT_TRUE(contains(status(), "수신 중 · ")) << status();
        EXPECT_TRUE(contains(status(), "1005 1077 1087 1097 1127 1230")) << status();

        ASSERT_EQ(server.heads.size(), 1u);
        const std::string& head = server.heads[0];
        const std::string authorization = "Authorization: Basic " + ntrip::base64("rover:s3cret:Pa55") + "\r\n";
        EXPECT_TRUE(contains(head, authorization)) << head;
        EXPECT_TRUE(contains(head, "User-Agent: NTRIP ")) << head;
        if (version == 2) {
            EXPECT_EQ(head.rfind("GET /MOUNT1 HTTP/1.1\r\n", 0), 0u) << head;
            EXPECT_TRUE(contains(head, "Ntrip-Version: Ntrip/2.0\r\n")) << head;
            EXPECT_TRUE(contains(head, std::string("Ntrip-GGA: ") + gga + "\r\n")) << head;
        } else {
            EXPECT_EQ(head.rfind("GET /MOUNT1 HTTP/1.0\r\n", 0), 0u) << head;
            EXPECT_FALSE(contains(head, "Ntrip-GGA")) << head;
        }
        client.stop();
        EXPECT_EQ(client.status(), "");
    }
}

TEST_F(Ntrip, RealStreamPassesUnchangedAndABrokenFrameIsCountedAndPassedOn) {
    // A Trimble NetR9 base's MSM7 stream, relayed in pieces cut mid-frame.
    QByteArray capture = QByteArray::fromStdString(read_capture("rtklib-gmsd7-trimble-netr9-msm7-1hz.rtcm3"));
    ASSERT_EQ(capture.size(), 101729);
    // One bit of the first frame's payload flipped: its CRC fails, and the
    // receiver gets it all the same (it judges for itself).
    capture[10] = static_cast<char>(capture[10] ^ 0x10);
    server.recording = capture;
    server.piece_bytes = 1500;
    server.epoch_ms = 20;
    client.start(to("MOUNT1"), 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= capture.size(); }, 10000)) << status();
    ASSERT_TRUE(everything_arrives());
    EXPECT_EQ(received.left(capture.size()), capture);
    EXPECT_GE(client.monitor().frames_bad(), 1u);
    EXPECT_GE(client.monitor().frames_ok(), 444u);
    EXPECT_TRUE(contains(status(), "1007 1008 1019 1020 1033 1077 1087 1117 1127")) << status();
    EXPECT_TRUE(contains(status(), "CRC 오류 ")) << status();
}

TEST_F(Ntrip, NoGgaIsSentBeforeTheReceiverHasOneOrWhenTheIntervalIsZero) {
    // A VRS stream starts only once a GGA has come: none is known at first,
    // and the first one the receiver gives goes out at once, not a whole
    // interval later.
    latest_gga.clear();
    client.start(to("VRS1"), 3600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == ntrip::Client::State::receiving; }, 5000)) << status();
    EXPECT_FALSE(contains(server.heads.at(0), "Ntrip-GGA"));
    QTest::qWait(300);
    EXPECT_TRUE(server.gga_lines.empty());
    EXPECT_EQ(received.size(), 0);
    latest_gga = gga;
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() > 0; }, 5000)) << status();
    EXPECT_EQ(server.gga_lines, std::vector<std::string>{gga});

    // Interval 0: never, not even in the request.
    server.heads.clear();
    server.gga_lines.clear();
    client.start(to("MOUNT1"), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == ntrip::Client::State::receiving; }, 5000)) << status();
    QTest::qWait(300);
    EXPECT_FALSE(contains(server.heads.at(0), "Ntrip-GGA"));
    EXPECT_TRUE(server.gga_lines.empty());
}

TEST_F(Ntrip, ASilentVrsWithoutTheRoversGgaSaysSo) {
    latest_gga.clear();  // the receiver has sent no GGA yet
    client.stall_ms = 300;
    client.start(to("VRS1"), 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return contains(status(), "수신 없음 · 보낸 GGA 없음"); }, 5000)) << status();
    EXPECT_EQ(received.size(), 0);
}

TEST_F(Ntrip, RefusalsAreToldInWordsAndNotRetried) {
    struct Case {
        std::string mountpoint;
        int version;
        std::string password;
        std::string words;
        std::string v1_refusal;  // the caster's bare line instead of a 401
    } cases[] = {
        {"MOUNT1", 2, "wrong", "사용자 이름 또는 비밀번호가 맞지 않음 (401)", ""},
        {"MOUNT1", 1, "wrong", "사용자 이름 또는 비밀번호가 맞지 않음 (401)", ""},
        {"MOUNT1", 1, "wrong", "사용자 이름 또는 비밀번호가 맞지 않음 (ERROR - Bad Password)", "ERROR - Bad Password"},
        {"MOUNT1", 1, "wrong", "캐스터가 거부함: ERROR - Too many connections", "ERROR - Too many connections"},
        {"NOPE", 2, "s3cret:Pa55", "마운트포인트 'NOPE' 없음 (404)", ""},
        // A version 1 caster answers an unknown mountpoint with its sourcetable.
        {"NOPE", 1, "s3cret:Pa55", "마운트포인트 'NOPE' 없음 (캐스터가 소스테이블을 보냄)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words + " v" + std::to_string(c.version));
        server.v1_refusal = c.v1_refusal;
        ntrip::Caster caster = to(c.mountpoint, c.version);
        caster.password = c.password;
        const std::size_t heads_before = server.heads.size();
        client.start(caster, 10);
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == ntrip::Client::State::failed; }, 5000)) << status();
        EXPECT_EQ(status(), "오류: " + c.words);
        QTest::qWait(200);  // several retry pauses
        EXPECT_EQ(server.heads.size(), heads_before + 1);
        EXPECT_EQ(received.size(), 0);
    }
}

TEST_F(Ntrip, RefusedConnectionIsRetriedWithGrowingPauses) {
    // A port nobody listens on: take a free one and let it go.
    quint16 closed_port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closed_port = probe.serverPort();
    }
    ntrip::Caster caster = to("MOUNT1");
    caster.port = closed_port;
    client.backoff = ntrip::Backoff();  // the program's own pauses
    // Draws in the middle of the spread: the pauses as named, so their seconds are known.
    client.spread_draw = [] { return 0.5; };
    client.start(caster, 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == ntrip::Client::State::retrying; }, 5000)) << status();
    EXPECT_TRUE(
        contains(status(), "오류: 연결 거부됨 (127.0.0.1:" + std::to_string(closed_port) + ") · 1초 후 다시 연결"))
        << status();
    ASSERT_TRUE(QTest::qWaitFor([&] { return contains(status(), "2초 후 다시 연결"); }, 5000)) << status();
    client.stop();
}

TEST_F(Ntrip, AStreamThatKeepsDroppingIsRedialledWithGrowingPauses) {
    // A caster that hangs up 1.5 s into every stream: each connection brings
    // data, and still the pauses grow 1, 2, 4 ... up to 30 s, each within its
    // spread; only a stream that ran for a minute starts them over. All of it
    // 20 times faster.
    constexpr int faster = 20;
    server.drop_after_ms = 1'500 / faster;
    client.backoff.first_ms = 1'000 / faster;
    client.backoff.short_max_ms = 30'000 / faster;
    client.settled_ms = 60'000 / faster;
    const std::vector<int> growing = {50, 100, 200, 400, 800, 1'500, 1'500};

    // Each pause as the client chose it, and as it lasted until the next
    // connection; the bytes received and the streams answered before it.
    std::vector<int> chosen, lasted, streams;
    std::vector<std::uint64_t> bytes;
    QElapsedTimer since_drop;
    QObject watching;  // ends the watch before what it fills
    const auto state_seen = [&](ntrip::Client::State state) {
        if (state == ntrip::Client::State::retrying && !since_drop.isValid()) {
            chosen.push_back(client.pause_ms());
            bytes.push_back(client.monitor().bytes());
            streams.push_back(server.data_connections);
            since_drop.start();
            // The stream after the longest pauses lasts longer than a settled one.
            if (chosen.size() == growing.size()) server.drop_after_ms = client.settled_ms * 4 / 3;
        } else if (state == ntrip::Client::State::connecting && since_drop.isValid()) {
            lasted.push_back(static_cast<int>(since_drop.elapsed()));
            since_drop.invalidate();
        }
    };
    QObject::connect(&client, &ntrip::Client::status_changed, &watching, [&] { state_seen(client.state()); });
    client.start(to("MOUNT1"), 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen.size() == growing.size() + 1; }, 30'000)) << status();
    client.stop();

    // Each pause within ±20 % of its step; after the settled stream, the first step's again.
    std::vector<int> steps = growing;
    steps.push_back(growing.front());
    ASSERT_EQ(chosen.size(), steps.size());
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        EXPECT_GE(chosen[i], steps[i] * 8 / 10) << i;
        EXPECT_LE(chosen[i], steps[i] * 12 / 10) << i;
    }
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        EXPECT_EQ(streams[i], static_cast<int>(i) + 1) << "each pause follows a stream";
        EXPECT_GT(bytes[i], i == 0 ? 0 : bytes[i - 1]) << "each stream brought data";
    }
    // Timers may end a little early, never much.
    ASSERT_EQ(lasted.size(), growing.size());
    std::string measured;
    for (std::size_t i = 0; i < growing.size(); ++i) {
        EXPECT_GE(lasted[i], chosen[i] * 9 / 10) << i;
        measured += std::to_string(lasted[i] * faster) + " ";
    }
    RecordProperty("pauses_ms_at_full_scale", measured);
}

// The program's own pauses as the caster lives them: from the drop the client
// saw to its next request reaching the caster. Each is drawn within ±20 % of
// 1, 2 and 4 s and lasts as long as drawn: a caster is never redialled sooner
// than the spread allows.
TEST_F(Ntrip, TheFirstRealPausesAreOneTwoAndFourSecondsWithinTheirSpread) {
    client.backoff = ntrip::Backoff();  // the program's own, and its own random source
    server.drop_after_ms = 100;
    const std::vector<int> steps = {1'000, 2'000, 4'000};

    std::vector<int> chosen, lasted;
    QElapsedTimer since_drop;
    QObject watching;  // ends the watch before what it fills
    QObject::connect(&client, &ntrip::Client::status_changed, &watching, [&] {
        if (client.state() != ntrip::Client::State::retrying || since_drop.isValid()) return;
        chosen.push_back(client.pause_ms());
        since_drop.start();
    });
    QObject::connect(&server, &caster::TestCaster::client_connected, &watching, [&] {
        if (!since_drop.isValid()) return;  // the first stream
        lasted.push_back(static_cast<int>(since_drop.elapsed()));
        since_drop.invalidate();
    });
    client.start(to("MOUNT1"), 10);
    // 8.4 s at the longest draws, and the streams between the pauses.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lasted.size() == steps.size(); }, 30'000)) << status();
    client.stop();

    ASSERT_EQ(chosen.size(), steps.size());
    std::string measured;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i]);
        EXPECT_GE(chosen[i], steps[i] * 8 / 10);
        EXPECT_LE(chosen[i], steps[i] * 12 / 10);
        EXPECT_GE(lasted[i], chosen[i] * 99 / 100);
        measured += std::to_string(chosen[i]) + "/" + std::to_string(lasted[i]) + " ";
    }
    RecordProperty("pauses_ms_drawn_and_lasted", measured);
}

// Ten failures in a row: the stream will not be back soon, and the pause
// grows to two minutes. The short pauses are shortened here, the long ones
// the program's own; the two-minute pause is read from the client, not
// waited for.
TEST_F(Ntrip, TenFailuresInARowLengthenThePauseToMinutes) {
    client.backoff = ntrip::Backoff();
    client.backoff.first_ms = 10;
    client.backoff.short_max_ms = 40;
    // The spread's two ends in turn, from a random source the test replaces.
    int draws = 0;
    client.spread_draw = [&] { return draws++ % 2 == 0 ? 0.0 : 1.0; };
    server.drop_after_ms = 20;

    struct Seen {
        int failures;
        int pause_ms;
        std::string status;  // as the pause begins
    };
    std::vector<Seen> seen;
    QObject watching;
    QObject::connect(&client, &ntrip::Client::status_changed, &watching, [&] {
        if (client.state() != ntrip::Client::State::retrying) return;
        if (seen.empty() || seen.back().failures != client.failures())
            seen.push_back({client.failures(), client.pause_ms(), status()});
    });
    client.start(to("MOUNT1"), 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 10; }, 20'000)) << status();

    // 10, 20, 40, 40 ... ms at 0.8 and 1.2 times in turn, then 1.2 times two minutes.
    const int expected[] = {8, 24, 32, 48, 32, 48, 32, 48, 32, 144'000};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].failures, static_cast<int>(i) + 1);
        EXPECT_EQ(seen[i].pause_ms, expected[i]) << i;
    }
    EXPECT_TRUE(contains(seen.back().status, " · 2분 24초 후 다시 연결")) << seen.back().status;
    EXPECT_TRUE(contains(seen.front().status, " · 1초 후 다시 연결")) << seen.front().status;

    // And it waits: in half a second the short pauses would have redialled many times.
    const int connections = server.connections;
    QTest::qWait(500);
    EXPECT_EQ(server.connections, connections);
    EXPECT_EQ(server.data_connections, 10);
    EXPECT_EQ(client.state(), ntrip::Client::State::retrying);
    EXPECT_EQ(client.failures(), 10);
    client.stop();
}

TEST_F(Ntrip, DropAndStallAreFollowedByANewConnection) {
    client.stall_ms = 400;
    client.start(to("MOUNT1"), 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() > 0; }, 5000)) << status();
    EXPECT_EQ(server.data_connections, 1);

    server.drop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.data_connections == 2; }, 5000)) << status();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == ntrip::Client::State::receiving; }, 5000)) << status();

    // Silence on an open connection: the client gives up on it and connects again.
    server.stall(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return contains(status(), "수신 없음"); }, 5000)) << status();
    EXPECT_TRUE(contains(status(), "다시 연결")) << status();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.data_connections == 3; }, 5000)) << status();
    server.stall(false);
    const qsizetype before = received.size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() > before; }, 5000)) << status();
    EXPECT_EQ(client.state(), ntrip::Client::State::receiving);
}

// A certificate for 127.0.0.1 made for this run, by the openssl command;
// where there is none (Windows), made beforehand in NMEA_TEST_CERTIFICATES.
struct SelfSigned {
    QSslCertificate certificate;
    QSslKey key;
};

// The test caster's MOUNT1 on 127.0.0.1 over TLS, no login.
ntrip::Caster tls_caster_at(quint16 port) {
    ntrip::Caster caster;
    caster.host = "127.0.0.1";
    caster.port = port;
    caster.mountpoint = "MOUNT1";
    caster.tls = true;
    return caster;
}

// A certificate and its (EC) key from PEM files.
std::optional<SelfSigned> read_pair(const QString& certificate_path, const QString& key_path) {
    QFile cert(certificate_path), key(key_path);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) return std::nullopt;
    SelfSigned read{QSslCertificate(cert.readAll()), QSslKey(key.readAll(), QSsl::Ec)};
    if (read.certificate.isNull() || read.key.isNull()) return std::nullopt;
    return read;
}

std::optional<SelfSigned> make_self_signed(QString dir) {
    if (qEnvironmentVariableIsSet("NMEA_TEST_CERTIFICATES")) {
        dir = qEnvironmentVariable("NMEA_TEST_CERTIFICATES");
    } else {
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                  "-keyout", dir + "/key.pem", "-out", dir + "/cert.pem", "-days", "2", "-subj",
                                  "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) return std::nullopt;
    }
    return read_pair(dir + "/cert.pem", dir + "/key.pem");
}

TEST(NtripTls, TrustedCertificateStreamsAndAnUntrustedOneIsRefused) {
    if (under_wine()) GTEST_SKIP() << "Wine's Schannel (on GnuTLS) fails the handshake: \"Decryption has failed\"";
    ASSERT_TRUE(QSslSocket::supportsSsl()) << "Qt has no TLS backend";
    QTemporaryDir dir;
    const auto made = make_self_signed(dir.path());
    ASSERT_TRUE(made) << "openssl could not make a certificate";
    caster::TestCaster server;
    server.mounts = {mount("MOUNT1")};
    server.epoch_ms = 100;
    ASSERT_TRUE(server.listen_tls(made->certificate, made->key));

    QByteArray received;
    ntrip::Client client{[&](const QByteArray& bytes) { received += bytes; }, [] { return std::string(gga); }};
    const ntrip::Caster caster = tls_caster_at(server.port());

    // The system does not know this certificate: no connection, no retry.
    client.start(caster, 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == ntrip::Client::State::failed; }, 10000))
        << client.status().toStdString();
    EXPECT_TRUE(client.status().startsWith("오류: TLS 실패: ")) << client.status().toStdString();
    EXPECT_EQ(server.data_connections, 0);

    // Trusted, it carries the stream and the GGA like a plain connection.
    client.tls_configuration.addCaCertificate(made->certificate);
    client.start(caster, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.gga_lines.empty() && received.size() > 0; }, 10000))
        << client.status().toStdString();
    server.stall(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received == server.sent; }, 5000));
    EXPECT_EQ(server.gga_lines.front(), gga);
}

// Runs the openssl command in dir; false when it is missing or fails.
bool openssl(const QString& dir, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start("openssl", arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A new P-256 key in NAME-key.pem with, in NAME.pem, a self-signed
// certificate for subject_alt_name ("IP:127.0.0.1", "DNS:caster.example"),
// or with `request` a signing request in NAME.csr instead.
bool new_key(const QString& dir, const QString& name, const QString& subject_alt_name, bool request = false) {
    const QStringList key = {"req",     "-newkey",        "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                             "-keyout", name + "-key.pem"};
    const QStringList subject = {"-subj", "/CN=" + subject_alt_name.section(':', 1), "-addext",
                                 "subjectAltName=" + subject_alt_name};
    const QStringList out =
        request ? QStringList{"-out", name + ".csr"} : QStringList{"-x509", "-days", "2", "-out", name + ".pem"};
    return openssl(dir, key + subject + out);
}

std::optional<SelfSigned> read_named_pair(const QString& dir, const QString& name) {
    return read_pair(dir + "/" + name + ".pem", dir + "/" + name + "-key.pem");
}

// The certificate failures a caster's user meets, told in our words first
// and then in the TLS library's, and not retried.
TEST(NtripTls, CertificateFailuresAreToldInOurWordsThenTheLibrarys) {
    if (under_wine()) GTEST_SKIP() << "Wine's Schannel (on GnuTLS) fails the handshake: \"Decryption has failed\"";
    if (qEnvironmentVariableIsSet("NMEA_TEST_CERTIFICATES")) GTEST_SKIP() << "no openssl command to make them";
    ASSERT_TRUE(QSslSocket::supportsSsl()) << "Qt has no TLS backend";
    QTemporaryDir temporary;
    const QString dir = temporary.path();
    ASSERT_TRUE(new_key(dir, "self", "IP:127.0.0.1"));
    ASSERT_TRUE(new_key(dir, "other", "DNS:caster.example"));
    // Two signed by an authority: one for dates long past, as a caster that
    // forgot to renew serves it (openssl req cannot set the dates, openssl
    // ca can), and one the client trusts nothing for.
    ASSERT_TRUE(new_key(dir, "authority", "DNS:authority.example"));
    QFile ca_config(dir + "/ca.cnf");
    ASSERT_TRUE(ca_config.open(QIODevice::WriteOnly));
    ca_config.write(
        "[ca]\ndefault_ca = past\n[past]\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\n"
        "default_md = sha256\npolicy = any\ncopy_extensions = copy\n[any]\ncommonName = supplied\n");
    ca_config.close();
    QFile index(dir + "/index.txt"), serial(dir + "/serial");
    ASSERT_TRUE(index.open(QIODevice::WriteOnly) && serial.open(QIODevice::WriteOnly));
    serial.write("01\n");
    index.close();
    serial.close();
    ASSERT_TRUE(new_key(dir, "old", "IP:127.0.0.1", true));
    ASSERT_TRUE(openssl(dir, {"ca", "-batch", "-config", "ca.cnf", "-cert", "authority.pem", "-keyfile",
                              "authority-key.pem", "-in", "old.csr", "-out", "old.pem", "-notext", "-startdate",
                              "20200101000000Z", "-enddate", "20200102000000Z"}));
    ASSERT_TRUE(new_key(dir, "issued", "IP:127.0.0.1", true));
    ASSERT_TRUE(
        openssl(dir, {"x509", "-req", "-in", "issued.csr", "-CA", "authority.pem", "-CAkey", "authority-key.pem",
                      "-CAcreateserial", "-days", "2", "-copy_extensions", "copy", "-out", "issued.pem"}));

    const struct {
        const char* served;
        const char* trusted;  // the one certificate the client trusts, if any
        QSslError::SslError error;
        QString words;
    } cases[] = {
        {"self", "", QSslError::SelfSignedCertificate, "자체 서명 인증서"},
        {"other", "other", QSslError::HostNameMismatch, "인증서의 호스트 이름이 캐스터 주소와 다름"},
        {"old", "authority", QSslError::CertificateExpired, "인증서 유효 기간이 지남"},
        {"issued", "", QSslError::UnableToGetLocalIssuerCertificate, "알 수 없거나 신뢰할 수 없는 발급자의 인증서"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.served);
        const auto served = read_named_pair(dir, c.served);
        ASSERT_TRUE(served);
        caster::TestCaster server;
        server.mounts = {mount("MOUNT1")};
        ASSERT_TRUE(server.listen_tls(served->certificate, served->key));
        ntrip::Client client{[](const QByteArray&) {}, [] { return std::string(gga); }};
        if (*c.trusted) {
            const auto trusted = read_named_pair(dir, c.trusted);
            ASSERT_TRUE(trusted);
            client.tls_configuration.addCaCertificate(trusted->certificate);
        }
        const ntrip::Caster caster = tls_caster_at(server.port());
        client.start(caster, 10);
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == ntrip::Client::State::failed; }, 10000))
            << client.status().toStdString();
        // The library's reason as the library words the code.
        EXPECT_EQ(client.status().toStdString(),
                  ("오류: TLS 실패: " + c.words + " (" + QSslError(c.error).errorString() + ")").toStdString());
        EXPECT_EQ(server.data_connections, 0);
    }
}

// TLS ticked for a caster without it: the handshake fails however the caster
// takes it, it is said so, and it is not tried again.
TEST_F(Ntrip, TlsAgainstAPlainCasterIsARefusal) {
    QTcpServer hangs_up, stays_silent;
    int hung_up = 0, kept_silent = 0;
    QObject::connect(&hangs_up, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = hangs_up.nextPendingConnection()) {
            ++hung_up;
            socket->abort();
            socket->deleteLater();
        }
    });
    QObject::connect(&stays_silent, &QTcpServer::newConnection, [&] {
        while (stays_silent.nextPendingConnection()) ++kept_silent;  // kept open by the server until it goes
    });
    ASSERT_TRUE(hangs_up.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(stays_silent.listen(QHostAddress::LocalHost));
    client.stall_ms = 300;

    const std::string failed = "오류: TLS 핸드셰이크 실패 (캐스터가 TLS를 쓰지 않을 수 있음)";
    struct Case {
        const char* what;
        quint16 port;
        const int& connections;
        std::string status;  // its start
    } cases[] = {
        {"answers in plain text", server.port(), server.connections, failed},
        {"hangs up", hangs_up.serverPort(), hung_up, failed},
        {"waits for a request", stays_silent.serverPort(), kept_silent, failed + ": 1초 동안 응답 없음"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ntrip::Caster caster = to("MOUNT1");
        caster.port = c.port;
        caster.tls = true;
        client.start(caster, 10);
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == ntrip::Client::State::failed; }, 5000)) << status();
        EXPECT_EQ(status().rfind(c.status, 0), 0u) << status();
        QTest::qWait(200);  // several retry pauses
        EXPECT_EQ(c.connections, 1);
        EXPECT_EQ(client.state(), ntrip::Client::State::failed);
    }
    EXPECT_EQ(server.data_connections, 0);
}

TEST_F(Ntrip, SourcetableOfBothVersions) {
    for (const int version : {2, 1}) {
        SCOPED_TRACE(version);
        ntrip::SourcetableFetch fetch;
        std::optional<std::vector<ntrip::Stream>> streams;
        QString failure;
        fetch.start(
            to("", version), [&](std::vector<ntrip::Stream> list) { streams = std::move(list); },
            [&](const QString& reason) { failure = reason; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return streams || !failure.isEmpty(); }, 5000));
        ASSERT_TRUE(streams) << failure.toStdString();
        ASSERT_EQ(streams->size(), 2u);
        EXPECT_EQ((*streams)[0].mountpoint, "MOUNT1");
        EXPECT_EQ((*streams)[0].format, "RTCM 3.3");
        EXPECT_FALSE((*streams)[0].nmea);
        EXPECT_EQ((*streams)[1].mountpoint, "VRS1");
        EXPECT_TRUE((*streams)[1].nmea);
        EXPECT_DOUBLE_EQ((*streams)[1].latitude, 37.57);
        EXPECT_EQ(server.heads.back().rfind(version == 2 ? "GET / HTTP/1.1\r\n" : "GET / HTTP/1.0\r\n", 0), 0u);
    }
}

}  // namespace
