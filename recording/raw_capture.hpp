#pragma once
// The bytes a receiver sent during a recording, unmodified: streamed to a
// file as they arrive, never held in memory. The file starts under a
// temporary name in the save folder and takes the CSV's name, with ".nmea",
// when the recording stops.

#include <QString>
#include <QTemporaryFile>
#include <optional>
#include <string_view>

namespace recording {

class RawCapture {
public:
    // Starts the file in `dir`; when that fails the capture only keeps why.
    explicit RawCapture(const QString& dir);

    // Writes a chunk as received. One thread at a time (the reader's).
    void append(std::string_view bytes);

    // Closes the file and names it after `csv_path` (".csv" replaced by
    // ".nmea"; "_2", "_3" ... when taken: nothing is ever replaced). Returns
    // why the capture is incomplete or missing, if it is.
    std::optional<QString> finish(const QString& csv_path);

private:
    QTemporaryFile file_;
    std::optional<QString> failure_;  // the first one: later writes are not tried
};

}  // namespace recording
