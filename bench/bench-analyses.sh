#!/usr/bin/env bash
# What the analyses cost kestrovix-batch: the same run without them, with identities only,
# and with a line, two zones, loitering, a heat map and speed lines, in turn, run after
# run, in the order ABCCBA:
#
#   bench/bench-analyses.sh BUILD VIDEO [pairs] [-- OPTIONS...]
#
# The lines and zones are placed at fractions of the video's picture. Prints each pair's
# seconds, the medians, and the medians of B's and C's time over A's within a pair.
source "$(dirname "$0")/abba.sh" "$@"

IFS=, read -r w h < <(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$video")
at() { echo $(( $1 * w / 100 )),$(( $2 * h / 100 )); }
analyses="--line $(at 0 60),$(at 100 60)"
analyses+=" --zone $(at 10 40),$(at 50 40),$(at 50 95),$(at 10 95) --zone $(at 50 30),$(at 90 30),$(at 90 90),$(at 50 90)"
analyses+=" --loiter 5 --heatmap --speed $(at 20 0),$(at 20 100):$(at 80 0),$(at 80 100):20"
names=(plain identities analyses)
variants=("" "--identities" "$analyses")
abba
