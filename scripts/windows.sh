#!/usr/bin/env bash
# Builds the program for 64-bit Windows on this Debian machine, runs its
# tests under Wine and packs dist/ and a zip to hand to Windows users.
#
# Qt for Windows is built from Debian's own source of the Qt installed here
# (the host tools moc, rcc and uic are that Qt's), QtSerialPort from Debian's
# source package where the mirror serves it, else from Qt's repository at the
# same tag (QTSERIALPORT_SOURCE_DIR), QCustomPlot from Debian's source
# package. All three are kept in ~/.cache, keyed by version and options: the
# first run took 62 minutes on a busy 2-core machine (Qt 55), later ones
# about 10 (the program, its tests under Wine, the zip). The zip is made only
# once the tests have passed.
#
# With --if-cached (the test command) it builds nothing, and says so, unless
# Qt for Windows with QtSerialPort is already in the cache.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh mingw-w64 wine64 dpkg-dev ninja-build zip
. scripts/lib/windows.sh

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
qt_upstream=${qt_version%%+*}

# not_built REASON...: says loudly that the Windows program is neither built
# nor tested, then ends (with success for the test command, which goes on).
not_built() {
    {
        echo "****************************************************************"
        echo "* The Windows program is NOT built or tested:"
        printf '*   %s\n' "$@"
        echo "****************************************************************"
    } >&2
    [ "${if_cached:-}" = yes ] && exit 0
    exit 2
}
[ "${1:-}" = --if-cached ] && if_cached=yes

# --- Qt for Windows -----------------------------------------------------------
# Kept: Core, Gui, Widgets (the window), Network (the NTRIP client, TLS through
# Windows' own Schannel: no OpenSSL to ship), PrintSupport (QCustomPlot needs
# it), Test (the tests), the "windows" platform plugin and "offscreen" (tests
# without a display). PNG is built into Gui; no image format plugin is needed
# for the logo. Left out: SQL, D-Bus, XML, Concurrent, JPEG, GIF, Vulkan; and
# tablet support, whose Wintab headers Debian's source drops. OpenGL stays
# built (the windows plugin loads it on demand) but is not shipped.
qt_options=(
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_vulkan=OFF -DFEATURE_tabletevent=OFF
    -DFEATURE_openssl=OFF -DFEATURE_schannel=ON
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_freetype=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
)
qt_key=$( (printf '%s\n' "${qt_options[@]}"; cat "$toolchain") | sha256sum | cut -c1-10)
qt=$cache/qt-$qt_version-$qt_key

if [ "${if_cached:-}" = yes ] && { [ ! -f "$qt/.done" ] || [ ! -f "$qt/.serialport-done" ]; }; then
    not_built "Qt for Windows with QtSerialPort, as these options and this toolchain build it, is not in" \
              "the cache ($qt)." \
              "bash scripts/windows.sh builds it once (about an hour on 2 cores)."
fi

build_qt() {
    [ -f "$qt/.done" ] && return
    echo "Building Qt $qt_version for Windows (once; about an hour on 2 cores) ..."
    local work src
    work=$(mktemp -d)
    src=$(debian_source qt6-base "$qt_version" "$work")
    # Qt's own toolchain file (what later builds use) loads this one: a copy
    # inside the prefix, so that the cache does not depend on this checkout.
    mkdir -p "$qt"
    cp "$toolchain" "$qt/mingw-w64.cmake"
    cmake -S "$src" -B "$work/qtbase" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$qt/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$qt" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_QMAKE_TARGET_MKSPEC=win32-g++ "${qt_options[@]}" >"$work/configure.log" \
        || { tail -n 40 "$work/configure.log"; exit 1; }
    cmake --build "$work/qtbase" -j "$jobs"
    cmake --install "$work/qtbase" >/dev/null
    rm -rf "$work"
    touch "$qt/.done"
}

build_qt

# --- QtSerialPort, into the same prefix -------------------------------------
# Its source: QTSERIALPORT_SOURCE_DIR if given, else what an earlier run
# kept, else Debian's source package; printed, or nothing.
serialport_source() {
    if [ -n "${QTSERIALPORT_SOURCE_DIR:-}" ]; then
        echo "$QTSERIALPORT_SOURCE_DIR"
        return
    fi
    local dir
    for dir in "$sources/qtserialport-$qt_upstream" "$sources/qt6-serialport-$qt_upstream"; do
        [ -f "$dir/src/serialport/qserialport.h" ] && { echo "$dir"; return; }
    done
    debian_source qt6-serialport "$(dpkg-query -W -f='${Version}' qt6-serialport-dev)" "$sources" 2>/dev/null || true
}

