#!/usr/bin/env bash
# What the "위성" window costs: the program's CPU with the window closed, then
# open, while the virtual receiver plays a log ten times faster than
# recorded (a dual-band four-system u-blox ZED-F9P by default: 24 GSV lines
# an epoch, so 240 GSV lines a second at 10x). Runs the real program under
# Xvfb, driven by the keyboard as a user would; prints the CPU of each phase
# as a share of one core.
# Usage: bench/sky_window_cpu.sh [SECONDS per phase, default 60] [LOG]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
log=$(realpath "${2:-tests/data/gpsd-ublox-zedf9p-gst-multignss.nmea}")

bash scripts/deps.sh xvfb xdotool
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target nmea_reader_final virtual_receiver >/dev/null

source tools/live_session.sh
start_live_session 1280x900x24 --speed 10 "$log"
sleep 10                       # settled

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$program/stat"; }
phase() {  # name
    local before after
    before=$(cpu_ticks)
    sleep "$seconds"
    after=$(cpu_ticks)
    awk -v n="$1" -v a="$after" -v b="$before" -v t="$ticks" -v s="$seconds" \
        'BEGIN {printf "%-16s %5.2f %% of a core\n", n, (a - b) / t / s * 100}'
}

phase "window closed"
xdotool key Tab Escape        # NTRIP takes the focus; its dialog stays shut
xdotool key Tab space         # 위성
xdotool search --sync --name '^위성$' >/dev/null
sleep 2
phase "window open"
