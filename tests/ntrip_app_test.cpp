// Corrections end to end through the main window: the NTRIP dialog, a caster
// on 127.0.0.1, and a pseudo-terminal playing the receiver that reads what
// the program writes to its port.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPalette>
#include <QPushButton>
#include <QSerialPort>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <mutex>
#include <string>

#include "fake_dialogs.hpp"
#include "nmea_reader_app.hpp"
#include "ntrip_dialog.hpp"
#include "test_caster.hpp"
#include "virtual_port.hpp"
#include "window_driver.hpp"

namespace {

constexpr const char* gga = "$GNGGA,092543.00,4846.4008633,N,00854.7249165,E,4,12,0.47,419.163,M,47.535,M,0.0,0000*6F";
constexpr const char* password = "Corr3ct-H0rse";

// Every message Qt or the program logs during the test.
std::mutex messages_mutex;
QStringList messages;
void keep_message(QtMsgType, const QMessageLogContext&, const QString& text) {
    const std::lock_guard lock(messages_mutex);
    messages << text;
}

// The window and a caster, no receiver: the dialog and the status line.
struct NtripWindow : ::testing::Test {
    FakeDialogs dialogs;
    QTemporaryDir save_dir;
    QMainWindow root;
    NMEAReaderApp app{&root, dialogs, save_dir.path()};
    WindowDriver driver{app};
    caster::TestCaster server;
    QtMessageHandler previous_handler = nullptr;

    void SetUp() override {
        server.user = "rover";
        server.password = password;
        server.mounts = {
            {"SEOUL0", "STR;SEOUL0;Seoul;RTCM 3.3;1005(10);2;GPS;TEST;KOR;37.57;126.98;0;0;t;none;B;N;9600;", false},
            {"MOUNT1", "STR;MOUNT1;Busan;RTCM 3.3;1005(10);2;GPS;TEST;KOR;35.18;129.08;0;0;t;none;B;N;9600;", false}};
        server.epoch_ms = 100;
        ASSERT_TRUE(server.listen());
        previous_handler = qInstallMessageHandler(keep_message);
    }
    void TearDown() override { qInstallMessageHandler(previous_handler); }
    QString status() const { return app.lbl_ntrip_status->text(); }
};

// And a receiver on a port of its own.
struct NtripApp : NtripWindow {
    VirtualPort port;
    std::string at_receiver;  // every byte the program wrote to the port

    void SetUp() override {
        REQUIRE_RECEIVING_PORT(port);
        NtripWindow::SetUp();
    }

    bool receiver_gets(const QByteArray& expected, int ms = 5000) {
        return QTest::qWaitFor(
            [&] {
                at_receiver += port.take_received();
                return at_receiver == expected.toStdString();
            },
            ms);
    }

    // The receiver's port connected, then the caster's MOUNT1 through the dialog.
    void connect_both(int gga_interval_s) {
        ASSERT_TRUE(driver.connect_to(port.name()));
        app.btn_ntrip->click();
        NtripDialog* dialog = app.ntrip_dialog;
        dialog->host->setText("127.0.0.1");
        dialog->port->setValue(server.port());
        dialog->mountpoint->setText("MOUNT1");
        dialog->user->setText("rover");
        dialog->password->setText(password);
        dialog->gga_interval->setValue(gga_interval_s);
        dialog->btn_connect->click();
        ASSERT_FALSE(dialog->isVisible()) << dialog->message->text().toStdString();
    }
};

TEST_F(NtripApp, PickedFromTheSourcetableCorrectionsReachTheReceiverAndItsGgaTheCaster) {
    ASSERT_TRUE(driver.connect_to(port.name()));
    // The receiver's GGA, five times a second; a raw capture is recorded too.
    QTimer receiver;
    QObject::connect(&receiver, &QTimer::timeout, [&] { port.offer(std::string(gga) + "\r\n"); });
    receiver.start(200);
    driver.start_recording("0", true);

    app.btn_ntrip->click();
    NtripDialog* dialog = app.ntrip_dialog;
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->btn_disconnect->isEnabled());
    EXPECT_EQ(dialog->port->value(), 2101);
    EXPECT_EQ(dialog->gga_interval->value(), 10);
    EXPECT_EQ(dialog->version->currentText(), "2.0");
    EXPECT_EQ(dialog->password->echoMode(), QLineEdit::Password);

