#include "csv_writer.hpp"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <array>
#include <cerrno>
#include <cstring>

#include "disk.hpp"

namespace recording {
namespace {

// Saves within one second number their files "_2", "_3" ...; a folder that
// somehow holds this many of one second's names is reported, not searched on.
constexpr int max_same_second_files = 10000;

}  // namespace

QString csv_file_name(double now) {
    std::array<char, 64> name{};
    const std::size_t length =
        log_format::format_local_time(now, log_format::file_name_pattern, name.data(), name.size());
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(length));
}

SavedCsv write_csv(const RecordList& rows, const QString& dir, double now) {
    const QString first_name = csv_file_name(now);
    const QDir folder(dir);
    QTemporaryFile file(folder.filePath(first_name + ".XXXXXX.part"));
    if (!file.open()) return {{}, file.errorString()};
    // Asking the name gives the file one now (Linux may create it unnamed),
    // so that a rename that finds its target taken can be tried again.
    static_cast<void>(file.fileName());

    // Written in blocks: a million rows never sit in memory twice.
    constexpr std::size_t block = 1 << 20;
    std::string out(log_format::bom);
    out.reserve(block + 4096);
    const ColumnMask header = header_columns(rows);
    append_header(out, header);
    const auto flush = [&] {
        const bool ok = file.write(out.data(), static_cast<qint64>(out.size())) == static_cast<qint64>(out.size());
        out.clear();
        return ok;
    };
    for (const Row& row : rows) {
        append_line(out, row, header);
        if (out.size() >= block && !flush()) return {{}, file.errorString()};
    }
    if (!flush() || !file.flush()) return {{}, file.errorString()};
    // A temporary file is private to its owner; a saved log is not (0644, as
    // a new file gets under the usual umask).
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                        QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (!sync_to_disk(file)) return {{}, QString::fromLocal8Bit(std::strerror(errno))};

    // QFile::rename never replaces an existing file; a name taken in the
    // meantime by anyone simply moves us on to the next number.
    const QString stem = first_name.chopped(4);  // without ".csv"
    for (int n = 1; n <= max_same_second_files; ++n) {
        const QString path = folder.filePath(n == 1 ? first_name : stem + "_" + QString::number(n) + ".csv");
        if (file.rename(path)) {
            file.setAutoRemove(false);
            return {path, std::nullopt};
        }
        if (!QFileInfo::exists(path)) return {{}, file.errorString()};
    }
    return {{}, QString("%1 files named %2 already exist").arg(max_same_second_files).arg(first_name)};
}

}  // namespace recording
