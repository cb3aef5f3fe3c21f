#!/usr/bin/env bash
# Takes a screenshot of the live view the way a user gets there: the virtual
# receiver plays its RTK log into a pseudo-terminal, the program starts under
# Xvfb, the port name is typed into the port box and "연결" pressed with the
# keyboard. Writes docs/live-view.png (or the path given).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/live-view.png}")

bash scripts/deps.sh
missing=()
for p in xvfb xdotool imagemagick; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target nmea_reader_final virtual_receiver >/dev/null

work=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1100x700x24 >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display QT_QPA_PLATFORM=xcb
sleep 1

build/tools/virtual_receiver >"$work/receiver.out" &
pids+=($!)
for _ in $(seq 50); do grep -q '/dev/' "$work/receiver.out" 2>/dev/null && break; sleep 0.1; done
device=$(grep -o '/dev/[^ ]*' "$work/receiver.out" | head -n 1)

build/app/nmea_reader_final >/dev/null 2>&1 &
pids+=($!)
window=$(xdotool search --sync --name 'ZELTRA NMEA Reader')
sleep 1
# The port box has the focus at start; the connect button is three tabs on.
xdotool windowfocus --sync "$window" key ctrl+a type --delay 20 "$device"
xdotool key Tab Tab Tab space
sleep 4
import -window "$window" "$out"
echo "Saved $out (receiver on $device)"