    // Without a mountpoint there is nothing to connect to.
    dialog->host->setText("127.0.0.1");
    dialog->port->setValue(server.port());
    dialog->btn_connect->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->message->text().isEmpty());

    dialog->btn_sourcetable->click();
    // Under way, in the ordinary colour: it is no error.
    EXPECT_EQ(dialog->message->text(), "소스테이블을 받는 중…");
    EXPECT_EQ(dialog->message->palette().color(QPalette::WindowText), dialog->palette().color(QPalette::WindowText));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->streams->rowCount() == 2; }, 5000))
        << dialog->message->text().toStdString();
    EXPECT_EQ(dialog->message->text(), "");
    EXPECT_EQ(dialog->streams->item(1, 4)->text(), "35.18, 129.08");
    dialog->streams->selectRow(1);
    EXPECT_EQ(dialog->mountpoint->text(), "MOUNT1");
    dialog->user->setText("rover");
    dialog->password->setText(password);
    dialog->gga_interval->setValue(1);
    dialog->btn_connect->click();
    EXPECT_FALSE(dialog->isVisible());

    ASSERT_TRUE(QTest::qWaitFor([&] { return server.gga_lines.size() >= 3; }, 8000)) << status().toStdString();
    for (const std::string& line : server.gga_lines) EXPECT_EQ(line, gga);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().contains("1005 1077 1087 1097 1127 1230"); }, 5000))
        << status().toStdString();
    EXPECT_TRUE(status().startsWith("수신 중 · ")) << status().toStdString();

    // The bytes at the receiver are exactly those the caster sent.
    server.stall(true);
    ASSERT_TRUE(receiver_gets(server.sent)) << at_receiver.size() << " of " << server.sent.size();
    ASSERT_GT(server.sent.size(), 0);

    // Without the serial link the client goes on, and says nothing reaches the receiver.
    driver.stop_recording();
    receiver.stop();
    driver.press_connect();
    ASSERT_FALSE(driver.connected());
    server.stall(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().contains("수신기 연결 없음"); }, 5000)) << status().toStdString();

    app.btn_ntrip->click();
    EXPECT_TRUE(dialog->btn_disconnect->isEnabled());
    dialog->btn_disconnect->click();
    EXPECT_EQ(app.ntrip_client->state(), ntrip::Client::State::idle);
    EXPECT_EQ(status(), "");

    // The password is in no message, no text on the screen, no file written
    // and no byte sent to the receiver; nor is its Basic encoding.
    const QString secret = password;
    const QString encoded = QString::fromStdString(ntrip::base64(std::string("rover:") + password));
    {
        const std::lock_guard lock(messages_mutex);
        for (const QString& message : messages) {
            EXPECT_FALSE(message.contains(secret) || message.contains(encoded)) << message.toStdString();
        }
    }
    for (const QWidget* owner : {static_cast<QWidget*>(&root), static_cast<QWidget*>(dialog)}) {
        for (const QLabel* label : owner->findChildren<QLabel*>()) EXPECT_FALSE(label->text().contains(secret));
        for (const QLineEdit* field : owner->findChildren<QLineEdit*>()) {
            if (field != dialog->password) {
                EXPECT_FALSE(field->text().contains(secret));
            }
        }
    }
    int files = 0;
    for (QDirIterator it(save_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains(secret.toUtf8()) || bytes.contains(encoded.toUtf8()))
            << file.fileName().toStdString();
        ++files;
    }
    EXPECT_GE(files, 2);  // the CSV and the raw capture
    EXPECT_EQ(at_receiver.find(password), std::string::npos);
}

// A receiver's port its user may only read: the receiver is read (its GGA
// reaches the caster), nothing is written to it, and the status says why.
TEST_F(NtripApp, AReadOnlyPortIsReadAndTheStatusSaysCorrectionsCannotBeWritten) {
    // Root opens any pseudo-terminal for writing: the kernel's refusal is played here.
    app.open_port = [](QSerialPort& serial_port, QIODevice::OpenMode mode) {
        return !mode.testFlag(QIODevice::WriteOnly) && serial_port.open(mode);
    };
    connect_both(1);
    ASSERT_FALSE(app.ser->writable());
    QTimer receiver;
    QObject::connect(&receiver, &QTimer::timeout, [&] { port.offer(std::string(gga) + "\r\n"); });
    receiver.start(200);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !server.gga_lines.empty() && app.ntrip_client->monitor().bytes() > 0; }, 8000))
        << status().toStdString();
    EXPECT_EQ(server.gga_lines.front(), gga);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return status().contains("수신기 포트가 읽기 전용: 보정 정보를 수신기에 쓸 수 없음"); }, 5000))
        << status().toStdString();
    EXPECT_TRUE(status().startsWith("수신 중 · ")) << status().toStdString();
    EXPECT_EQ(port.take_received(), "");
}

