#include "receiver_pipeline.hpp"

#include "decoder.hpp"
#include "sky_monitor.hpp"

ReceiverPipeline::ReceiverPipeline(QWidget* window, Dialogs& dialogs, const QString& journal_dir,
                                   std::function<QString()> save_dir, std::function<void(const QString&)> folder_chosen)
    : recording(window, dialogs, journal_dir, std::move(save_dir), std::move(folder_chosen)),
      sky(new sky_window::SkyMonitor(window, this)) {}

ReceiverPipeline::~ReceiverPipeline() {
    // The source's thread uses the fix record and the recording: it stops
    // before they go.
    detach();
}

ReceiverPipeline::Feed ReceiverPipeline::next_feed() {
    const quint64 generation = ++generation_;
    return {[this, generation](std::string_view line) { handle_line(line, generation); },
            [this](std::string_view bytes) { recording.capture(bytes); }};
}

void ReceiverPipeline::attach(std::unique_ptr<source::LineSource> source, Record record) {
    // One still attached goes first; what it queued is of an earlier turn.
    release();
    source_ = std::move(source);
    // No thread reads the record yet: a port's reader hands on nothing
    // before its link is shown, a file's waits for start().
    if (record == Record::fresh) {
        own_record_.emplace(current_data, prev_pos);
        current_data = {};
        prev_pos.reset();
    }
    source_->set_signal_strength([this] { return sky->mean_cn0_used(); });
    sky->start();
}

void ReceiverPipeline::detach() {
    if (!source_) return;
    release();
    ++generation_;  // dashboard texts still queued from it are dropped
}

void ReceiverPipeline::release() {
    if (!source_) return;
    source_->stop();  // no line comes after this
    source_.reset();
    if (own_record_) {
        std::tie(current_data, prev_pos) = *own_record_;
        own_record_.reset();
    }
}

void ReceiverPipeline::write_corrections(const QByteArray& bytes) {
    if (source_) source_->write(bytes);
}

std::optional<dashboard::Texts> ReceiverPipeline::take_dashboard() {
    auto texts = mailbox_.take(generation_);
    if (!source_) return std::nullopt;
    return texts;
}

void ReceiverPipeline::handle_line(std::string_view line, quint64 generation) {
    nmea::parse_nmea(line, current_data, prev_pos);
    update_dashboard_ui(generation);
    check_recording();
    sky->observe(line);
}

void ReceiverPipeline::update_dashboard_ui(quint64 generation) {
    if (mailbox_.post(dashboard::format(current_data), generation)) emit dashboard_changed();
}

void ReceiverPipeline::check_recording() {
    recording.check_recording(current_data);
}
