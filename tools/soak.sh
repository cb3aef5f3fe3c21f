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

bash scripts/deps.sh
dpkg-query -W -f='${Status}' gnuplot-nox 2>/dev/null | grep -q 'install ok installed' ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends gnuplot-nox >/dev/null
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

ticks=$(getconf CLK_TCK)
echo "seconds,rss_kb,cpu_percent" >"$out/soak.csv"
start=$(date +%s)
prev_cpu=0
prev_t=$start
while kill -0 "$driver" 2>/dev/null; do
    sleep 10
    [ -r "/proc/$driver/stat" ] || break
    now=$(date +%s)
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$driver/status" 2>/dev/null) || break
    cpu=$(awk '{print $14 + $15}' "/proc/$driver/stat" 2>/dev/null) || break
    percent=$(awk -v c="$cpu" -v p="$prev_cpu" -v t="$ticks" -v dt=$((now - prev_t)) 'BEGIN {printf "%.2f", (c - p) / t / dt * 100}')
    echo "$((now - start)),$rss,$percent" >>"$out/soak.csv"
    prev_cpu=$cpu
    prev_t=$now
done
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
