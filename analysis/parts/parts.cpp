#include "parts.hpp"

#include <algorithm>

namespace analysis {

std::size_t cores_for_work() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
}

std::size_t parts_for(std::size_t count, std::size_t min_rows) {
    return std::clamp<std::size_t>(count / std::max<std::size_t>(min_rows, 1), 1, cores_for_work());
}

}  // namespace analysis
