#pragma once
// Writing that survives a power cut.

class QFileDevice;

namespace recording {

// The bytes written to `file` (already flushed from Qt's buffer) on the
// device, not only in the system's cache.
bool sync_to_disk(QFileDevice& file);

}  // namespace recording
