#pragma once
// Writing that survives a power cut, files that one process at a time may
// hold, and folders one may really write to.

class QFileDevice;
class QString;

namespace recording {

// The bytes written to `file` (already flushed from Qt's buffer) on the
// device, not only in the system's cache.
bool sync_to_disk(QFileDevice& file);

// Takes the operating system's lock on the open `file` without waiting:
// false when another open of the file, in this process or another, holds it.
// The lock lasts while this open does, and goes with the process however it
// ends, so a crashed program's files are free again at once. Readers of the
// file are not hindered.
bool try_lock(QFileDevice& file);

// Whether a file can be created in `dir`, found out by creating (and
// removing) one: permission bits and attributes do not tell (Windows' access
// lists, a read-only mount, a folder only root may write to).
bool can_create_files_in(const QString& dir);

}  // namespace recording
