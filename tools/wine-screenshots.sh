#!/usr/bin/env bash
# The README's pictures of the Windows build under Wine and Xvfb, taken the
# way tools/wine.sh starts it: the main window on "COM5" while the virtual
# receiver plays into that port (docs/windows-wine-com5.png), then a recording
# opened through Windows' own file dialog and its precision report
# (docs/windows-wine-precision.png). Needs dist/ (bash scripts/windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
docs=$(realpath -m "${1:-docs}")
bash scripts/deps.sh xvfb xdotool imagemagick
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target virtual_receiver >/dev/null
export WINEPREFIX=${WINEPREFIX:-$HOME/.local/share/nmea-reader-wine}
tools/wine.sh --prefix-only

pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; /usr/lib/wine/wineserver64 -k 2>/dev/null || true; }
trap cleanup EXIT
display=:$((70 + RANDOM % 9))
Xvfb "$display" -screen 0 1100x760x24 >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
sleep 1
build/tools/virtual_receiver --link "$WINEPREFIX/dosdevices/com5" >/dev/null &
pids+=($!)

tools/wine.sh >/dev/null 2>&1 &
pids+=($!)
main=$(xdotool search --sync --name 'ZELTRA NMEA Reader')
sleep 3
xdotool windowfocus --sync "$main" key ctrl+a type --delay 20 "COM5"
xdotool key Tab Tab Tab space                                    # 연결
sleep 6
import -window "$main" "$docs/windows-wine-com5.png"

# A made-up recording of five minutes: 40 s of RTK Float, then RTK Fixed.
csv=$(mktemp --suffix=.csv)
printf '\xef\xbb\xbfTime,Altitude,Latitude,Longitude,RTK_Status\r\n' >"$csv"
for i in $(seq 0 299); do
    spread=$([ "$i" -lt 40 ] && echo 0.0000030 || echo 0.0000001)   # Float wanders, Fixed holds
    printf '2026-12-16 09:%02d:%02d,%s,%s,%s,%s\r\n' $((i / 60)) $((i % 60)) \
        "$(echo "56.87 + 0.01 * s($i / 7)" | bc -l | cut -c1-7)" \
        "$(echo "37.5000019 + $spread * c($i * 1.3) * s($i / 11)" | bc -l | cut -c1-12)" \
        "$(echo "127.0000002 + $spread * s($i * 2.1)" | bc -l | cut -c1-12)" \
        "$([ "$i" -lt 40 ] && echo 5 || echo 4)" >>"$csv"
done
xdotool mousemove --window "$main" 500 541 click 1                # 저장된 파일 열기 및 그래프 분석
sleep 3
xdotool type --delay 20 "Z:${csv//\//\\}"
xdotool key Return
# Searched for again and again: the closing file dialog can vanish under a search.
window=
for _ in $(seq 40); do
    window=$(xdotool search --name '\.csv' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.5
done
[ -n "$window" ] || { echo "the analysis window did not open" >&2; exit 1; }
sleep 3
xdotool mousemove --window "$window" 110 14 click 1               # the "정밀도 분석" tab
sleep 3
import -window "$window" "$docs/windows-wine-precision.png"
rm -f "$csv"
echo "Saved docs/windows-wine-com5.png and docs/windows-wine-precision.png in $docs"
