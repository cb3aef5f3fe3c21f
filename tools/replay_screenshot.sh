#!/usr/bin/env bash
# The main window playing a raw NMEA log with "파일 재생" under Xvfb, as a
# user gets there: the button pressed, the log's path typed into the file
# box, played at 1x, the picture taken a few seconds in (docs/replay.png).
set -euo pipefail
cd "$(dirname "$0")/.."
docs=$(realpath -m "${1:-docs}")

bash scripts/deps.sh xvfb xdotool imagemagick
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target nmea_reader_final >/dev/null

work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
cp build/app/nmea_reader_final build/app/zeltra.png "$work/"
cp tests/data/gpsd-ublox-zedf9r-rtk-float-gst.nmea "$work/zedf9r-rtk-float.nmea"

display=:$((70 + RANDOM % 29))
Xvfb "$display" -screen 0 1100x760x24 >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display QT_QPA_PLATFORM=xcb
sleep 1
"$work/nmea_reader_final" >/dev/null 2>&1 &
pids+=($!)
main=$(xdotool search --sync --name 'ZELTRA NMEA Reader')
sleep 1
xdotool mousemove --window "$main" 119 259 click 1                # 파일 재생
sleep 1.5
xdotool type --delay 10 "$work/zedf9r-rtk-float.nmea"
xdotool key Return
sleep 6
import -window "$main" "$docs/replay.png"
echo "Saved $docs/replay.png"
