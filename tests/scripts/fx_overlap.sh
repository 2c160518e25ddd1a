#!/usr/bin/env bash
# Runs of ./fx that overlap never disturb one another: a short apply that
# ends while a long one is running, and a panel screenshot beside an apply,
# all end with status 0 and the outputs each gives alone; a run from a shell
# with another TMPDIR joins the session rather than starting a second server
# on its prefix; eight runs writing one output at once all end with status
# 0 and leave that output whole; and a panel on a display opens in a session
# that runs without one began.
# shellcheck source=tests/scripts/lib.sh
source "$(dirname "$0")/lib.sh"
cd "$scratch" || exit 1
make_large_image large.bmp
make_small_image small.png
mkdir alone together

# Each run alone first: the outputs every overlapping run must give.
"$fx" apply --gamma 2.2 large.bmp -o alone/large.png >/dev/null || fail "the long run alone"
"$fx" apply --gamma 0.5 small.png -o alone/small.png >/dev/null || fail "the short run alone"
"$fx" panel --parms "0 20 10 5 10" --screenshot alone/panel.png >/dev/null || fail "the panel alone"

fx_background apply --gamma 2.2 large.bmp -o together/large.png >/dev/null
long=$!
sleep 0.3
"$fx" apply --gamma 0.5 small.png -o together/small.png >/dev/null || fail "the short run beside a long one"
kill -0 "$long" 2>/dev/null || fail "the long run ended before the short one: no overlap was tested"
wait "$long" || fail "the long run, after a short one ended beside it: status $?"
cmp -s alone/large.png together/large.png || fail "the long run's output differs from its output alone"
cmp -s alone/small.png together/small.png || fail "the short run's output differs from its output alone"

# The Wine servers running for a prefix: Wine names a server's folder after
# the prefix's device and inode.
servers_of() {
    local name count=0 pid
    name=$(printf 'server-%x-%x' "0x$(stat -c %D "$1")" "$(stat -c %i "$1")")
    for pid in $(pgrep -x wineserver32; pgrep -x wineserver64); do
        [ "$(basename "$(readlink "/proc/$pid/cwd")")" != "$name" ] || count=$((count + 1))
    done
    echo "$count"
}
prefix=${FX_WINEPREFIX:-${FX_WIN32_BUILD_DIR:-$root/build/win32}/fx-wineprefix}
mkdir apart other-tmp
fx_background apply --gamma 2.2 large.bmp -o apart/large.png >/dev/null
long=$!
sleep 0.3
TMPDIR=$scratch/other-tmp "$fx" apply --gamma 0.5 small.png -o apart/small.png >/dev/null ||
    fail "a run from a shell with another TMPDIR"
kill -0 "$long" 2>/dev/null || fail "the long run ended before the other shell's: no overlap was tested"
servers=$(servers_of "$prefix")
[ "$servers" = 1 ] || fail "$servers Wine servers for one prefix after a run with another TMPDIR"
wait "$long" || fail "the long run beside another shell's: status $?"
cmp -s alone/small.png apart/small.png || fail "the other shell's run wrote another output"

rm together/large.png
fx_background apply --gamma 2.2 large.bmp -o together/large.png >/dev/null
long=$!
sleep 0.3
"$fx" panel --parms "0 20 10 5 10" --screenshot together/panel.png >/dev/null || fail "the panel beside an apply"
wait "$long" || fail "the apply beside a panel: status $?"
cmp -s alone/panel.png together/panel.png || fail "the panel beside an apply drew another picture"
cmp -s alone/large.png together/large.png || fail "the apply beside a panel wrote another output"
[ "$(files_in together)" = "$(printf 'large.png\npanel.png\nsmall.png')" ] ||
    fail "left in the output folder: $(files_in together | tr '\n' ' ')"

# Eight runs writing one output at once, a few times over: each ends with
# its whole output in place (they all write the same), none with a failed
# move, and no temporary is left.
mkdir same
for round in 1 2 3; do
    writers=()
    for i in 1 2 3 4 5 6 7 8; do
        fx_background apply --gamma 0.5 small.png -o same/small.png >/dev/null 2>"same-$i.err"
        writers+=($!)
    done
    for i in "${!writers[@]}"; do
        wait "${writers[$i]}" || fail "writer $((i + 1)) of round $round: status $?: $(cat "same-$((i + 1)).err")"
    done
done
cmp -s alone/small.png same/small.png || fail "eight writers of one output left another output"
[ "$(files_in same)" = "small.png" ] || fail "left beside eight writers' output: $(files_in same | tr '\n' ' ')"

# A panel on a display, in a session whose runs so far had none.
"$fx" apply --gamma 0.5 small.png -o together/small.png >/dev/null || fail "the short run, again"
source "$root/cmake/display.sh"
start_display
"$fx" panel --parms "0 20 10 5 10" --screenshot together/on-display.png >/dev/null ||
    fail "the panel on a display after runs without one"
stop_display
unset DISPLAY
cmp -s alone/panel.png together/on-display.png || fail "the panel on a display drew another picture"
finish
