# Sourced by the benchmarks that time kestrovix-batch with a few variants of its options:
# runs each variant in turn, run after run, in the order ABCCBA, and prints each pair's
# seconds, the medians, and the medians of each variant's time over the first's within a
# pair. Sourced with the caller's arguments, BUILD VIDEO [pairs] [-- OPTIONS...], it sets
# `build`, `video`, `pairs` and `options`; the caller then sets `names` and `variants`
# (options added to OPTIONS, one string each), and calls `abba`.
set -euo pipefail
build=$(realpath "$1")
video=$(realpath "$2")
pairs=${3:-9}
shift $(( $# < 3 ? $# : 3 ))
[[ ${1:-} == -- ]] && shift
options=("$@")

abba() {
    local scratch
    scratch=$(mktemp -d)
    local count=${#variants[@]} order=() runs=()
    for (( v = 0; v < count; v++ )); do order+=("$v"); done
    for (( v = count - 1; v >= 0; v-- )); do order+=("$v"); done
    for pair in $(seq "$pairs"); do
        local -A took=()
        for v in "${order[@]}"; do
            local TIMEFORMAT='%R' seconds
            # shellcheck disable=SC2086
            seconds=$( { time "$build/kestrovix-batch" --quiet --force --out "$scratch" "${options[@]}" ${variants[$v]} "$video" \
                > /dev/null; } 2>&1 )
            took[$v]+="$seconds "
        done
        local line="pair $pair:" row=""
        for (( v = 0; v < count; v++ )); do
            line+="  ${names[$v]} ${took[$v]}"
            row+="${took[$v]}"
        done
        echo "$line"
        runs+=("$row")
        unset took
    done
    median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
    for (( v = 0; v < count; v++ )); do
        echo "median seconds, ${names[$v]}: $(printf '%s\n' "${runs[@]}" | awk -v c=$((2 * v + 1)) '{ print $c; print $(c + 1) }' | median)"
    done
    for (( v = 1; v < count; v++ )); do
        echo "median ratio ${names[$v]}/${names[0]}: $(printf '%s\n' "${runs[@]}" | awk -v c=$((2 * v + 1)) '{ print ($c + $(c + 1)) / ($1 + $2) }' | median)"
    done
    rm -rf "$scratch"
}
