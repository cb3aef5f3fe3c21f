#!/usr/bin/env bash
# Sets up, builds (Release) and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/app/nmea_reader_final ]; then
    exec build/app/nmea_reader_final
fi
echo "The decoding core is built; the main window is not part of this build yet."
