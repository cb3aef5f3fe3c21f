# Shared by the Windows build scripts (sourced, not run): the cross toolchain,
# the cache of libraries built for Windows, Debian source packages and Wine.

# A failure inside $(...) fails the script too.
shopt -s inherit_errexit

toolchain=$PWD/cmake/mingw-w64.cmake
jobs=$(nproc)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/nmea-reader/x86_64-w64-mingw32
sources=${XDG_CACHE_HOME:-$HOME/.cache}/nmea-reader/sources

# debian_source PACKAGE VERSION DIR
# Unpacks Debian's source package of exactly that version, its patches
# applied, into DIR/<package>-<upstream version>/ and prints that path; fails
# when the mirror does not serve it. The
# download goes through a source list of our own, so the system's package
# lists stay as they are, and is kept in $sources for the next time.
debian_source() {
    local package=$1 version=$2 dir=$3
    local upstream=${version#*:}; upstream=${upstream%-*}
    local dsc=$sources/${package}_${version#*:}.dsc
    mkdir -p "$sources"
    if [ ! -f "$dsc" ]; then
        local apt_dir
        apt_dir=$(mktemp -d)
        chmod 755 "$apt_dir" "$sources"  # apt's download user writes there
        mkdir -p "$apt_dir/lists/partial"
        . /etc/os-release
        echo "deb-src http://deb.debian.org/debian $VERSION_CODENAME main" >"$apt_dir/sources.list"
        local apt=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
                   -o "Dir::State::Lists=$apt_dir/lists" -o Debug::NoLocking=1)
        # A mirror that lacks the package's files leaves only its .dsc: that
        # goes too, so that the next run asks again.
        if ! apt-get "${apt[@]}" -qq update ||
           ! (cd "$sources" && apt-get "${apt[@]}" -qq --download-only source "$package=$version" >/dev/null); then
            rm -rf "$apt_dir" "$sources/${package}_${version#*:}"* "$sources/${package}_${upstream}".orig*
            return 1
        fi
        rm -rf "$apt_dir"
    fi
    local into=$dir/$package-$upstream
    dpkg-source --no-check -x "$dsc" "$into" >/dev/null || return 1
    echo "$into"
}

# GeographicLib for Windows, built once from Debian's source of the version
# installed here; sets $geo to its prefix.
build_geographiclib() {
    local version
    version=$(dpkg-query -W -f='${Version}' libgeographiclib-dev)
    geo=$cache/geographiclib-$version
    [ -f "$geo/.done" ] && return
    echo "Building GeographicLib $version for Windows (once) ..."
    local work src
    work=$(mktemp -d)
    src=$(debian_source geographiclib "$version" "$work")
    cmake -S "$src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_DOCUMENTATION=OFF -DBUILD_MANPAGES=OFF \
        -DCMAKE_INSTALL_PREFIX="$geo" >/dev/null
    cmake --build "$work/build" -j "$jobs" >/dev/null
    cmake --install "$work/build" >/dev/null
    touch "$geo/.done"
    rm -rf "$work"
}

# use_utf8_locale
# Wine takes the encoding of Unix file names from the locale: without a UTF-8
# one (a plain container sets no LANG) a Windows program cannot create a file
# named in Hangul. C.UTF-8 is built into Debian's C library.
use_utf8_locale() {
    [ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
}

# start_wine PREFIX
# A Wine prefix of the build's own, without display, Mono or Gecko installers,
# and one Wine server for the whole run: left to themselves, tests run side
# by side each start one as the last ends, and some lose their connection.
start_wine() {
    export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    use_utf8_locale
    unset DISPLAY
    mkdir -p "$WINEPREFIX"
    /usr/lib/wine/wineserver64 -k 2>/dev/null || true
    /usr/lib/wine/wineserver64 -p
    trap '/usr/lib/wine/wineserver64 -k 2>/dev/null || true' EXIT
    # The prefix is made once, before any test's time starts counting.
    /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
}
