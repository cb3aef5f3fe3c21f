// Feeds arbitrary bytes to the sky view as a stream of lines, the clock
// taken from the input too (so that expiry runs), checking what must hold
// for any input: the view never holds more than its cap, every value it
// keeps is in range, and its counts agree with its entries.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "sky.hpp"

namespace {
void require(bool ok) {
    if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    static auto view = std::make_unique<sky::SkyView>();
    *view = sky::SkyView{};

    double now = 0.0;
    std::size_t begin = 0;
    while (begin <= input.size()) {
        const std::size_t end = std::min(input.find('\n', begin), input.size());
        std::string_view line = input.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The clock moves on by the line's first byte in tenths of a second.
        if (!line.empty()) now += static_cast<unsigned char>(line[0]) % 16 * 0.1;
        view->observe(line, now);
        begin = end + 1;
    }

    require(view->signal_list().size() <= sky::SkyView::max_signals);
    std::size_t used_signals = 0;
    for (const sky::Signal& s : view->signal_list()) {
        require(static_cast<std::size_t>(s.system) < sky::system_count);
        require(s.number >= 1 && s.number <= 158);
        require(s.signal_id <= 15);
        require(!s.elevation || (*s.elevation >= -90 && *s.elevation <= 90));
        require(!s.azimuth || (*s.azimuth >= 0 && *s.azimuth <= 359));
        require(!s.cn0 || *s.cn0 <= 99);
        require(s.seen <= now && now <= s.seen + sky::SkyView::max_keep_seconds);
        require(s.band == sky::band_of(s.system, s.signal_id));
        if (s.used) ++used_signals;
    }
    std::size_t in_view = 0, used = 0;
    for (std::size_t i = 0; i < sky::system_count; ++i) {
        in_view += view->in_view(static_cast<sky::System>(i));
        used += view->used(static_cast<sky::System>(i));
    }
    require(in_view <= view->signal_list().size() && used <= in_view && used <= used_signals);
    for (const auto& dop : {view->dops().pdop, view->dops().hdop, view->dops().vdop})
        require(!dop || (*dop > 0.0 && *dop < 100.0));
    if (const auto m = view->mean_cn0_used()) require(*m >= 0.0 && *m <= 99.0);
    if (const auto m = view->mean_cn0_strongest4()) require(*m >= 0.0 && *m <= 99.0);
    return 0;
}
