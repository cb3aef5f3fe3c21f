/*
 * Turns seconds since the epoch into local date text through strftime.
 */
#include "log_format.hpp"

#include <cmath>
#include <ctime>

namespace log_format {

std::size_t format_local_time(double now, const char* pattern, char* out, std::size_t size) {
    // Rounds down before the epoch too: -0.5 becomes -1, not 0.
    const auto seconds = static_cast<std::time_t>(std::floor(now));
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    return std::strftime(out, size, pattern, &local);
}

}  // namespace log_format
