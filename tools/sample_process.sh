#!/usr/bin/env bash
# Samples a process every 10 s until it exits: its memory (RSS) and the CPU
# it used since the last sample, as CSV lines "seconds,rss_kb,cpu_percent".
# Usage: tools/sample_process.sh PID CSV
set -euo pipefail
pid=$1
csv=$2
ticks=$(getconf CLK_TCK)
echo "seconds,rss_kb,cpu_percent" >"$csv"
start=$(date +%s)
prev_cpu=0
prev_t=$start
while kill -0 "$pid" 2>/dev/null; do
    sleep 10
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null) || break
    cpu=$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null) || break
    now=$(date +%s)
    awk -v s=$((now - start)) -v r="$rss" -v c="$cpu" -v p="$prev_cpu" -v t="$ticks" -v dt=$((now - prev_t)) \
        'BEGIN {printf "%d,%d,%.2f\n", s, r, (c - p) / t / dt * 100}' >>"$csv"
    prev_cpu=$cpu
    prev_t=$now
done
