/*
 * Keeps a recording's rows on disk while it runs, so that a program that dies leaves something to
 * recover. Journal::create makes a locked file with a checksummed header; append queues rows under
 * a mutex, and a writer thread encodes, writes and syncs them in batches. read_journal turns such
 * a file back into rows, up to the first damaged one. For recovery, find_journals lists the
 * candidates and AbandonedJournal::claim takes the lock that a running recorder would still hold.
 */
#include "journal.hpp"

#include <QByteArrayView>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <bit>
#include <chrono>
#include <cstring>

#include "disk.hpp"

namespace recording {
namespace {

// The eighth byte tells the two layouts apart: the \x01 kind has no capture text in its header.
// create writes the \x02 kind and read_journal accepts both.
constexpr std::string_view magic = "NMEAREC\x02";
constexpr std::string_view magic_without_capture = "NMEAREC\x01";
// Shared by create and find_journals: a journal under another name is not listed.
constexpr char file_prefix[] = "unsaved-recording-";
constexpr char file_suffix[] = ".journal";

// A payload holds all seven reals of a row, whether the row holds them or not.
constexpr std::size_t fixed_payload = 2 + std::tuple_size_v<decltype(Row::time)> + 8 * real_values.size() + 2;

// Low byte first on every machine: 0x1234 becomes 34 12, the order in which Reader::u16 puts it
// together.
void put_u16(QByteArray& out, std::uint16_t value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>(value >> 8));
}

// The bit pattern goes out, not decimal text, so a value comes back without rounding.
void put_f64(QByteArray& out, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int shift = 0; shift < 64; shift += 8) out.append(static_cast<char>((bits >> shift) & 0xFF));
}

// The sum is computed before its own two bytes are appended, so it covers `from` up to the present
// end.
void put_checked(QByteArray& out, qsizetype from) {
    put_u16(out, qChecksum(QByteArrayView(out).sliced(from)));
}

// One record is length, payload, CRC-16. The length counts the payload alone, and the sum covers
// the payload alone.
void encode(QByteArray& out, const Row& row) {
    const qsizetype length_at = out.size();
    put_u16(out, 0);  // the payload's length, filled in below
    const qsizetype payload_at = out.size();
    put_u16(out, row.columns);
    out.append(row.time.data(), static_cast<qsizetype>(row.time.size()));
    for (const auto member : real_values) put_f64(out, row.*member);
    // Cutting the text keeps the whole payload within 0xFFFF, the most its 16-bit length can say.
    const std::size_t rtk = std::min<std::size_t>(row.rtk_status.size(), 0xFFFF - fixed_payload);
    put_u16(out, static_cast<std::uint16_t>(rtk));
    out.append(row.rtk_status.data(), static_cast<qsizetype>(rtk));
    const auto length = static_cast<std::uint16_t>(out.size() - payload_at);
    out[length_at] = static_cast<char>(length & 0xFF);
    out[length_at + 1] = static_cast<char>(length >> 8);
    put_checked(out, payload_at);
}

// Reads the journal's bytes front to back; every read fails once past the end.
class Reader {
public:
    explicit Reader(QByteArrayView bytes) : bytes_(bytes) {}

    bool has(qsizetype n) const { return at_ + n <= bytes_.size(); }
    qsizetype at() const { return at_; }
    // Unchecked: the caller makes sure of has(n) first. The view points into the reader's bytes
    // and must not outlive them.
    QByteArrayView take(qsizetype n) {
        const QByteArrayView part = bytes_.sliced(at_, n);
        at_ += n;
        return part;
    }
    std::optional<std::uint16_t> u16() {
        if (!has(2)) return std::nullopt;
        const auto b = take(2);
        return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[0]) | (static_cast<std::uint8_t>(b[1]) << 8));
    }
    double f64() {
        const auto b = take(8);
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<std::uint8_t>(b[i]);
        return std::bit_cast<double>(bits);
    }
    // The CRC-16 after the bytes from `from` on matches them.
    bool checked(qsizetype from) {
        // Noted before u16() moves at_ past the sum, which must not count itself. A missing sum
        // gives false.
        const qsizetype end = at_;
        const auto sum = u16();
        return sum && *sum == qChecksum(bytes_.sliced(from, end - from));
    }

private:
    QByteArrayView bytes_;
    qsizetype at_ = 0;
};

