#!/usr/bin/env bash
# Runs every fuzz target of a native FX_FUZZ build (BUILD/fuzz/*_fuzz) for a
# bounded time, all of them at once, each on a scratch copy of its seeds
# (tests/fuzz/corpus/<target>/ and the generated binary seeds), and fails on
# any finding. FX_FUZZ_SECONDS sets the time per target (default 60).
# Prints one line per target: executions, corpus size, result.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
seconds=${FX_FUZZ_SECONDS:-60}
work=$build/fuzz-run
rm -rf "$work"
mkdir -p "$work"
"$root/tests/fuzz/make-seeds.sh" "$work/generated" || exit 1

targets=()
for exe in "$build"/fuzz/*_fuzz; do
    name=$(basename "$exe")
    targets+=("$name")
    mkdir -p "$work/$name/corpus"
    seeds=()
    for dir in "$root/tests/fuzz/corpus/$name" "$work/generated/$name"; do
        [ -d "$dir" ] && seeds+=("$dir")
    done
    (
        cd "$work/$name" &&
        "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
               -artifact_prefix="$work/$name/" corpus "${seeds[@]}" >log 2>&1
        echo $? >rc
    ) &
done
wait

status=0
printf "%-20s %12s %8s  %s\n" target executions "new inputs" result
for name in "${targets[@]}"; do
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name/log")
    units=$(ls "$work/$name/corpus" | wc -l)
    if [ "$(cat "$work/$name/rc")" = 0 ]; then
        result="no findings in ${seconds} s"
    else
        result="FINDING (log and input in $work/$name/)"
        status=1
    fi
    printf '%-20s %12s %8s  %s\n' "$name" "${runs:-?}" "$units" "$result"
done
for name in "${targets[@]}"; do
    if [ "$(cat "$work/$name/rc")" != 0 ]; then
        echo "---- $name"
        grep -v '^#\|^INFO\|^\s*"' "$work/$name/log" | tail -40
    fi
done
exit $status
