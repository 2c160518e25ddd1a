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

# The panel is up (and the host's stop handler in place) well within this.
readonly kPanelSeconds=4

for how in INT TERM HUP; do
    fx_background panel --parms "0 20 10 10 10" >out.txt 2>err.txt
    run=$!
    sleep "$kPanelSeconds"
    kill -"$how" "$run" 2>/dev/null
    wait "$run"
    status=$?
    [ "$status" = 3 ] || fail "$how on an open panel: status $status ($(cat err.txt))"
    grep -q 'cancelled; no parameters accepted' err.txt || fail "$how on an open panel said: $(cat err.txt)"
    [ ! -s out.txt ] || fail "$how on an open panel printed: $(cat out.txt)"
done
finish
