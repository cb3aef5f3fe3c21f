#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRawFont>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QToolTip>
#include <memory>

#include "dashboard.hpp"
#include "elided_label.hpp"
#include "fake_dialogs.hpp"
#include "nmea_reader_app.hpp"
#include "titled_group.hpp"

namespace {

struct Window : ::testing::Test {
    QTemporaryDir base;
    FakeDialogs dialogs;
    std::unique_ptr<QMainWindow> root = std::make_unique<QMainWindow>();
    std::unique_ptr<NMEAReaderApp> app;

    void open() { app = std::make_unique<NMEAReaderApp>(root.get(), dialogs, base.path()); }
    void TearDown() override {
        app.reset();
        root.reset();
    }
};

TEST_F(Window, TitleSizePanelsAndTexts) {
    open();
    EXPECT_EQ(root->windowTitle(), "ZELTRA NMEA Reader v1.0");
    EXPECT_EQ(root->size(), QSize(1000, 620));

    QStringList groups;
    for (const auto* g : root->findChildren<QGroupBox*>()) groups << g->title();
    EXPECT_EQ(groups, (QStringList{"통신 연결", "실시간 정밀 데이터", "기록 설정", "데이터 분석"}));

    QStringList labels;
    for (const auto* l : root->findChildren<QLabel*>()) labels << l->text();
    for (const char* text : {"포트:", "속도:", "저장 경로:", "기록 간격(초):", "Time (KST)", "RTK Status", "Latitude",
                             "Longitude", "Altitude", "Speed", "Horiz Error (Avg)", "Vert Error (Alt)", "deg", "km/h",
                             "m", "개발자 : www.example.com"}) {
        EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
    }

    EXPECT_EQ(app->btn_refresh->text(), "R");
    EXPECT_EQ(app->btn_connect->text(), "연결");
    EXPECT_EQ(app->btn_start->text(), "기록 시작");
    EXPECT_EQ(app->btn_stop->text(), "기록 중지");
    EXPECT_EQ(app->btn_analysis->text(), "저장된 파일 열기 및 그래프 분석");
    EXPECT_TRUE(app->btn_connect->isEnabled());
    EXPECT_FALSE(app->btn_start->isEnabled());
    EXPECT_FALSE(app->btn_stop->isEnabled());
}

// The fonts of users' desktops: DejaVu Sans (Debian's and Ubuntu's default,
// wider than most) and Liberation Sans, at the usual sizes and a size larger.
// The shown window keeps its size; nothing is pushed outside it.
TEST(WindowFonts, TheShownWindowKeepsItsSizeWithTheUsualDefaultFonts) {
#ifdef _WIN32
    GTEST_SKIP() << "the default fonts of Linux desktops, installed on Linux";
#endif
    const QFont usual = QApplication::font();
    for (const char* family : {"DejaVu Sans", "Liberation Sans"}) {
        for (const int points : {9, 10, 11}) {
            QFont font(family, points);
            ASSERT_EQ(QFontInfo(font).family(), family) << family << " is not installed";
            QApplication::setFont(font);
            QTemporaryDir base;
            FakeDialogs dialogs;
            QMainWindow root;
            NMEAReaderApp app(&root, dialogs, base.path());
            root.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
            QTest::qWait(20);  // layouts settle on the event loop
            EXPECT_EQ(root.size(), QSize(1000, 620)) << family << " " << points << " pt";
            EXPECT_LE(root.minimumSizeHint().width(), 1000) << family << " " << points << " pt";
            for (const QWidget* w : root.findChildren<QWidget*>()) {
                if (!w->isVisible() || w->isWindow()) continue;
                const QRect in_root(w->mapTo(&root, QPoint(0, 0)), w->size());
                EXPECT_TRUE(root.rect().contains(in_root))
                    << family << " " << points << " pt: " << w->metaObject()->className() << " at " << in_root.x()
                    << "," << in_root.y() << " " << in_root.width() << "x" << in_root.height();
                // Whole, not squeezed: only the values and the health line elide.
                if (w->minimumWidth() == w->maximumWidth()) continue;             // a width of its own, in characters
                if (qobject_cast<const QComboBox*>(w->parentWidget())) continue;  // the box's own parts
                const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
                EXPECT_TRUE(w->width() >= least.width() && w->height() >= least.height())
                    << family << " " << points << " pt: " << w->metaObject()->className() << " " << w->width() << "x"
                    << w->height() << " squeezed";
            }
        }
    }
    QApplication::setFont(usual);
}

// Hangul under a Latin interface font is drawn by a fallback font that
// reaches higher; a group box laid out by the Latin font's metrics cuts the
// tops off its Korean title. Each title is laid out by the tallest font that
// draws it, and the boxes' contents keep the interface font.
TEST_F(Window, GroupTitlesAreLaidOutByTheFontsThatDrawThem) {
    const QFont usual = QApplication::font();
    std::vector<QFont> defaults{usual};
#ifndef _WIN32
    defaults.emplace_back("DejaVu Sans", 10);
#endif
    for (const QFont& font : defaults) {
        QApplication::setFont(font);
        open();
        const auto boxes = root->findChildren<TitledGroupBox*>();
        ASSERT_EQ(boxes.size(), 4);
        for (const TitledGroupBox* box : boxes) {
            QStyleOptionGroupBox option;
            box->initStyleOption(&option);
            QTextLayout title(box->title(), box->font());
            title.beginLayout();
            title.createLine();
            title.endLayout();
            for (const QGlyphRun& run : title.glyphRuns()) {
                EXPECT_LE(run.rawFont().ascent(), option.fontMetrics.ascent() + 0.01)
                    << font.family().toStdString() << ": " << box->title().toStdString() << " drawn by "
                    << run.rawFont().familyName().toStdString();
            }
        }
        // Inside a box as outside: the interface font, not the titles'.
        EXPECT_EQ(QFontInfo(app->interval_var->font()).family(), QFontInfo(app->btn_start->font()).family());
        app.reset();
        root = std::make_unique<QMainWindow>();
    }
    QApplication::setFont(usual);
}

TEST_F(Window, Defaults) {
    open();
    EXPECT_TRUE(app->port_combo->isEditable());
    EXPECT_TRUE(app->baud_combo->isEditable());
    // The two fixed rates first, the second chosen; "자동" after them.
    EXPECT_EQ(app->baud_combo->count(), 3);
    EXPECT_EQ(app->baud_combo->itemText(0), "9600");
    EXPECT_EQ(app->baud_combo->itemText(1), "115200");
    EXPECT_EQ(app->baud_combo->itemText(2), "자동");
    EXPECT_EQ(app->baud_combo->currentText(), "115200");
    EXPECT_EQ(app->interval_var->text(), "1");

    QStringList choices;
    for (const auto* box : app->chk_vars) {
        choices << box->text();
        EXPECT_TRUE(box->isChecked());
        EXPECT_TRUE(box->isEnabled());
    }
    EXPECT_EQ(choices, (QStringList{"Time", "Altitude", "Coordinates", "Speed", "Error_Lat(m)", "Error_Lon(m)",
                                    "Error_Alt(m)", "RTK"}));

    EXPECT_EQ(app->save_dir, base.path());
    EXPECT_EQ(app->lbl_save_path->text(), QDir::toNativeSeparators(base.path()));
    EXPECT_TRUE(app->lbl_save_path->isReadOnly());

    ASSERT_EQ(app->dash_labels.size(), 8u);
    for (const auto& [key, label] : app->dash_labels) {
        EXPECT_EQ(label->text(), "-") << key;
        EXPECT_EQ(label->font().family(), "Arial");
        EXPECT_EQ(label->font().pointSize(), 18);
        EXPECT_TRUE(label->font().bold());
    }
}

TEST_F(Window, BaseDirDefaultsToTheExecutableFolder) {
    NMEAReaderApp app_here(root.get(), dialogs);
    EXPECT_EQ(app_here.base_dir, QCoreApplication::applicationDirPath());
    EXPECT_EQ(app_here.save_dir, app_here.base_dir);

    // Installed where the user cannot write (or gone): recordings go to the
    // user's documents, the logo is still looked for beside the program.
    QTemporaryDir dir;
    const QString gone = dir.filePath("not-there");
    NMEAReaderApp installed(root.get(), dialogs, gone);
    EXPECT_EQ(installed.base_dir, gone);
    EXPECT_EQ(installed.save_dir, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
#ifdef __linux__
    // A folder whose permission bits allow writing where no file can be
    // made (as Program Files is to Qt on Windows): the documents again.
    NMEAReaderApp in_proc(root.get(), dialogs, "/proc");
    EXPECT_EQ(in_proc.save_dir, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
#endif
}

TEST_F(Window, KoreanTextsHaveGlyphs) {
    open();
    QTextLayout layout("통신 연결 실시간 정밀 데이터 기록 시작 저장된 파일 열기 및 그래프 분석", root->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (const quint32 index : run.glyphIndexes()) {
            EXPECT_NE(index, 0u) << "a Hangul glyph is missing: install a CJK font";
            ++glyphs;
        }
    }
    EXPECT_GT(glyphs, 20);
}

TEST_F(Window, LogoIsShownWhenPresentAndSilentlyMissingOtherwise) {
    open();
    EXPECT_EQ(app->lbl_logo, nullptr);  // no file
    app.reset();

    QFile broken(QDir(base.path()).filePath("zeltra.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a PNG");
    broken.close();
    open();
    EXPECT_EQ(app->lbl_logo, nullptr);
    app.reset();

    ASSERT_TRUE(QFile::remove(broken.fileName()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(NMEA_APP_LOGO), broken.fileName()));
    open();
    ASSERT_NE(app->lbl_logo, nullptr);
    EXPECT_FALSE(app->lbl_logo->pixmap().isNull());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Window, ChooseDirectory) {
    open();
    dialogs.directories = {QString(), "/srv/gnss/logs"};
    app->choose_directory();  // cancelled
    EXPECT_EQ(app->save_dir, base.path());
    EXPECT_EQ(app->lbl_save_path->text(), QDir::toNativeSeparators(base.path()));

    app->choose_directory();
    EXPECT_EQ(app->save_dir, "/srv/gnss/logs");
    EXPECT_EQ(app->lbl_save_path->text(), QDir::toNativeSeparators("/srv/gnss/logs"));
    EXPECT_TRUE(app->lbl_save_path->isReadOnly());
    ASSERT_EQ(dialogs.of_kind("directory").size(), 2u);
    EXPECT_EQ(dialogs.of_kind("directory")[1].text, base.path());  // starts in the save folder
}

TEST_F(Window, ClosingAsksOnlyWhileRecording) {
    open();
    QSignalSpy closed(app.get(), &NMEAReaderApp::closed);
    root->show();

    app->recording_session.recorder.start(1);
    dialogs.answers = {false};
    EXPECT_FALSE(root->close());  // Cancel: the window stays, the recording goes on
    EXPECT_TRUE(root->isVisible());
    EXPECT_TRUE(app->recording_session.recorder.is_recording());
    EXPECT_EQ(closed.count(), 0);
    ASSERT_EQ(dialogs.of_kind("question").size(), 1u);
    EXPECT_EQ(dialogs.shown.back().title, "종료");
    EXPECT_EQ(dialogs.shown.back().text, "기록 중입니다. 저장하지 않고 종료하시겠습니까?");

    dialogs.answers = {true};
    EXPECT_TRUE(root->close());
    EXPECT_FALSE(app->recording_session.recorder.is_recording());  // confirmed: the rows are discarded, no save
    EXPECT_EQ(closed.count(), 1);

    // Not recording: no question.
    root->show();
    const auto questions = dialogs.of_kind("question").size();
    EXPECT_TRUE(root->close());
    EXPECT_EQ(dialogs.of_kind("question").size(), questions);
    EXPECT_EQ(closed.count(), 2);
}

TEST_F(Window, AnAbsurdValueNeverWidensItsCellOrTheWindow) {
    open();
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    const auto cell_widths = [&] {
        std::vector<int> widths;
        for (const auto& cell : dashboard::cells)
            widths.push_back(app->dash_labels.at(cell.key)->parentWidget()->width());
        return widths;
    };
    const std::vector<int> before = cell_widths();
    const QSize window_before = root->size();

    // A corrupted sentence's altitude of 1e300 is formatted in full, as it must be.
    const QString absurd = QString::fromStdString(dashboard::fixed(1e300, 2));
    ASSERT_EQ(absurd.size(), 304);
    for (const auto& [key, label] : app->dash_labels) label->setText(absurd);
    QTest::qWait(50);  // layouts settle on the event loop

    EXPECT_EQ(root->size(), window_before);
    EXPECT_EQ(cell_widths(), before);
    EXPECT_LE(root->minimumSizeHint().width(), window_before.width());
    for (const auto& [key, label] : app->dash_labels) {
        const auto* elided = qobject_cast<ElidedLabel*>(label);
        ASSERT_NE(elided, nullptr) << key;
        EXPECT_EQ(label->text(), absurd);  // the text itself stays whole
        EXPECT_LE(label->width(), label->parentWidget()->width());
        EXPECT_TRUE(elided->shown_text().endsWith(QChar(0x2026))) << key;  // cut with an ellipsis
        EXPECT_LT(elided->shown_text().size(), 40);
        EXPECT_TRUE(label->geometry().right() < root->width());

        // The whole text is the tool tip of a cut value.
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(label, &help);
        EXPECT_EQ(QToolTip::text(), absurd) << key;
        QToolTip::hideText();
        ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000));
    }

    // An ordinary value is shown whole, with no tool tip.
    QLabel* lat = app->dash_labels.at("lat");
    lat->setText("-37.5000000");
    EXPECT_EQ(qobject_cast<ElidedLabel*>(lat)->shown_text(), "-37.5000000");
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), lat->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(lat, &help);
    EXPECT_FALSE(QToolTip::isVisible());
}

}  // namespace
