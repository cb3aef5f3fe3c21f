#!/usr/bin/env bash
# Soak run (not part of CI): a real RTK log at 10x speed into the program,
# recording at interval 0 with a reconnect every 30 s, for 30 minutes. The
# program's memory (RSS) and CPU are sampled every 10 s into soak.csv, and
# soak.png plots memory over time.
# Usage: tools/soak.sh [minutes = 30] [output folder = build/soak]
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-30}
out=$(realpath -m "${2:-build/soak}")

bash scripts/deps.sh gnuplot-nox
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target soak_driver virtual_receiver >/dev/null

mkdir -p "$out/saved"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
build/tools/virtual_receiver --speed 10 --link "$out/gps" >"$out/receiver.out" &
pids+=($!)
for _ in $(seq 50); do [ -e "$out/gps" ] && break; sleep 0.1; done

build/tools/soak_driver "$out/gps" "$((minutes * 60))" 30 "$out/saved" >"$out/cycles.txt" 2>"$out/driver.err" &
driver=$!
pids+=($driver)

tools/sample_process.sh "$driver" "$out/soak.csv"
wait "$driver"

gnuplot <<PLOT
set terminal pngcairo size 900,500
set output "$out/soak.png"
set datafile separator ","
set title "Soak: RTK log at 10x, recording at interval 0, reconnect every 30 s"
set xlabel "seconds"
set ylabel "RSS (MB)"
set y2label "CPU (% of one core)"
set y2tics
set ytics nomirror
set grid
plot "$out/soak.csv" every ::1 using 1:(\$2/1024) with lines lw 2 title "RSS", \
     "" every ::1 using 1:3 axes x1y2 with lines title "CPU"
PLOT
echo "Wrote $out/soak.csv and $out/soak.png; cycles in $out/cycles.txt"
