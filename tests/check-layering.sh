#!/usr/bin/env bash
# Data flows one way through the folders: each includes only its own headers and those of
# the folders below it. At the bottom the sources, identities, interruptions, installation
# and tuning; analysis, methods and results on them; the recognitions in pipelines/ on
# all of those; then the window's choosers, the sound, the console program, and the window.
# The one exception: the window's slots, which live with the recognitions and are members
# of the window, include what the window does.
#   tests/check-layering.sh SOURCE_ROOT
set -euo pipefail
root=$(cd "$1" && pwd)
failed=0

# below FOLDER: the folders FOLDER may include from, itself first.
below() {
    case $1 in
    sources | identities | interruption | installation | tuning) echo "$1" ;;
    analysis) echo analysis identities sources ;;
    methods) echo methods identities ;;
    results) echo results identities sources analysis ;;
    pipelines) echo pipelines sources identities analysis methods results ;;
    choosers) echo choosers pipelines sources identities analysis methods results ;;
    audio) echo audio installation ;;
    batch) echo batch pipelines sources identities analysis methods results tuning interruption ;;
    app) echo app audio choosers pipelines sources identities analysis methods results tuning interruption installation ;;
    esac
}
folders=(sources identities interruption installation tuning analysis methods results pipelines choosers audio batch app)

# The folder a project header lies in, or nothing: a path is taken from the including
# file's folder, as the compiler does; a bare name is looked for in every folder.
home_of() {
    local from=$1 header=$2 path folder
    if [[ $header == */* ]]; then
        path=$(realpath -m "$root/$from/$header")
        [ -e "$path" ] || return 0
        folder=${path#"$root"/}
        [ "$folder" != "$path" ] && echo "${folder%%/*}"
        return 0
    fi
    for folder in "${folders[@]}"; do
        [ -e "$root/$folder/$header" ] && echo "$folder"
    done
    return 0
}

for folder in "${folders[@]}"; do
    for file in "$root/$folder"/*.h "$root/$folder"/*.hpp "$root/$folder"/*.cpp; do
        [ -e "$file" ] || continue
        allowed=" $(below "$folder") "
        [ "$folder/$(basename "$file")" = pipelines/recognitionslots.cpp ] && allowed=" $(below app) "
        # Quoted or bracketed, however the line is indented or spaced.
        while read -r header; do
            case $header in ui_*.h) continue ;; esac
            for home in $(home_of "$folder" "$header"); do
                if [[ $allowed != *" $home "* ]]; then
                    echo "$folder/$(basename "$file") includes \"$header\" from $home/, which is above it" >&2
                    failed=1
                fi
            done
        done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]\([^>"]*\)[>"].*/\1/p' "$file")
    done
done
exit $failed