build_serialport() {
    [ -f "$qt/.serialport-done" ] && return
    QTSERIALPORT_SOURCE_DIR=$(serialport_source)
    if [ ! -f "$QTSERIALPORT_SOURCE_DIR/src/serialport/qserialport.h" ]; then
        not_built "QtSerialPort's source is needed, and Debian's mirror here does not serve it" \
                  "(apt-get source qt6-serialport). Clone Qt's own at the tag of the Qt installed here," \
                  "and either name it or put it where this script looks by default:" \
                  "  git clone --branch v$qt_upstream https://code.qt.io/qt/qtserialport.git" \
                  "  QTSERIALPORT_SOURCE_DIR=\$PWD/qtserialport bash scripts/windows.sh" \
                  "  (or: mv qtserialport $sources/qtserialport-$qt_upstream)"
    fi
    local have
    have=$(sed -n 's/^set(QT_REPO_MODULE_VERSION "\(.*\)")/\1/p' "$QTSERIALPORT_SOURCE_DIR/.cmake.conf")
    if [ "$have" != "$qt_upstream" ]; then
        echo "QTSERIALPORT_SOURCE_DIR holds QtSerialPort $have; Qt here is $qt_upstream: check out v$qt_upstream." >&2
        exit 2
    fi
    echo "Building QtSerialPort $have for Windows (once) ..."
    local work
    work=$(mktemp -d)
    cmake -S "$QTSERIALPORT_SOURCE_DIR" -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$qt" -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF >/dev/null
    cmake --build "$work" -j "$jobs" >/dev/null
    cmake --install "$work" >/dev/null
    rm -rf "$work"
    touch "$qt/.serialport-done"
}

# --- QCustomPlot: Debian's source, compiled into the program --------------------
unpack_qcustomplot() {
    local version
    version=$(dpkg-query -W -f='${Version}' libqcustomplot-dev)
    qcustomplot=$cache/qcustomplot-$version
    [ -f "$qcustomplot/qcustomplot.cpp" ] && return
    local work src
    work=$(mktemp -d)
    src=$(debian_source qcustomplot "$version" "$work")
    mkdir -p "$qcustomplot"
    cp "$src/qcustomplot.h" "$src/qcustomplot.cpp" "$src/GPL.txt" "$qcustomplot/"
    rm -rf "$work"
}

build_serialport
unpack_qcustomplot
build_geographiclib

# --- The program and its tests -----------------------------------------------
build=build-windows
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_FIND_ROOT_PATH="$geo" -DNMEA_BENCH=OFF \
    -DNMEA_GTEST_SOURCE=/usr/src/googletest -DNMEA_QCUSTOMPLOT_SOURCE="$qcustomplot" \
    -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/lib/wine/wine64 >/dev/null
cmake --build "$build" -j "$jobs"

