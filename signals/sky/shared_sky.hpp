#pragma once
// The sky view between the reader thread, which feeds it every received line,
// and the window, which takes a copy a few times a second. The lock is held
// for one line's decoding or one copy: neither side waits long, and the
// reader thread allocates nothing.

#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "sky.hpp"
#include "sky_history.hpp"

namespace sky {

struct Snapshot {
    std::vector<Signal> signal_list;  // in the view's order
    Summary summary;
    std::uint64_t lines = 0;  // lines observed since the last reset
};

class SharedSky {
public:
    // Reader thread: one received line (line end removed) at `now` seconds.
    void observe(std::string_view line, double now);
    // Any thread: an empty view, for a new link.
    void reset();
    // Any thread: a copy of the view as it stands.
    Snapshot take() const;

private:
    mutable std::mutex mutex_;
    SkyView view_;
    std::uint64_t lines_ = 0;
};

}  // namespace sky
