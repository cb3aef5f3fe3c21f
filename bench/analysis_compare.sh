#!/usr/bin/env bash
# The analysis window's figures on the bench's generated logs (a roof
# receiver's slow walk and a static cloud) of ROWS rows, and beside them, in
# the same run, the same files opened and charted the way a Python user
# would (bench/analysis_pandas.py: pandas and matplotlib). Prints both and
# the ratio of opening to a first picture. Needs a build with the benchmarks
# (target analysis_bench); installs Debian's python3-pandas and
# python3-matplotlib.
#
#   bash bench/analysis_compare.sh [ROWS, default 1000000] [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-1000000}
build=${2:-build}
bash scripts/deps.sh python3-pandas python3-matplotlib
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/bench/analysis_bench" --write "$dir" "$rows" >/dev/null 2>&1
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for log in large cloud; do
    file="$dir/$log.csv"
    echo
    echo "== $log.csv: $(du -m "$file" | cut -f1) MB"
    "$build/bench/analysis_bench" "$file" 2>/dev/null | tee "$dir/$log.txt"
    cpp=$(awk '/open \+ first draw/ { print $(NF-3) }' "$dir/$log.txt")
    # Python's debian build sees Debian's pandas (the python3 on the PATH may not).
    py=$(/usr/bin/python3 bench/analysis_pandas.py "$file" "$dir/$log.png" | awk '/^seconds/ { print $2 }')
    echo "  pandas + matplotlib, the same file         ${py} s"
    awk -v c="$cpp" -v p="$py" 'BEGIN { printf "  ratio (open + first draw)                   %.1fx\n", p * 1000 / c }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
