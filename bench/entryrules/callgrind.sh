#!/usr/bin/env bash
# Instructions per MT4_SetEntryRules call and per baseline pass, counted by callgrind.
#   bench/entryrules/callgrind.sh [BUILD_DIR] [CALLS]
set -euo pipefail
build=${1:-build}
calls=${2:-2000}
bench="$build/bench/bench_entryrules"
[ -x "$bench" ] || { echo "callgrind.sh: $bench not built" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() {  # mode pattern -> instructions collected inside pattern
    valgrind --tool=callgrind --callgrind-out-file="$out/$1.out" --toggle-collect="$2" \
        "$bench" "--$1" "$calls" >/dev/null 2>"$out/$1.log"
    callgrind_annotate "$out/$1.out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
}

library=$(count calls '*callLibrary*')
baseline=$(count baseline-calls '*touchCells*')
awk -v l="$library" -v b="$baseline" -v n="$calls" 'BEGIN {
    printf "instructions per library call: %.0f\n", l / n
    printf "instructions per baseline pass: %.0f\n", b / n
    printf "ratio: %.2f\n", l / b
}'
# Only code run inside the library call is collected, so any allocator listed was called from it.
if callgrind_annotate "$out/calls.out" 2>/dev/null | grep -q "malloc\|operator new"; then
    echo "heap allocation seen inside the library call" >&2
    exit 1
fi
