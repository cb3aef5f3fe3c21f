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
csv=$out/flood-$mode.csv
tools/sample_process.sh "$driver" "$csv"
wait "$driver" && echo "driver exited cleanly" || echo "driver failed: $?"
awk -F, 'NR > 1 {if (NR == 2) first = $2; last = $2; if ($2 > max) max = $2} END {printf "RSS first %d kB, last %d kB, max %d kB\n", first, last, max}' "$csv"
