#!/usr/bin/env bash
# User-space instructions per received MT text, counted by callgrind: the library's receive loop (poll, the
# MT deliverer and a handler) against a plain loop that splits at NUL. Only the receiving loop is counted;
# the peer runs natively in a process of its own. With "framed", DG frames through the framed reader and
# decoder against a plain loop that splits frames by their length.
#   bench/messaging/callgrind.sh [BUILD_DIR] [SIZE] [COUNT] [framed]
set -euo pipefail
build=${1:-build}
size=${2:-64}
count=${3:-100000}
framed=${4:-}
bench="$build/bench/messaging_transport_bench"
[ -x "$bench" ] || { echo "callgrind.sh: $bench not built" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count_in() {  # mode function-pattern -> instructions inside it
    valgrind --tool=callgrind --callgrind-out-file="$out/$1.out" --toggle-collect="$2" \
        "$bench" "--count-$1" "$size" "$count" $framed >/dev/null 2>"$out/$1.log"
    callgrind_annotate "$out/$1.out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
}

library=$(count_in library '*drainContext*')
plain=$(count_in plain '*drainPlain*')
awk -v l="$library" -v p="$plain" -v n="$count" -v s="$size" -v f="$framed" 'BEGIN {
    printf "%s of %d bytes: library %.0f, plain splitter %.0f instructions per message, ratio %.2f\n", f == "" ? "texts" : "frames", s, l / n, p / n, l / p
}'
