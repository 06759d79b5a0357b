#!/usr/bin/env bash
# What finding events costs kestrovix-batch: the same run without and with them, in turn,
# run after run, in the order ABCCBA:
#
#   bench/bench-events.sh BUILD VIDEO [pairs] [-- OPTIONS...]
#
# A is the run with OPTIONS; B adds --events; C adds --events --event-clips. Prints each
# pair's seconds, the medians, and the medians of B's and C's time over A's within a pair.
source "$(dirname "$0")/abba.sh" "$@"

names=(plain events clips)
variants=("" "--events" "--events --event-clips")
abba
