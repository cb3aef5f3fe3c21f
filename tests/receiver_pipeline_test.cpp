// One receiver's pipeline on its own, with a source the test drives: what
// each receiver's lines do stays in its own pipeline, a file's fresh record
// leaves the receiver's own as it was, and a source's texts still on their
// way after it is let go never reach the window.
#include "receiver_pipeline.hpp"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string_view>

#include "fake_dialogs.hpp"

namespace {

// A source whose lines come when the test says, on the test's thread.
class DrivenSource final : public source::LineSource {
public:
    DrivenSource(source::LineHandler on_line, source::BytesHandler on_bytes)
        : LineSource(std::move(on_line), std::move(on_bytes)) {}
    void stop() override { stopped = true; }
    void send(std::string_view line) {
        take_bytes(line);
        take_line(line, 0);
    }
    bool stopped = false;
};

struct Receiver {
    explicit Receiver(FakeDialogs& dialogs, const QString& dir)
        : pipeline(
              nullptr, dialogs, dir, [dir] { return dir; }, [](const QString&) {}) {}

    // A source opened with the pipeline's next feed and attached.
    DrivenSource* attach(ReceiverPipeline::Record record = ReceiverPipeline::Record::own) {
        const ReceiverPipeline::Feed feed = pipeline.next_feed();
        auto source = std::make_unique<DrivenSource>(feed.on_line, feed.on_bytes);
        DrivenSource* driven = source.get();
        pipeline.attach(std::move(source), record);
        return driven;
    }

    ReceiverPipeline pipeline;
};

// Turin, RTK float, and near Stuttgart, RTK fixed.
constexpr std::string_view turin = "$GNGGA,231408.00,4503.94632,N,00739.54368,E,5,12,0.82,257.4,M,47.2,M,1.0,0041*65";
constexpr std::string_view stuttgart =
    "$GNGGA,092542.00,4846.4008666,N,00854.7249096,E,4,12,0.47,419.16,M,48.04,M,1.0,0000*69";

TEST(ReceiverPipeline, EachReceiverKeepsItsOwnRecordAndTexts) {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    Receiver a(dialogs, dir.path()), b(dialogs, dir.path());
    a.attach()->send(turin);
    b.attach()->send(stuttgart);
    EXPECT_EQ(a.pipeline.current_data.rtk, "5");
    EXPECT_NEAR(a.pipeline.current_data.lat, 45.0657720, 1e-6);
    EXPECT_EQ(b.pipeline.current_data.rtk, "4");
    EXPECT_NEAR(b.pipeline.current_data.lat, 48.7733478, 1e-6);
    const auto a_texts = a.pipeline.take_dashboard();
    const auto b_texts = b.pipeline.take_dashboard();
    ASSERT_TRUE(a_texts && b_texts);
    EXPECT_EQ((*a_texts)[1], "RTK Float");
    EXPECT_EQ((*b_texts)[1], "RTK Fixed");
}

TEST(ReceiverPipeline, AFreshRecordLeavesTheReceiversOwnAsItWas) {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    Receiver r(dialogs, dir.path());
    r.attach()->send(turin);
    r.pipeline.detach();
    const nmea::FixRecord own = r.pipeline.current_data;

    DrivenSource* file = r.attach(ReceiverPipeline::Record::fresh);
    EXPECT_EQ(r.pipeline.current_data, nmea::FixRecord{}) << "a file starts from a clean record";
    EXPECT_FALSE(r.pipeline.prev_pos);
    file->send(stuttgart);
    EXPECT_EQ(r.pipeline.current_data.rtk, "4");
    r.pipeline.detach();
    EXPECT_EQ(r.pipeline.current_data, own) << "the receiver's own record is back";
    EXPECT_TRUE(r.pipeline.prev_pos);

    // A source attached over a file lets it go and gives the record back too.
    r.attach(ReceiverPipeline::Record::fresh)->send(stuttgart);
    DrivenSource* port = r.attach();
    EXPECT_EQ(r.pipeline.current_data, own);
    port->send(stuttgart);
    EXPECT_TRUE(r.pipeline.take_dashboard()) << "the new source's texts are its own turn's";
}

TEST(ReceiverPipeline, TextsOfASourceLetGoNeverReachTheWindow) {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    Receiver r(dialogs, dir.path());
    DrivenSource* first = r.attach();
    first->send(turin);
    r.pipeline.detach();
    EXPECT_FALSE(r.pipeline.take_dashboard()) << "no source: nothing to show";
    r.attach();
    EXPECT_FALSE(r.pipeline.take_dashboard()) << "the texts waiting were the last source's";
}

}  // namespace
