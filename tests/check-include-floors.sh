#!/usr/bin/env bash
# The module's folders are floors: a file includes only from its own floor and
# the floors below it, by a path from the source root, and no two files (a
# header and its source counted as one) include each other, directly or round
# a longer loop. Everything above the module (the host, the tests, the
# benchmark) may include any floor.
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 1

# Ground floor first.
floors="host_interface resources toolkit parameters panel plugin"
declare -A floor=([host_interface]=0 [resources]=0 [toolkit]=1 [parameters]=2 [panel]=3 [plugin]=4)

fail=0
bad() { echo "FAIL: $*"; fail=1; }

unit() { local p=${1%.*}; echo "$p"; }

edges=$(mktemp)
trap 'rm -f "$edges"' EXIT

for folder in $floors; do
    [ -d "$folder" ] || { bad "no folder $folder"; continue; }
    while IFS= read -r file; do
        from=${floor[$folder]}
        echo "$(unit "$file") $(unit "$file")" >>"$edges"
        while IFS=: read -r line target; do
            [ -f "$target" ] || { bad "$file:$line includes \"$target\", not a path from the source root"; continue; }
            top=${target%%/*}
            to=${floor[$top]:-}
            if [ -z "$to" ]; then
                bad "$file:$line includes $target, outside the module's floors"
            elif [ "$to" -gt "$from" ]; then
                bad "$file:$line includes $target: $top/ is a floor above $folder/"
            fi
            [ "$(unit "$target")" = "$(unit "$file")" ] || echo "$(unit "$file") $(unit "$target")" >>"$edges"
        done < <(awk 'match($0, /^[ \t]*#[ \t]*include[ \t]*"[^"]*"/) {
                          target = substr($0, RSTART, RLENGTH); sub(/^[^"]*"/, "", target); sub(/"$/, "", target)
                          print FNR ":" target }' "$file")
    done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.rc' \) | sort)
done

# tsort names the files of every loop it finds.
if ! loops=$(tsort "$edges" 2>&1 >/dev/null) || [ -n "$loops" ]; then
    bad "files that include each other:"$'\n'"$(sed -n 's/^tsort: //p' <<<"$loops" | grep -v 'input contains a loop')"
fi

[ "$fail" = 0 ] && echo "include floors: $floors, in order; no loops"
exit $fail
