/*
 * Tells NMEA sentences from CSV by the first 64 KiB of the file, then hands the path, not those
 * bytes, to the reader that fits. Either reader's outcome is repacked into one result type, with
 * cancellation looked at first, then a missing table or log, then success.
 */
#include "log_file.hpp"

#include <array>
#include <fstream>

namespace analysis {

LogFileResult read_log_file(const std::filesystem::path& path, const Progress& progress) {
    // The head decides; a file that cannot be opened gets the CSV reader's
    // own error, as it always has.
    std::array<char, 64 * 1024> head{};
    std::size_t got = 0;
    if (std::ifstream in(path, std::ios::binary); in) {
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        // A file shorter than the buffer ends the read early; gcount still tells how many bytes of
        // its head are there.
        got = static_cast<std::size_t>(in.gcount());
    }
    if (raw::looks_like_nmea(std::string_view(head.data(), got))) {
        raw::RawReadResult read = raw::read_raw_log_file(path, progress);
        if (read.cancelled) return {.cancelled = true};
        if (!read.log) return {.error = *read.error};
        raw::RawLog& log = *read.log;
        return {.log = LogFile{.table = std::move(log.table),
                               .raw = true,
                               .problems = std::move(log.problems),
                               .dated = log.dated,
                               .lines = log.lines}};
    }
    ReadResult read = read_csv_file(path, {}, progress);
    if (read.cancelled) return {.cancelled = true};
    if (!read.table) return {.error = *read.error};
    return {.log = LogFile{.table = std::move(*read.table)}};
}

}  // namespace analysis
