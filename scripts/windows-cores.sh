#!/usr/bin/env bash
# Cross-builds the plain C++ cores (no Qt) and their tests for 64-bit Windows
# with mingw-w64 and runs the tests under Wine, so that no call only POSIX has
# creeps into the part of the program every platform shares. GoogleTest is
# built from /usr/src/googletest; GeographicLib from Debian's own source
# package, once, kept in ~/.cache (keyed by its version). Linked statically:
# the tests run without the MinGW runtime DLLs beside them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh mingw-w64 wine64 dpkg-dev
. scripts/lib/windows.sh

build_geographiclib
cmake -S . -B build-windows-cores -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_EXE_LINKER_FLAGS=-static -DCMAKE_FIND_ROOT_PATH="$geo" -DNMEA_PLAIN_ONLY=ON \
    -DNMEA_GTEST_SOURCE=/usr/src/googletest -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/lib/wine/wine64 >/dev/null
cmake --build build-windows-cores -j "$jobs"

start_wine "$PWD/build-windows-cores/wine"
# As in scripts/windows.sh: a Windows program now and then fails to start
# under Wine when tests run side by side (it ends at once, having printed
# nothing), so a test that fails is run once more. The Linux builds run every
# test strictly.
ctest --test-dir build-windows-cores --output-on-failure -j "$jobs" --repeat until-pass:2