# The MinGW runtime, which the tests load and the zip ships. What an earlier
# run packed goes now: a zip is there only when this run's tests passed.
runtime=(/usr/lib/gcc/x86_64-w64-mingw32/*-posix/libstdc++-6.dll
         /usr/lib/gcc/x86_64-w64-mingw32/*-posix/libgcc_s_seh-1.dll
         /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll)
rm -rf dist

# --- The tests, under Wine -------------------------------------------------------
start_wine "$PWD/$build/wine"
# Wine passes no QT_* variable to Windows programs: they go in the prefix's
# environment. The offscreen platform on Windows reads fonts from one folder.
fonts=$PWD/$build/fonts
mkdir -p "$fonts"
ln -sf /usr/share/fonts/truetype/liberation2/*.ttf /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc "$fonts/"
# Now and then the first program after the prefix is made fails to start: a
# few tries, and a word when none took.
for attempt in 1 2 3; do
    /usr/lib/wine/wine64 reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /d "Z:${fonts//\//\\}" /f >/dev/null 2>&1 && break
    [ "$attempt" -lt 3 ] || { echo "Wine could not set QT_QPA_FONTDIR in $WINEPREFIX" >&2; exit 1; }
    sleep 2
done
# Where the tests find Qt's DLLs and the MinGW runtime.
winepath=("$qt/bin" "$(dirname "${runtime[0]}")" "$(dirname "${runtime[2]}")")
WINEPATH=$(printf 'Z:%s;' "${winepath[@]}" | tr / '\\')
export WINEPATH
# Serial tests open "COMn" ports lent by a broker of pseudo-terminals.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs" --target pty_broker >/dev/null
# It listens on a port the system picks, and says which.
broker_says=$PWD/$build/broker-port
build/testkit/pty_broker --port 0 --dir "$WINEPREFIX/dosdevices" > "$broker_says" &
broker=$!
trap '/usr/lib/wine/wineserver64 -k 2>/dev/null || true; kill $broker 2>/dev/null || true' EXIT
broker_port=
for _ in $(seq 100); do  # 10 s at most
    read -r _ broker_port < "$broker_says" || true
    [ -n "$broker_port" ] && break
    kill -0 "$broker" 2>/dev/null || break
    sleep 0.1
done
[ -n "$broker_port" ] || { echo "the port broker did not start" >&2; exit 1; }
export NMEA_TEST_PORT_BROKER=$broker_port
# The TLS test's certificate, which Windows has no openssl command to make.
certificates=$PWD/$build/certificates
mkdir -p "$certificates"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$certificates/key.pem" \
    -out "$certificates/cert.pem" -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null ||
    { echo "openssl could not make the TLS test's certificate" >&2; exit 1; }
NMEA_TEST_CERTIFICATES="Z:$(echo "$certificates" | tr / '\\')"
export NMEA_TEST_CERTIFICATES
# A Windows program now and then fails to start under Wine when tests run side
# by side (it ends at once, having printed nothing): a test that fails is run
# once more. Every test runs strictly in the Linux builds.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --repeat until-pass:2

# --- What ships, once the tests have passed: dist/ and the zip -------------------
dist=dist/nmea_reader_final
mkdir -p "$dist"/{platforms,styles,tls}
cp "$build/app/nmea_reader_final.exe" app/zeltra.png "${runtime[@]}" "$dist/"
for module in Core Gui Widgets Network PrintSupport SerialPort; do cp "$qt/bin/Qt6$module.dll" "$dist/"; done
cp "$qt/plugins/platforms/qwindows.dll" "$dist/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$dist/styles/"
cp "$qt/plugins/tls/qschannelbackend.dll" "$dist/tls/"
# Without their symbols: a quarter of the size (the GCC runtime alone has 20 MB).
find "$dist" -name '*.dll' -o -name '*.exe' | xargs x86_64-w64-mingw32-strip --strip-unneeded
sed 's/$/\r/' packaging/windows/README.txt >"$dist/README.txt"
# The licences, as their terms ask: the program's own (GPL-3.0-or-later, as
# it compiles QCustomPlot in), and for everything shipped in binary form the
# copyright file of the Debian package whose source it was built from, with
# the licence texts those files name (Debian keeps them in
# /usr/share/common-licenses). Windows' Notepad wants CR LF.
licences=$dist/licences
mkdir -p "$licences"
crlf() { sed 's/\r*$/\r/' "$1" >"$licences/$2"; }
crlf packaging/licences-README.txt README.txt
crlf packaging/linux/copyright nmea-reader.txt
crlf /usr/share/doc/qt6-base-dev/copyright Qt.txt
crlf /usr/share/doc/libqt6serialport6/copyright QtSerialPort.txt
crlf /usr/share/doc/libqcustomplot-dev/copyright QCustomPlot.txt
crlf /usr/share/doc/libgeographiclib-dev/copyright GeographicLib.txt
crlf /usr/share/doc/gcc-mingw-w64-base/copyright GCC-runtime.txt
crlf /usr/share/doc/mingw-w64-common/copyright mingw-w64-winpthreads.txt
for text in GPL-2 GPL-3 LGPL-2 LGPL-2.1 LGPL-3 Apache-2.0 Artistic GFDL-1.2 GFDL-1.3; do
    crlf "/usr/share/common-licenses/$text" "$text.txt"
done
# Nothing the program loads may be missing: every Qt or MinGW DLL that an
# .exe or DLL here imports is here too (the rest are Windows' own).
missing=$(for f in "$dist"/*.exe "$dist"/*.dll "$dist"/*/*.dll; do
    x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p'
done | grep -iE '^(qt6|lib)' | sort -u | while read -r dll; do [ -e "$dist/$dll" ] || echo "$dll"; done)
if [ -n "$missing" ]; then
    echo "dist/ lacks: $missing" >&2
    exit 1
fi
(cd dist && rm -f nmea_reader_final-windows-x64.zip && zip -qr nmea_reader_final-windows-x64.zip nmea_reader_final)
echo "dist/nmea_reader_final-windows-x64.zip: $(du -k dist/nmea_reader_final-windows-x64.zip | cut -f1) kB"

