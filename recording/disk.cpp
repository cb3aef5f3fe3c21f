#include "disk.hpp"

#include <QDir>
#include <QFileDevice>
#include <QTemporaryFile>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

namespace recording {

bool sync_to_disk(QFileDevice& file) {
#ifdef _WIN32
    return file.handle() < 0 || _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

bool try_lock(QFileDevice& file) {
    if (file.handle() < 0) return false;
#ifdef _WIN32
    // Windows' locks bar others from the bytes they cover, so the lock is on
    // one byte far beyond anything the file will hold.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    OVERLAPPED far_beyond{};
    far_beyond.Offset = 0xFFFFFFFE;
    far_beyond.OffsetHigh = 0x7FFFFFFF;
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &far_beyond) != 0;
#else
    // flock, not fcntl: its locks belong to the open file, so two opens in
    // one process exclude each other as two processes do.
    return ::flock(file.handle(), LOCK_EX | LOCK_NB) == 0;
#endif
}

bool can_create_files_in(const QString& dir) {
    QTemporaryFile probe(QDir(dir).filePath(".write-test.XXXXXX"));
    return probe.open();  // removed again when it goes
}

}  // namespace recording
