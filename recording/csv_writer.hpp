#pragma once
// The CSV log file on disk: the text of csv_text.hpp, saved under a name of
// its own that never replaces an earlier log.

#include <QString>
#include <optional>

#include "csv_text.hpp"
#include "record.hpp"

namespace recording {

// The log's name ("20261215_130507.csv") by the local time `now` (seconds since the epoch).
QString csv_file_name(double now);

// Where a save went: the path written, or why nothing was.
struct SavedCsv {
    QString path;
    std::optional<QString> failure;
};

// Writes the rows to a new file in `dir` named csv_file_name(now), or, when
// a file of that name exists, "..._2.csv", "..._3.csv" and so on: an earlier
// recording is never replaced. The rows go to a temporary file in the folder
// first, which takes its name only once everything is written and on the
// disk, and only if that name is still free (an atomic no-replace rename):
// a failed save (folder gone, disk full) leaves no half-written file.
SavedCsv write_csv(const RecordList& rows, const QString& dir, double now);

}  // namespace recording
