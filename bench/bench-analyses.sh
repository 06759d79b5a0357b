#!/usr/bin/env bash
# What the analyses cost kestrovix-batch: the same run without them, with identities only,
# and with a line, two zones, loitering, a heat map and speed lines, in turn, run after
# run, in the order ABCCBA:
#
#   bench/bench-analyses.sh BUILD VIDEO [pairs] [-- OPTIONS...]
#
# The lines and zones are placed at fractions of the video's picture. Prints each run's
# seconds, the medians, and the medians of B's and C's time over A's within a pair.
set -euo pipefail
build=$(realpath "$1")
video=$(realpath "$2")
pairs=${3:-9}
shift $(( $# < 3 ? $# : 3 ))
[[ ${1:-} == -- ]] && shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

IFS=, read -r w h < <(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$video")
at() { echo $(( $1 * w / 100 )),$(( $2 * h / 100 )); }
analyses="--line $(at 0 60),$(at 100 60)"
analyses+=" --zone $(at 10 40),$(at 50 40),$(at 50 95),$(at 10 95) --zone $(at 50 30),$(at 90 30),$(at 90 90),$(at 50 90)"
analyses+=" --loiter 5 --heatmap --speed $(at 20 0),$(at 20 100):$(at 80 0),$(at 80 100):20"
variants=("" "--identities" "$analyses")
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
    echo "pair $pair: plain $a1 $a2  identities $b1 $b2  analyses $c1 $c2"
    echo "$a1 $a2 $b1 $b2 $c1 $c2" >> "$scratch/runs"
done
names=(plain identities analyses)
for column in 1 3 5; do
    echo "median seconds, ${names[$(( column / 2 ))]}: $(awk -v c=$column '{ print $c; print $(c + 1) }' "$scratch/runs" | median)"
done
echo "median ratio identities/plain: $(awk '{ print ($3 + $4) / ($1 + $2) }' "$scratch/runs" | median)"
echo "median ratio analyses/plain: $(awk '{ print ($5 + $6) / ($1 + $2) }' "$scratch/runs" | median)"
echo "median ratio analyses/identities: $(awk '{ print ($5 + $6) / ($3 + $4) }' "$scratch/runs" | median)"
