#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 60), starting from its committed seed corpus. New
# inputs go to a scratch folder, so the repository is not changed; a crash
# leaves its input in build-fuzz/artifacts/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNMEA_FUZZ=ON -DNMEA_BENCH=OFF >/dev/null
# The targets are those tests/fuzz/CMakeLists.txt declares: the build folder
# lists them, a name and its program a line.
mapfile -t targets < <(cut -f1 build-fuzz/fuzz_targets.txt)
mapfile -t programs < <(cut -f2 build-fuzz/fuzz_targets.txt)
[ "${#targets[@]}" -gt 0 ] || { echo "no fuzz targets in build-fuzz/fuzz_targets.txt" >&2; exit 1; }
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"
mkdir -p build-fuzz/artifacts
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    corpus=tests/fuzz/corpus/${t%_fuzz}
    scratch=$(mktemp -d)
    log=build-fuzz/artifacts/$t.log
    echo "-- $t"
    if ! "${programs[$i]}" -max_total_time="$seconds" -max_len=20000 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/artifacts/$t-" "$scratch" "$corpus" >"$log" 2>&1; then
        grep -E -A30 'ERROR|==[0-9]+==' "$log" | head -60
        echo "$t found a failure; the input is in build-fuzz/artifacts/"
        exit 1
    fi
    grep -E '^Done' "$log"
    rm -rf "$scratch"
done