std::optional<Row> decode(QByteArrayView payload) {
    // This one test covers the unchecked reads below, up to and including the text's length.
    if (payload.size() < static_cast<qsizetype>(fixed_payload)) return std::nullopt;
    Reader in(payload);
    Row row;
    row.columns = *in.u16();
    const auto time = in.take(static_cast<qsizetype>(row.time.size()));
    std::memcpy(row.time.data(), time.data(), row.time.size());
    for (const auto member : real_values) row.*member = in.f64();
    const std::uint16_t rtk = *in.u16();
    // The text must fill the rest exactly: with 5 bytes left, a length of 4 or 6 is refused.
    if (!in.has(rtk) || in.at() + rtk != payload.size()) return std::nullopt;
    const auto text = in.take(rtk);
    row.rtk_status.assign(text.data(), static_cast<std::size_t>(text.size()));
    return row;
}

}  // namespace

// Deletes a journal this program holds, then closes it: while it is
// locked, no other instance can claim it, read it and offer it again.
void remove_held(QFile& file) {
    const QString path = file.fileName();
#ifdef _WIN32
    file.close();  // Windows deletes no file that is open
    QFile::remove(path);
#else
    QFile::remove(path);
    file.close();
#endif
}

// The length counts UTF-8 bytes, not characters: "é" is stored as 02 00 C3 A9.
void put_text(QByteArray& out, const QString& text) {
    const QByteArray bytes = text.toUtf8().left(0xFFFF);
    put_u16(out, static_cast<std::uint16_t>(bytes.size()));
    out.append(bytes);
}

std::unique_ptr<Journal> Journal::create(const QString& folder, const QString& save_dir, double start,
                                         const QString& raw_capture, QString* error) {
    if (!QDir().mkpath(folder)) {
        *error = "cannot create " + folder;
        return nullptr;
    }
    const QString stamp =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(start * 1000)).toString("yyyyMMdd_HHmmss_zzz");
    auto file = std::make_unique<QFile>();
    // A name of this recording's own, never one that is there already.
    for (int n = 1;; ++n) {
        file->setFileName(
            QDir(folder).filePath(file_prefix + stamp + (n > 1 ? "-" + QString::number(n) : "") + file_suffix));
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (try_lock(*file)) break;
            // Another instance looking for abandoned journals took it in the
            // instant before ours: it finds it empty and deletes it.
            file->close();
            continue;
        }
        // An open that failed although the file exists means a taken name, so the next number is
        // tried. With no file there, another number would not help.
        if (!file->exists() || n == 1000) {
            *error = file->errorString();
            return nullptr;
        }
    }
    QByteArray header(magic.data(), static_cast<qsizetype>(magic.size()));
    put_text(header, save_dir);
    put_f64(header, start);
    put_text(header, raw_capture);
    put_checked(header, static_cast<qsizetype>(magic.size()));
    // The header reaches the device before any row is accepted; if that fails, the file is deleted
    // again.
    if (file->write(header) != header.size() || !file->flush() || !sync_to_disk(*file)) {
        *error = file->errorString();
        file->remove();
        return nullptr;
    }
    // Read before the move below: arguments may be evaluated in any order, and a moved-from
    // pointer is null.
    const QString path = file->fileName();
    return std::unique_ptr<Journal>(new Journal(std::move(file), path));
}

Journal::Journal(std::unique_ptr<QFile> file, QString path) : file_(std::move(file)), path_(std::move(path)) {
    // Started in the body, when all members are constructed, because the thread uses them at once.
    writer_ = std::thread([this] { write_rows(); });
}

// Joins the writer, since destroying a joinable thread ends the program. The file stays on disk;
// deleting it takes remove().
Journal::~Journal() {
    close();
}

void Journal::append(const Row& row) {
    // No wake-up call: the writer looks every write_every_s on its own, so
    // the reader thread pays for a lock and a copy, never for a system call.
    const std::lock_guard lock(mutex_);
    // Rows that come after closing has begun are dropped, so the writer's last swap really is the
    // last.
    if (!closing_) queued_.push_back(row);
}

void Journal::stop_writer() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex, so the writer cannot miss the wake-up between testing the flag and
        // going to sleep. The lock is released before the join, because the writer needs it to
        // finish.
        closing_ = true;
    }
    wake_.notify_one();
    if (writer_.joinable()) writer_.join();
}

void Journal::close() {
    stop_writer();
    if (file_) file_->close();
}

// After close() the lock is gone and the file is deleted by its path alone.
void Journal::remove() {
    stop_writer();
    if (file_->isOpen()) {
        remove_held(*file_);
    } else {
        QFile::remove(path_);
    }
}

std::size_t Journal::rows_synced() const {
    const std::lock_guard lock(mutex_);
    return synced_;
}

