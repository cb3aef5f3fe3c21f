#!/usr/bin/env bash
# Starts the Windows build (dist/nmea_reader_final, which scripts/windows.sh
# makes) under Wine on this Debian machine, the way a newcomer would try it:
#   - Debian's wine64 puts no "wine" on the PATH: /usr/lib/wine/wine64;
#   - a Wine prefix of its own (~/.local/share/nmea-reader-wine, or
#     WINEPREFIX), made on the first run without the Mono and Gecko
#     installers that a new prefix otherwise offers;
#   - Windows' fonts mapped to the Linux fonts that stand in for them, once
#     per prefix: Arial to Liberation Sans (its metric twin), the interface
#     fonts (Tahoma, Segoe UI, MS Shell Dlg) to Liberation Sans, the Korean
#     ones (Malgun Gothic, Gulim) to Noto Sans CJK KR. Without a mapping (or
#     Debian's fonts-wine) Latin text falls back to a serif font.
# Arguments go to the program; `tools/wine.sh --prefix-only` only makes the
# prefix. A display is needed (DISPLAY, e.g. Xvfb's).
set -euo pipefail
cd "$(dirname "$0")/.."
exe=dist/nmea_reader_final/nmea_reader_final.exe
wine=/usr/lib/wine/wine64
export WINEPREFIX=${WINEPREFIX:-$HOME/.local/share/nmea-reader-wine}
export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=${WINEDEBUG:--all}
# Wine names Unix files in the locale's encoding: Hangul needs a UTF-8 one.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8

if [ ! -f "$WINEPREFIX/.nmea-reader-fonts" ]; then
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1
    replace() { "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$1" /d "$2" /f >/dev/null 2>&1; }
    for font in Arial Tahoma "Segoe UI" "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif"; do
        replace "$font" "Liberation Sans"
    done
    for font in "Malgun Gothic" "맑은 고딕" Gulim "굴림" Dotum "돋움"; do
        replace "$font" "Noto Sans CJK KR"
    done
    "$wine" wineboot --shutdown >/dev/null 2>&1 || true
    touch "$WINEPREFIX/.nmea-reader-fonts"
fi
[ "${1:-}" = --prefix-only ] && exit 0
[ -f "$exe" ] || { echo "No $exe yet: bash scripts/windows.sh makes it." >&2; exit 2; }
exec "$wine" "$exe" "$@"
