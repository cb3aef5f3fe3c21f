#!/usr/bin/env bash
# Sets up, builds and runs every test:
#   0. the sources formatted as .clang-format says (scripts/format.sh --check);
#   1. the Release build's suite;
#   2. the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. the threaded tests (those labelled "threaded" in tests/CMakeLists.txt)
#      built with ThreadSanitizer;
#   4. each fuzz target for a short bounded time from its seed corpus;
#   5. the plain C++ cores cross-built for Windows, their tests run under Wine;
#   6. the whole program for Windows, tested under Wine and packed, when Qt for
#      Windows is in the cache and QtSerialPort's source is at hand.
# Any failure or sanitizer report fails the run.
#
# `bash scripts/test.sh --quick` runs steps 0 and 1 alone: a few minutes,
# for the edit-build-test loop; CI runs everything.
set -euo pipefail
case "${1:-}" in
    "" | --quick) ;;
    *) echo "usage: bash scripts/test.sh [--quick]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
# gpsbabel and xmllint read the GPX and KML exports back in their tests.
bash scripts/deps.sh gpsbabel libxml2-utils

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
fuzz_seconds=${FUZZ_SECONDS:-60}

step() { printf '\n== %s\n' "$*"; }

run_suite() {  # build dir, extra cmake arguments...
    local dir=$1; shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

step "Formatting"
bash scripts/format.sh --check

step "Release build and tests"
run_suite build
[ "${1:-}" = --quick ] && exit 0

step "AddressSanitizer + UndefinedBehaviorSanitizer"
run_suite build-asan -DNMEA_SANITIZE=address,undefined -DNMEA_BENCH=OFF

step "ThreadSanitizer on the threaded tests"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNMEA_SANITIZE=thread -DNMEA_BENCH=OFF >/dev/null
# The suites tests/CMakeLists.txt marks THREADED: the build folder lists them,
# a name and its program a line.
mapfile -t threaded < <(cut -f1 build-tsan/threaded_tests.txt)
mapfile -t programs < <(cut -f2 build-tsan/threaded_tests.txt)
[ "${#threaded[@]}" -gt 0 ] || { echo "no threaded tests in build-tsan/threaded_tests.txt" >&2; exit 1; }
cmake --build build-tsan -j "$jobs" --target "${threaded[@]}"
# Qt and GLib come from Debian, not built with ThreadSanitizer: their own
# locking is invisible to it, so what they do through libc and the allocator
# (a queued signal's event made on one thread and freed on another, a
# dispatcher's wake-up descriptor) would look like races. TSan is told to take
# only synchronisation from such modules, not races; every access of this
# program's own code stays checked, and nothing is suppressed by name.
for program in "${programs[@]}"; do
    TSAN_OPTIONS="ignore_noninstrumented_modules=1 halt_on_error=1" "$program" --gtest_brief=1
done

step "Fuzzing, ${fuzz_seconds} s per target"
bash scripts/fuzz.sh "$fuzz_seconds"

step "The plain C++ cores for Windows, tested under Wine"
bash scripts/windows-cores.sh

step "The program for Windows, tested under Wine and packed"
bash scripts/windows.sh --if-cached