// The writer thread: queued rows are written every write_every_s and synced
// to the device at most sync_every_s after they were written. A failing disk
// ends the journal quietly; the recording itself goes on in memory.
void Journal::write_rows() {
    using clock = std::chrono::steady_clock;
    const auto write_every = std::chrono::duration<double>(write_every_s);
    const auto sync_every = std::chrono::duration<double>(sync_every_s);
    std::vector<Row> batch;
    QByteArray bytes;
    std::size_t written = 0, synced = 0;
    auto last_sync = clock::now();
    bool healthy = true;
    for (;;) {
        bool closing = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, write_every, [&] { return closing_; });
            // The swap keeps the lock short: encoding and disk work happen outside it, so append
            // never waits for the disk.
            batch.swap(queued_);
            closing = closing_;
        }
        if (healthy && !batch.empty()) {
            bytes.clear();
            for (const Row& row : batch) encode(bytes, row);
            // flush() hands the bytes to the system, which is enough if the program crashes; a
            // power cut needs the sync below.
            healthy = file_->write(bytes) == bytes.size() && file_->flush();
            if (healthy) written += batch.size();
        }
        // Emptied even after a failure, so a dead disk does not let rows pile up here.
        batch.clear();
        // Closing syncs without waiting for the interval, and nothing is synced when no new rows
        // were written.
        if (healthy && written > synced && (closing || clock::now() - last_sync >= sync_every)) {
            healthy = sync_to_disk(*file_);
            last_sync = clock::now();
            if (healthy) {
                synced = written;
                const std::lock_guard lock(mutex_);
                synced_ = synced;
            }
        }
        if (closing) {
            const std::lock_guard lock(mutex_);
            if (queued_.empty()) return;
        }
    }
}

// Nothing when the header is unreadable; a sound header without sound rows gives contents with no
// rows.
std::optional<JournalContents> read_journal(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    Reader in(bytes);
    if (!in.has(static_cast<qsizetype>(magic.size()))) return std::nullopt;
    const QByteArrayView kind = in.take(static_cast<qsizetype>(magic.size()));
    const bool with_capture = kind == QByteArrayView(magic.data(), magic.size());
    if (!with_capture && kind != QByteArrayView(magic_without_capture.data(), magic_without_capture.size())) {
        return std::nullopt;
    }
    JournalContents contents;
    const auto text = [&in]() -> std::optional<QString> {
        const auto length = in.u16();
        if (!length || !in.has(*length)) return std::nullopt;
        return QString::fromUtf8(in.take(*length));
    };
    const auto save_dir = text();
    if (!save_dir || !in.has(8)) return std::nullopt;
    contents.save_dir = *save_dir;
    contents.start = in.f64();
    if (with_capture) {
        const auto capture = text();
        if (!capture) return std::nullopt;
        contents.raw_capture = *capture;
    }
    if (!in.checked(static_cast<qsizetype>(magic.size()))) return std::nullopt;

    for (;;) {
        const auto length = in.u16();
        // The 2 is for the CRC: a length of 100 needs 102 more bytes.
        if (!length || !in.has(*length + 2)) break;  // the end, or a torn tail
        const qsizetype payload_at = in.at();
        const auto payload = in.take(*length);
        // Reading stops here instead of skipping: records carry no marker, so after a damaged one
        // the next start is unknown.
        if (!in.checked(payload_at)) break;
        const auto row = decode(payload);
        if (!row) break;
        contents.rows.push_back(*row);
    }
    return contents;
}

// Null when the file cannot be opened or a running recorder holds it. The lock lasts as long as
// the file stays open.
std::unique_ptr<AbandonedJournal> AbandonedJournal::claim(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly) || !try_lock(*file)) return nullptr;
    return std::unique_ptr<AbandonedJournal>(new AbandonedJournal(std::move(file)));
}

AbandonedJournal::AbandonedJournal(std::unique_ptr<QFile> file) : file_(std::move(file)) {}

// Closing the file gives up the lock but leaves the journal, which can then be claimed again.
AbandonedJournal::~AbandonedJournal() = default;

void AbandonedJournal::remove() {
    if (file_->isOpen()) remove_held(*file_);
}

// Includes journals still being written; only claim tells them from abandoned ones. Names sort by
// the local start time in their stamp.
QStringList find_journals(const QString& folder) {
    QStringList paths;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList({QString(file_prefix) + "*" + file_suffix}, QDir::Files | QDir::Readable, QDir::Name)) {
        paths << dir.filePath(name);
    }
    return paths;
}

}  // namespace recording
