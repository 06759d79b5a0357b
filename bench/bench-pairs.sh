#!/usr/bin/env bash
# Two builds of the program, run in turn on the same clip, pair after pair:
#
#   bench/bench-pairs.sh batch BUILD_A BUILD_B VIDEO [pairs]
#   xvfb-run -a -s "-screen 0 1920x1080x24" bench/bench-pairs.sh window BUILD_A BUILD_B VIDEO [pairs]
#
# batch: kestrovix-batch on VIDEO; window: the automatic run in the real window, as
# bench-window-run.sh times it. Prints each pair's seconds, then the medians of both, the
# median of B's time over A's within a pair, and in how many pairs B was the faster; for
# batch, whether the rows of their last runs are the same. On a shared machine the time of
# a run drifts by a tenth from one minute to the next: a ratio within a pair, its runs
# seconds apart and taken in the order ABBA, shows a change of a few hundredths where
# whole runs compared one after the other do not.
set -euo pipefail
kind=$1
builds=("$(realpath "$2")" "$(realpath "$3")")
video=$(realpath "$4")
pairs=${5:-20}
[[ $kind == batch || $kind == window ]] || { echo "bench-pairs: batch or window, not $kind" >&2; exit 2; }
here=$(dirname "$(realpath "$0")")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Seconds and CPU seconds of one run of build $1 (0 or 1).
runOnce() {
    local build=${builds[$1]}
    if [[ $kind == batch ]]; then
        mkdir -p "$scratch/rows$1"
        local TIMEFORMAT='%R %U %S'
        { time "$build/kestrovix-batch" --quiet --force --out "$scratch/rows$1" "$video" > /dev/null; } 2> "$scratch/time"
        awk 'END { printf "%s %.2f\n", $1, $2 + $3 }' "$scratch/time"
    else
        "$here/bench-window-run.sh" "$build" "$video" 1 | awk '/^run 1:/ { print $3, $5 }'
    fi
}

wall=("" "") cpu=("" "") seconds=(0 0) ratios=""
for ((pair = 1; pair <= pairs; ++pair)); do
    order=(0 1)
    ((pair % 2 == 0)) && order=(1 0)

    for side in "${order[@]}"; do
        read -r seconds[$side] cpuSeconds < <(runOnce "$side")
        wall[$side]+=" ${seconds[$side]}"
        cpu[$side]+=" $cpuSeconds"
    done
    ratio=$(echo "${seconds[1]} / ${seconds[0]}" | bc -l)
    ratios+=" $ratio"
    printf 'pair %d: A %.2f s, B %.2f s, B/A %.3f\n' "$pair" "${seconds[0]}" "${seconds[1]}" "$ratio"
done
median() { printf '%s\n' $1 | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf 'A %s: median %.3f s, %.2f s of CPU\n' "${builds[0]}" "$(median "${wall[0]}")" "$(median "${cpu[0]}")"
printf 'B %s: median %.3f s, %.2f s of CPU\n' "${builds[1]}" "$(median "${wall[1]}")" "$(median "${cpu[1]}")"
printf 'B/A within a pair: median %.3f, B the faster in %d of %d pairs\n' "$(median "$ratios")" \
    "$(printf '%s\n' $ratios | awk '$1 < 1' | wc -l)" "$pairs"
if [[ $kind == batch ]]; then
    name=$(basename "${video%.*}")
    if cmp -s "$scratch/rows0/$name.boxes.csv" "$scratch/rows1/$name.boxes.csv"; then
        echo "same rows: yes"
    else
        echo "same rows: no"
    fi
fi
