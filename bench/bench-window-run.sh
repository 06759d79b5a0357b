#!/usr/bin/env bash
# The automatic run in the real window, from the click on 自动识别 to the row of the last
# frame in the boxes it saves, for a clip at any size (3840 x 2160 at 25 fps plays in time
# when this stays under the clip's length):
#
#   xvfb-run -a -s "-screen 0 1920x1080x24" bench/bench-window-run.sh build VIDEO [repetitions]
#
# prints, for each run, the seconds and the CPU seconds of the whole program, then their
# medians; the boxes of the last run are left in bench-window-run.csv beside VIDEO.
set -euo pipefail
build=$(realpath "$1")
video=$(realpath "$2")
repetitions=${3:-5}
frames=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$video")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$build/tools/layoutprobe" > "$scratch/layout" 2>/dev/null
read -r _ _ bx by bw bh < <(grep "^pushButton_2 0 " "$scratch/layout")
export SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR=$scratch

seconds=() cpu=()
for ((turn = 1; turn <= repetitions; ++turn)); do
    rows=$scratch/rows.csv
    rm -f "$rows"
    "$build/kestrovix" --boxes "$rows" "$video" > "$scratch/log" 2>&1 &
    program=$!
    window=$(xdotool search --sync --onlyvisible --name "^Kestrovix" | head -1)
    sleep 1.5  # the window laid out and idle
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove $((X + bx + bw / 2)) $((Y + by + bh / 2))
    ticks=$(getconf CLK_TCK)
    cpuBefore=$(awk '{print $14 + $15}' "/proc/$program/stat")
    start=$(date +%s.%N)
    xdotool click 1
    until grep -q "^$frames," "$rows" 2> /dev/null; do
        kill -0 "$program" 2> /dev/null || { echo "bench-window-run: the program ended early" >&2; cat "$scratch/log" >&2; exit 1; }
        sleep 0.02
    done
    end=$(date +%s.%N)
    cpuAfter=$(awk '{print $14 + $15}' "/proc/$program/stat")
    kill "$program"
    wait "$program" 2> /dev/null || true
    cp "$rows" "$(dirname "$video")/bench-window-run.csv"
    seconds+=("$(echo "$end - $start" | bc -l)")
    cpu+=("$(echo "($cpuAfter - $cpuBefore) / $ticks" | bc -l)")
    printf 'run %d: %.2f s, %.2f s of CPU\n' "$turn" "${seconds[-1]}" "${cpu[-1]}"
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf 'median of %d frames: %.2f s (%.1f frames a second), %.2f s of CPU\n' "$frames" "$(median "${seconds[@]}")" \
    "$(echo "$frames / $(median "${seconds[@]}")" | bc -l)" "$(median "${cpu[@]}")"
