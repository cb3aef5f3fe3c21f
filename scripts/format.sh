#!/usr/bin/env bash
# Formats the C++ sources with the tree's .clang-format (Debian 12's
# clang-format 14), or with --check lists the files that differ and fails,
# changing nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
# Tracked files and new ones not yet added (what .gitignore leaves out stays out).
mapfile -t sources < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.hpp')
if [ "${1:-}" = "--check" ]; then
    if ! clang-format --dry-run --Werror "${sources[@]}" 2>/dev/null; then
        clang-format --dry-run "${sources[@]}" 2>&1 | grep -oE '^[^ :]+\.[ch]pp:[0-9]+:[0-9]+: (warning|error)' |
            cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
        echo "Run: bash scripts/format.sh"
        exit 1
    fi
else
    clang-format -i "${sources[@]}"
fi
