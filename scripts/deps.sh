#!/usr/bin/env bash
# Installs what building, running and testing need, from Debian's packages.
# Idempotent and silent when everything is already there. Extra package
# names given as arguments (tools that only some scripts need) are added.
set -euo pipefail

packages=(
    build-essential cmake                      # compiler and build
    qt6-base-dev qt6-serialport-dev            # widgets, dialogs, serial port
    libqcustomplot-dev                         # charts (Qt 6 build: QCustomPlotQt6)
    libgeographiclib-dev pkgconf               # geodesy on the WGS84 ellipsoid
    libgtest-dev libbenchmark-dev              # tests and benchmarks
    clang libclang-rt-14-dev                   # sanitizer and fuzzer runtimes
    clang-format                               # the tree's formatting, checked by the tests
    fonts-noto-cjk fonts-liberation2           # Hangul glyphs; a metric twin of Arial
    fonts-dejavu-core                          # the wide default font of Debian and Ubuntu desktops
    ca-certificates                            # the authorities TLS casters are checked against
    openssl                                    # self-signed certificates for the NTRIP tests
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
