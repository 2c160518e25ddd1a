#!/usr/bin/env bash
# SIGINT, SIGTERM and SIGHUP to ./fx, and Ctrl+C typed on its terminal,
# during a run on a large image, at several moments of it: afterwards the
# output is either the earlier one, byte for byte, with status 3, or the
# complete new one with status 0, and no other file is left. The input is
# slow to decode and the output quick to write, so the first moment falls
# before the output is written.
# shellcheck source=tests/scripts/lib.sh
source "$(dirname "$0")/lib.sh"
cd "$scratch" || exit 1
make_large_image large.png 8000x6000
make_small_image earlier.bmp
mkdir out

start=$(date +%s%N)
"$fx" apply --gamma 2.2 large.png -o whole.bmp >/dev/null || fail "the run without a signal"
whole_ms=$(( ($(date +%s%N) - start) / 1000000 ))

# stop_at HOW SECONDS: runs the apply into out/result.bmp and stops it that
# way after SECONDS; leaves its status in $status.
stop_at() {
    local how=$1 delay=$2 run
    if [ "$how" = Ctrl+C ]; then
        # On a terminal of its own (script's); the key goes in through it.
        # script gives back no status of its own worth reading. The command
        # line runs in bash whatever the user's $SHELL: the terminal's SIGINT
        # reaches that shell too, and only bash waits for its child to end
        # (a shell such as dash dies at once and never writes the status).
        rm -f status.txt
        (sleep "$delay"; printf '\003'; sleep 0.2) |
            SHELL=$BASH script -qfc "$(printf '%q ' "$fx" apply --gamma 2.2 large.png -o out/result.bmp) 2>err.txt; echo \$? >status.txt" \
                /dev/null >/dev/null 2>&1
        status=$(cat status.txt 2>/dev/null || echo "none")
        return
    fi
    fx_background apply --gamma 2.2 large.png -o out/result.bmp >/dev/null 2>err.txt
    run=$!
    sleep "$delay"
    kill -"$how" "$run" 2>/dev/null
    wait "$run"
    status=$?
}

for how in INT TERM HUP Ctrl+C; do
    by_host=0
    for percent in 30 60 90; do
        cp earlier.bmp out/result.bmp
        stop_at "$how" "$(awk -v ms="$whole_ms" -v p="$percent" 'BEGIN { printf "%.3f", ms * p / 100000 }')"
        case $status in
        3) cmp -s earlier.bmp out/result.bmp || fail "$how at $percent%: stopped, but the earlier output changed" ;;
        0) cmp -s whole.bmp out/result.bmp || fail "$how at $percent%: success, but the output is not the whole one" ;;
        *) fail "$how at $percent%: status $status ($(cat err.txt))" ;;
        esac
        # The first moment falls before the output is written: the request
        # must have reached the host.
        [ "$percent" != 30 ] || [ "$status" = 3 ] || fail "$how at $percent%: not stopped (status $status)"
        [ "$(files_in out)" = result.bmp ] || fail "$how at $percent%: left $(files_in out | tr '\n' ' ')"
        grep -qF "$fx: large.png: stopped by the user" err.txt && by_host=$((by_host + 1))
    done
    # Not every stop may have come before the host started.
    [ "$by_host" -gt 0 ] || fail "$how: the host itself never reported a stop"
done
finish
