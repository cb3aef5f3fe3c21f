#pragma once
// The bytes a receiver sent during a recording, unmodified: streamed to a
// file as they arrive, never held in memory. The file starts under a
// temporary name in the save folder and takes the CSV's name, with ".nmea",
// when the recording stops; after a crash, when its recording is recovered.

#include <QString>
#include <QTemporaryFile>
#include <memory>
#include <optional>
#include <string_view>

namespace recording {

// A capture given its final name: the path it has now, or why it could not
// be named (then it keeps its partial name). Neither when it was empty.
struct KeptCapture {
    QString path;
    std::optional<QString> failure;
};

// Names the finished capture at `part` after `csv_path` (".csv" replaced by
// ".nmea"; "_2", "_3" ... when taken: nothing is ever replaced). One with no
// bytes is deleted instead.
KeptCapture keep_capture(const QString& part, const QString& csv_path);

class RawCapture {
public:
    // Starts the file in `dir`; when that fails the capture only keeps why.
    explicit RawCapture(const QString& dir);

    // The partial file's path; empty when it could not be made.
    QString path() const;

    // Writes a chunk as received. One thread at a time (the reader's).
    void append(std::string_view bytes);

    // Syncs and closes the file and keeps it as keep_capture does; a failed
    // write earlier makes the capture incomplete, and says so.
    KeptCapture finish(const QString& csv_path);

private:
    std::unique_ptr<QTemporaryFile> file_;
    std::optional<QString> failure_;  // the first one: later writes are not tried
};

}  // namespace recording
