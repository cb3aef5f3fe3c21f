#!/usr/bin/env bash
# Times the raw log reader against a Python user's way (pynmea2's parsing
# and pandas, bench/raw_log_pandas.py) on the same day of a 1 Hz multi-GNSS
# receiver's log (about 173 MB), in the same run, and prints both and their
# ratio. Needs a build with the benchmarks (-DNMEA_BENCH=ON, target
# raw_log_bench); installs Debian's python3-pandas.
#
#   bash bench/raw_log_compare.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bash scripts/deps.sh python3-pandas
day=$(mktemp --suffix=.nmea)
trap 'rm -f "$day"' EXIT

"$build/bench/raw_log_bench" --write-day "$day"
echo "day file: $(du -m "$day" | cut -f1) MB, $(wc -l <"$day") lines"

# The C++ reader: the mean of five reads of the file, in seconds.
cpp=$(RAW_LOG_DAY_FILE=$day "$build/bench/raw_log_bench" --benchmark_filter=BM_RawLog_DayFile --benchmark_format=csv 2>/dev/null |
    awk -F, '/BM_RawLog_DayFile/ { print $3 }')
# Python's debian build sees Debian's pandas (the python3 on the PATH may not).
py=$(/usr/bin/python3 bench/raw_log_pandas.py "$day" | awk '/^seconds/ { print $2 }')

echo "raw_log (C++):        ${cpp} s"
echo "pynmea2-style pandas: ${py} s"
awk -v c="$cpp" -v p="$py" 'BEGIN { printf "ratio: %.0fx\n", p / c }'
