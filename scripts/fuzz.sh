#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 60), starting from its committed seed corpus. New
# inputs go to a scratch folder, so the repository is not changed; a crash
# leaves its input in build-fuzz/artifacts/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
targets=(decoder_fuzz line_assembler_fuzz csv_table_fuzz)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNMEA_FUZZ=ON -DNMEA_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"
mkdir -p build-fuzz/artifacts
for t in "${targets[@]}"; do
    corpus=tests/fuzz/corpus/${t%_fuzz}
    scratch=$(mktemp -d)
    log=build-fuzz/artifacts/$t.log
    echo "-- $t"
    if ! "build-fuzz/tests/fuzz/$t" -max_total_time="$seconds" -max_len=20000 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/artifacts/$t-" "$scratch" "$corpus" >"$log" 2>&1; then
        grep -E -A30 'ERROR|==[0-9]+==' "$log" | head -60
        echo "$t found a failure; the input is in build-fuzz/artifacts/"
        exit 1
    fi
    grep -E '^Done' "$log"
    rm -rf "$scratch"
done
