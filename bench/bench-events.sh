#!/usr/bin/env bash
# What finding events costs kestrovix-batch: the same run without and with them, in turn,
# run after run, in the order ABBA:
#
#   bench/bench-events.sh BUILD VIDEO [pairs] [-- OPTIONS...]
#
# A is the run with OPTIONS; B adds --events; C adds --events --event-clips. Prints each
# pair's seconds, the medians, and the medians of B's and C's time over A's within a pair.
set -euo pipefail
build=$(realpath "$1")
video=$(realpath "$2")
pairs=${3:-9}
shift $(( $# < 3 ? $# : 3 ))
[[ ${1:-} == -- ]] && shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

variants=("" "--events" "--events --event-clips")
seconds() {
    local TIMEFORMAT='%R'
    # shellcheck disable=SC2086
    { time "$build/kestrovix-batch" --quiet --force --out "$scratch" "$@" ${variants[$variant]} "$video" > /dev/null; } 2>&1
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: > "$scratch/runs"
for pair in $(seq "$pairs"); do
    line=""
    for variant in 0 1 2 2 1 0; do
        line+="$(seconds "$@") "
    done
    read -r a1 b1 c1 c2 b2 a2 <<< "$line"
    echo "pair $pair: plain $a1 $a2  events $b1 $b2  clips $c1 $c2"
    echo "$a1 $a2 $b1 $b2 $c1 $c2" >> "$scratch/runs"
done
for column in 1 3 5; do
    echo "median seconds of ${variants[$(( column / 2 ))]:-plain}: $(awk -v c=$column '{ print $c; print $(c + 1) }' "$scratch/runs" | median)"
done
echo "median ratio events/plain: $(awk '{ print ($3 + $4) / ($1 + $2) }' "$scratch/runs" | median)"
echo "median ratio clips/plain: $(awk '{ print ($5 + $6) / ($1 + $2) }' "$scratch/runs" | median)"
