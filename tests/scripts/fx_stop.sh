#!/usr/bin/env bash
# SIGINT, SIGTERM and SIGHUP to ./fx during a run on a large image, at
# several moments of it: afterwards the output is either the earlier one,
# byte for byte, with status 3, or the complete new one with status 0, and
# no other file is left. The input is slow to decode and the output quick to
# write, so the first moment falls while the image is read.
source "$(dirname "$0")/lib.sh"
cd "$scratch"
make_large_image large.png
make_small_image earlier.bmp
mkdir out

start=$(date +%s%N)
"$fx" apply --gamma 2.2 large.png -o whole.bmp >/dev/null || fail "the run without a signal"
whole_ms=$(( ($(date +%s%N) - start) / 1000000 ))

for signal in INT TERM HUP; do
    for percent in 30 60 90; do
        cp earlier.bmp out/result.bmp
        fx_background apply --gamma 2.2 large.png -o out/result.bmp >/dev/null 2>err.txt
        run=$!
        sleep "$(awk -v ms="$whole_ms" -v p="$percent" 'BEGIN { printf "%.3f", ms * p / 100000 }')"
        kill -"$signal" "$run" 2>/dev/null
        wait "$run"
        status=$?
        case $status in
        3) cmp -s earlier.bmp out/result.bmp || fail "SIG$signal at $percent%: stopped, but the earlier output changed" ;;
        0) cmp -s whole.bmp out/result.bmp || fail "SIG$signal at $percent%: success, but the output is not the whole one" ;;
        *) fail "SIG$signal at $percent%: status $status ($(cat err.txt))" ;;
        esac
        # The first moment falls before the output is written: the request
        # must have reached the host.
        [ "$percent" != 30 ] || [ "$status" = 3 ] || fail "SIG$signal at $percent%: not stopped (status $status)"
        [ "$(files_in out)" = result.bmp ] || fail "SIG$signal at $percent%: left $(files_in out | tr '\n' ' ')"
    done
done
finish