// A receiver that cannot take the corrections as fast as they come: what
// it cannot take is dropped, counted, and said, and the rest reaches it.
TEST_F(NtripApp, CorrectionsTheReceiverCannotTakeAreDroppedAndSaidSo) {
    server.epoch_ms = 10;  // about 150 kB/s
    connect_both(0);
    // Nobody reads the receiver's side for now: the kernel's buffer fills, then the link's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().contains("수신기가 못 받은 "); }, 15000))
        << status().toStdString();
    EXPECT_TRUE(status().startsWith("수신 중 · ")) << status().toStdString();
    EXPECT_GT(app.ser->bytes_dropped(), 0u);
    // The caster stops; the receiver takes what waits for it.
    server.stall(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            at_receiver += port.take_received();
            return app.ntrip_client->monitor().bytes() == static_cast<std::uint64_t>(server.sent.size()) &&
                   at_receiver.size() + app.ser->bytes_dropped() == static_cast<std::uint64_t>(server.sent.size());
        },
        10000))
        << at_receiver.size() << " received + " << app.ser->bytes_dropped() << " dropped of " << server.sent.size();
    EXPECT_TRUE(server.sent.startsWith(QByteArray::fromStdString(at_receiver.substr(0, 1000))));
}

// The button stays where it is while the lines under it come and go.
TEST_F(NtripWindow, TheButtonStaysPutAsTheStatusGrows) {
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    const auto button_at = [&] { return app.btn_ntrip->mapTo(&root, QPoint(0, 0)); };
    // Layouts are redone on posted requests, a widget's before its parent's.
    const auto settled = [] {
        for (int depth = 0; depth < 10; ++depth) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    };
    settled();
    const QPoint at = button_at();
    const int one_line = app.lbl_ntrip_status->fontMetrics().height();
    const QString long_status =
        "오류: TLS 핸드셰이크 실패 (캐스터가 TLS를 쓰지 않을 수 있음): Error during SSL handshake: "
        "error:0A00010B:SSL routines::wrong version number · 16초 후 다시 연결 · 12.4 kB · RTCM 0.3초 전 · "
        "1005 1077 1087 1097 1127 1230 · CRC 오류 3";
    for (const QString& ntrip : {QString("연결 중"), long_status, QString(), long_status}) {
        for (const QString& link : {QString(), QString("수신 없음 12초")}) {
            app.lbl_ntrip_status->setText(ntrip);
            app.lbl_link_status->setText(link);
            settled();
            EXPECT_EQ(button_at(), at) << ntrip.toStdString() << " / " << link.toStdString();
        }
    }
    app.lbl_ntrip_status->setText(long_status);
    settled();
    EXPECT_GE(app.lbl_ntrip_status->height(), 3 * one_line) << "the long status has its lines";
}

// The keyboard alone, as people use the dialog: a "연결" that found the
// fields wanting leaves Enter connecting once they are filled in, and each
// message goes as soon as what caused it is mended.
TEST_F(NtripWindow, EnterConnectsWheneverTheFieldsAllowIt) {
    root.show();
    app.btn_ntrip->click();
    NtripDialog* dialog = app.ntrip_dialog;
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    const auto message = [&] { return dialog->message->text(); };

    // A mouse click: the focus goes to the button, and leaves it below.
    QTest::mouseClick(dialog->btn_connect, Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(message(), "캐스터 주소를 입력하세요.");
    EXPECT_EQ(dialog->message->palette().color(QPalette::WindowText), QColor(0xb0, 0x00, 0x00));
    dialog->port->setValue(server.port());
    const struct {
        QLineEdit* field;
        QString keys;
        QString message;  // after the keys
    } steps[] = {
        {dialog->host, "127.0.0.1", "마운트포인트를 입력하거나 소스테이블에서 고르세요."},
        {dialog->mountpoint, "MOUNT1", ""},
        {dialog->user, "rover", ""},
        {dialog->password, password, ""},
    };
    for (const auto& step : steps) {
        QTest::mouseClick(step.field, Qt::LeftButton);
        QTest::keyClicks(step.field, step.keys);
        EXPECT_EQ(message(), step.message) << step.keys.toStdString();
    }
    EXPECT_TRUE(dialog->btn_connect->isDefault());
    QTest::keyClick(dialog->password, Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.ntrip_client->state() == ntrip::Client::State::receiving; }, 5000))
        << status().toStdString();

    // Enter connects again from any field, each time with a new request.
    for (QWidget* field : std::initializer_list<QWidget*>{dialog->host, dialog->port, dialog->tls, dialog->mountpoint,
                                                          dialog->user, dialog->version, dialog->gga_interval}) {
        SCOPED_TRACE(field->metaObject()->className());
        const std::size_t heads = server.heads.size();
        app.btn_ntrip->click();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.heads.size() == heads + 1; }, 5000)) << status().toStdString();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.ntrip_client->state() == ntrip::Client::State::receiving; }, 5000))
        << status().toStdString();
}

}  // namespace
