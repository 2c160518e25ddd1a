#!/usr/bin/env bash
# Runs one fuzz target for a bounded time and fails on any finding:
#   fuzz.sh TARGET WORK [SEEDS...]
# The run starts from a fresh corpus in WORK/corpus, seeded from the SEEDS
# folders that exist; a finding's input and log stay in WORK.
# FX_FUZZ_SECONDS sets the time (default 60). Prints one line: executions,
# corpus size, result; on a finding, the end of the target's log.
set -uo pipefail
exe=$1
work=$2
shift 2
seconds=${FX_FUZZ_SECONDS:-60}
name=$(basename "$exe")

rm -rf "$work"
mkdir -p "$work/corpus"
seeds=()
for dir in "$@"; do
    [ -d "$dir" ] && seeds+=("$dir")
done

cd "$work" || exit 1
"$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$work/" corpus "${seeds[@]}" >log 2>&1
status=$?

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' log)
units=$(find corpus -type f | wc -l)
if [ "$status" = 0 ]; then
    printf '%s: %s executions, %s inputs in the corpus, no findings in %s s\n' "$name" "${runs:-?}" "$units" "$seconds"
    exit 0
fi
printf '%s: FINDING (log and input in %s/)\n' "$name" "$work"
grep -v '^#\|^INFO\|^\s*"' log | tail -40
exit 1
