#!/usr/bin/env bash
# The layering check catches each way an include can reach upwards, planted in a copy of
# the folders: from a .hpp file, indented, by a path that climbs out of the folder, and
# from the sound; and it lets the copy pass without them.
#   tests/check-layering-planted.sh SOURCE_ROOT
set -euo pipefail
source_root=$1
check=$(dirname "$0")/check-layering.sh
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
for folder in sources identities interruption installation tuning analysis methods results pipelines choosers audio batch app; do
    cp -r "$source_root/$folder" "$copy/"
done
"$check" "$copy" || { echo "the copy fails before anything is planted" >&2; exit 1; }

printf '#include "runoptions.h"\n' > "$copy/methods/planted.hpp"
printf 'int x;\n   #  include "kestrovix.h"\n' > "$copy/results/planted.cpp"
printf '#include "../app/kestrovix.h"\n' > "$copy/sources/planted.h"
printf '#include <sourcechooser.h>\n' > "$copy/audio/planted.cpp"
if messages=$("$check" "$copy" 2>&1); then
    echo "planted upward includes pass the check" >&2
    exit 1
fi
status=0
for planted in methods/planted.hpp results/planted.cpp sources/planted.h audio/planted.cpp; do
    grep -q "^$planted includes" <<< "$messages" || { echo "not caught: $planted" >&2; status=1; }
done
exit $status
