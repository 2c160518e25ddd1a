#!/usr/bin/env bash
# The module's folders are floors: a file includes only from its own floor and
# the floors below it, by a path from the source root, and no two files (a
# header and its source counted as one) include each other, directly or round
# a longer loop. The host's folders are floors of their own above the
# module's, by the same rules. The tests and the benchmark may include any
# floor, but nothing outside the image layer includes its per-format openers.
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 1

# Ground floor first.
floors="host_interface resources toolkit parameters panel plugin"
declare -A floor=([host_interface]=0 [resources]=0 [toolkit]=1 [parameters]=2 [panel]=3 [plugin]=4)

# The host's, the image layer first. It includes nothing else of ours but
# the colour models host_interface/ holds; the folders above it may include
# the module's floors and the frame library's interface too. Two folders on
# one floor include nothing of each other.
host_floors="host/imageio host/driver host/run host/panel_window host/program"
declare -A host_floor=([host/imageio]=0 [host/driver]=1 [host/run]=2 [host/panel_window]=2 [host/program]=3)

fail=0
bad() { echo "FAIL: $*"; fail=1; }


edges=$(mktemp)
trap 'rm -f "$edges"' EXIT

# Sets `why` to the reason `folder`, a module floor, may not include
# `target`, or to nothing if it may (no subshell: it runs once an include).
module_rule() {
    local folder=$1 target=$2 top=${2%%/*}
    local to=${floor[$top]:-}
    why=
    if [ -z "$to" ]; then
        why="outside the module's floors"
    elif [ "$to" -gt "${floor[$folder]}" ]; then
        why="$top/ is a floor above $folder/"
    fi
}

# The same for `folder`, a host floor.
host_rule() {
    local folder=$1 target=$2 from=${host_floor[$1]}
    local two=${target%/*}
    local to=${host_floor[$two]:-}
    why=
    if [ -n "$to" ]; then
        [ "$two" = "$folder" ] || [ "$to" -lt "$from" ] || why="$two/ is not a floor below $folder/"
    elif [ "$from" = 0 ]; then
        [ "$target" = host_interface/color_models.h ] || why="outside the image layer"
    elif [ -z "${floor[${target%%/*}]:-}" ] && [ "$two" != host/frame ]; then
        why="outside the host's and the module's floors"
    fi
}

for folder in $floors $host_floors; do
    [ -d "$folder" ] || { bad "no folder $folder"; continue; }
    rule=module_rule
    [ -n "${host_floor[$folder]:-}" ] && rule=host_rule
    while IFS= read -r file; do
        # A header and its source are one unit.
        unit=${file%.*}
        echo "$unit $unit" >>"$edges"
        while IFS=: read -r line target; do
            [ -f "$target" ] || { bad "$file:$line includes \"$target\", not a path from the source root"; continue; }
            $rule "$folder" "$target"
            [ -z "$why" ] || bad "$file:$line includes $target: $why"
            [ "${target%.*}" = "$unit" ] || echo "$unit ${target%.*}" >>"$edges"
        done < <(awk 'match($0, /^[ \t]*#[ \t]*include[ \t]*"[^"]*"/) {
                          target = substr($0, RSTART, RLENGTH); sub(/^[^"]*"/, "", target); sub(/"$/, "", target)
                          print FNR ":" target }' "$file")
    done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.rc' \) | sort)
done

# The per-format openers are the image layer's own: its users open files
# through image_reader.h and image_writer.h.
private=host/imageio/format_openers.h
while IFS=: read -r file line _; do
    bad "$file:$line includes $private, which only host/imageio/ includes"
done < <(grep -rn --include='*.h' --include='*.cpp' "#include \"$private\"" $floors host tests bench 2>/dev/null |
         grep -v '^host/imageio/')

# tsort names the files of every loop it finds.
if ! loops=$(tsort "$edges" 2>&1 >/dev/null) || [ -n "$loops" ]; then
    bad "files that include each other:"$'\n'"$(sed -n 's/^tsort: //p' <<<"$loops" | grep -v 'input contains a loop')"
fi

[ "$fail" = 0 ] && echo "include floors: $floors, then $host_floors, in order; no loops"
exit $fail
