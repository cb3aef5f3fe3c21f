#!/usr/bin/env bash
# Cross-builds the plain C++ cores (no Qt) and their tests for 64-bit Windows
# with mingw-w64 and runs the tests under Wine, so that no call only POSIX has
# creeps into the part of the program every platform shares. GoogleTest is
# built from /usr/src/googletest; GeographicLib from Debian's own source
# package, once, kept in ~/.cache (keyed by its version).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh mingw-w64 wine64 dpkg-dev

jobs=$(nproc)
toolchain=$PWD/cmake/mingw-w64.cmake
cache=${XDG_CACHE_HOME:-$HOME/.cache}/nmea-reader/x86_64-w64-mingw32

# --- GeographicLib for Windows ----------------------------------------------
version=$(dpkg-query -W -f='${Version}' libgeographiclib-dev)
geo=$cache/geographiclib-$version
if [ ! -f "$geo/.done" ]; then
    echo "Building GeographicLib $version for Windows (once) ..."
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    chmod 755 "$work"  # apt's download user writes there
    # Debian's source of the same version, through a source list of our own:
    # the system's package lists stay as they are.
    mkdir -p "$work/lists/partial"
    . /etc/os-release
    echo "deb-src http://deb.debian.org/debian $VERSION_CODENAME main" >"$work/sources.list"
    apt=(-o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
         -o "Dir::State::Lists=$work/lists" -o Debug::NoLocking=1)
    apt-get "${apt[@]}" -qq update
    (cd "$work" && apt-get "${apt[@]}" -qq source "geographiclib=$version" >/dev/null)
    src=$(find "$work" -maxdepth 1 -type d -name 'geographiclib-*' | head -n 1)
    cmake -S "$src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_DOCUMENTATION=OFF -DBUILD_MANPAGES=OFF \
        -DCMAKE_INSTALL_PREFIX="$geo" >/dev/null
    cmake --build "$work/build" -j "$jobs" >/dev/null
    cmake --install "$work/build" >/dev/null
    touch "$geo/.done"
    rm -rf "$work"
    trap - EXIT
fi

# --- The cores and their tests ------------------------------------------------
export PKG_CONFIG_LIBDIR=$geo/lib/pkgconfig:$geo/share/pkgconfig
cmake -S . -B build-windows-cores -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_FIND_ROOT_PATH="$geo" -DNMEA_PLAIN_ONLY=ON -DNMEA_GTEST_SOURCE=/usr/src/googletest \
    -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/lib/wine/wine64 >/dev/null
cmake --build build-windows-cores -j "$jobs"

# A Wine prefix of the build's own; no display, no Mono or Gecko installers.
export WINEPREFIX=$PWD/build-windows-cores/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
# One Wine server for the whole run: left to themselves, tests run side by
# side each start one as the last ends, and some lose their connection.
mkdir -p "$WINEPREFIX"
/usr/lib/wine/wineserver64 -k 2>/dev/null || true
/usr/lib/wine/wineserver64 -p
trap '/usr/lib/wine/wineserver64 -k 2>/dev/null || true' EXIT
# The prefix is made once, before any test's time starts counting.
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
ctest --test-dir build-windows-cores --output-on-failure -j "$jobs"
