#include "parts.hpp"

#include <algorithm>

#if defined(__linux__)
#include <sched.h>
#endif

namespace analysis {
namespace {

// The cores this process may run on: on Linux those of its affinity (a
// container or `taskset` may allow fewer than the machine has), elsewhere
// the machine's.
std::size_t usable_cores() {
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return static_cast<std::size_t>(CPU_COUNT(&allowed));
#endif
    return std::thread::hardware_concurrency();
}

}  // namespace

std::size_t cores_for_work() {
    static const std::size_t cores = std::clamp<std::size_t>(usable_cores(), 1, 8);
    return cores;
}

std::size_t parts_for(std::size_t count, std::size_t min_rows) {
    return std::clamp<std::size_t>(count / std::max<std::size_t>(min_rows, 1), 1, cores_for_work());
}

}  // namespace analysis
