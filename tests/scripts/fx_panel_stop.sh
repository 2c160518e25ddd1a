#!/usr/bin/env bash
# Ctrl+C, SIGTERM and SIGHUP to ./fx while its panel is open on a display:
# the panel is cancelled as closing it is, status 3, and no text is printed
# or remembered.
# shellcheck source=tests/scripts/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=cmake/display.sh
source "$root/cmake/display.sh"
start_display || { echo "FAIL: no X server for the panel" >&2; exit 1; }
trap 'stop_display; rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1

# ./fx keeps its run's files in TMPDIR; among them the one the host makes
# once its stop handler is in place (cmake/wine-session.sh).
mkdir -p tmp
ready_file() { compgen -G "$scratch/tmp/wine-run.*/stop-handler" >/dev/null; }

for how in INT TERM HUP; do
    TMPDIR=$scratch/tmp fx_background panel --parms "0 20 10 10 10" >out.txt 2>err.txt
    run=$!
    for _ in $(seq 600); do
        ready_file && break
        sleep 0.1
    done
    ready_file || fail "$how: the host never took its stop handler"
    # The panel's window comes a moment after the handler.
    sleep 1
    kill -"$how" "$run" 2>/dev/null
    wait "$run"
    status=$?
    [ "$status" = 3 ] || fail "$how on an open panel: status $status ($(cat err.txt))"
    grep -q 'cancelled; no parameters accepted' err.txt || fail "$how on an open panel said: $(cat err.txt)"
    [ ! -s out.txt ] || fail "$how on an open panel printed: $(cat out.txt)"
done
finish
