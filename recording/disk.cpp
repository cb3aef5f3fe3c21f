#include "disk.hpp"

#include <QFileDevice>

#ifdef _WIN32
#include <io.h>
#else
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

}  // namespace recording
