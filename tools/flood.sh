#!/usr/bin/env bash
# Fault run (not part of CI): the program connected for SECONDS to a port that
# sends random bytes or text without line feeds at 115200-baud speed; its
# memory (RSS) and CPU are sampled every 10 s into flood-MODE.csv.
# Usage: tools/flood.sh random|nolf [seconds = 600] [output folder = build/flood]
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:?random or nolf}
seconds=${2:-600}
out=$(realpath -m "${3:-build/flood}")

bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target soak_driver >/dev/null
mkdir -p "$out"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
/usr/bin/python3 tools/flood.py "$mode" "$((seconds + 5))" "$out/port-$mode" &
pids+=($!)
for _ in $(seq 50); do [ -e "$out/port-$mode" ] && break; sleep 0.1; done

build/tools/soak_driver "$out/port-$mode" "$seconds" "$seconds" "$out" --no-record >/dev/null 2>"$out/driver-$mode.err" &
driver=$!
pids+=($driver)
ticks=$(getconf CLK_TCK)
csv=$out/flood-$mode.csv
echo "seconds,rss_kb,cpu_percent" >"$csv"
start=$(date +%s); prev_cpu=0; prev_t=$start
while kill -0 "$driver" 2>/dev/null; do
    sleep 10
    [ -r "/proc/$driver/stat" ] || break
    now=$(date +%s)
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$driver/status" 2>/dev/null) || break
    cpu=$(awk '{print $14 + $15}' "/proc/$driver/stat" 2>/dev/null) || break
    awk -v s=$((now - start)) -v r="$rss" -v c="$cpu" -v p="$prev_cpu" -v t="$ticks" -v dt=$((now - prev_t)) \
        'BEGIN {printf "%d,%d,%.2f\n", s, r, (c - p) / t / dt * 100}' >>"$csv"
    prev_cpu=$cpu; prev_t=$now
done
wait "$driver" && echo "driver exited cleanly" || echo "driver failed: $?"
awk -F, 'NR > 1 {if (NR == 2) first = $2; last = $2; if ($2 > max) max = $2} END {printf "RSS first %d kB, last %d kB, max %d kB\n", first, last, max}' "$csv"
