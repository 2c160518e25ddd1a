#!/usr/bin/env bash
# ./fx at a terminal, as the screen shows it: a tmux pane of a narrow width
# runs it, and the pane's text is read back when the run has ended. Also
# ./fx through a symlink on PATH.
source "$(dirname "$0")/lib.sh"
cd "$scratch" || exit 1

columns=50
# A server of this test's own, never the user's.
tmux_=(tmux -L "fx-terminal-$$" -f /dev/null)
trap '"${tmux_[@]}" kill-server 2>/dev/null; rm -rf "$scratch"' EXIT

# on_screen LOG COMMAND...: runs COMMAND in a pane $columns wide, waits for
# its end, and prints the pane's lines; what reached the terminal, escape
# sequences and all, goes to LOG.
on_screen() {
    local log=$1 done=$scratch/done.$$
    shift
    rm -f "$done"
    "${tmux_[@]}" new-session -d -x "$columns" -y 40 \
        "cd '$scratch' && $* ; echo \"status \$?\"; touch '$done'; sleep 60"
    "${tmux_[@]}" pipe-pane -o "cat >>'$log'"
    for _ in $(seq 600); do
        [ -e "$done" ] && break
        sleep 0.1
    done
    "${tmux_[@]}" capture-pane -p | grep -v '^$'
    "${tmux_[@]}" kill-server 2>/dev/null
}

mkdir in
for i in 1 2 3; do make_small_image "in/a-file-name-long-enough-to-wrap-a-narrow-line-$i.png"; done
make_large_image in/big.png 3000x2000

# A batch: one line per file and nothing else on the screen (no bar left
# behind, none wrapped onto a line of its own).
screen=$(on_screen batch.log FXHOST_BAND_BYTES=50000 "$fx" apply --gamma 2.2 in/*.png --out-dir out --jobs 1)
case $screen in
*"status 0"*) ;;
*) fail "batch: $screen" ;;
esac
lines=$(grep -c -- ' -> out/' <<<"$screen")
[ "$lines" = 4 ] || fail "batch: $lines result lines, not 4: $screen"
! grep -q '%' <<<"$screen" || fail "batch: a bar was left on the screen: $screen"
grep -q '%' <(sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' batch.log) || fail "batch: no bar was ever drawn"

# A stop at about a quarter of a file: the file's line says it was
# stopped, and the bar never showed it done.
screen=$(on_screen stop.log FXHOST_BAND_BYTES=50000 FXHOST_CTRL_C_AT_REPORT=200 "$fx" apply --gamma 2.2 in/big.png -o stopped.png)
grep -q 'status 3' <<<"$screen" || fail "stop: $screen"
# The pane wraps the message at its width, wherever the clone's path puts the break.
tr -d '\n' <<<"$screen" | grep -q 'stopped by the user' || fail "stop: no line says so: $screen"
! grep -q '%' <<<"$screen" || fail "stop: a bar was left on the screen: $screen"
! grep -q '100%' <(sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' stop.log) || fail "stop: the bar was drawn at 100%"
[ ! -e stopped.png ] || fail "stop: an output was left"

# -q: failures only, no bar and no line for each output.
screen=$(on_screen quiet.log FXHOST_BAND_BYTES=50000 "$fx" apply -q --gamma 2.2 in/*.png --out-dir quiet --jobs 1)
[ "$screen" = "status 0" ] || fail "-q: the screen shows $screen"
! grep -q '%' <(sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' quiet.log) || fail "-q: a bar was drawn"
[ "$(files_in quiet | wc -l)" = 4 ] || fail "-q: wrote $(files_in quiet | tr '\n' ' ')"

# Through a symlink on PATH, as an installed command.
mkdir bin
ln -s "$fx" bin/gammafx
PATH=$scratch/bin:$PATH gammafx --version >version.txt 2>&1 || fail "symlink: $(cat version.txt)"
grep -q '^fxhost ' version.txt || fail "symlink: $(cat version.txt)"
# A command-line error is one line, naming the program as it was typed.
PATH=$scratch/bin:$PATH gammafx apply --gama 2.2 >/dev/null 2>usage.txt
status=$?
[ "$status" = 2 ] || fail "a bad option: status $status"
[ "$(cat usage.txt)" = "gammafx: apply has no option --gama; try gammafx help apply" ] ||
    fail "a bad option said: $(cat usage.txt)"

# Files the host names itself are shown by their Unix paths, not by a
# drive letter the user never typed.
"$fx" query >query.txt 2>&1 || fail "query: $(cat query.txt)"
[ "$(head -1 query.txt)" = "$FX_WIN32_BUILD_DIR/bin/GAMMA.zfx" ] || fail "query names the module $(head -1 query.txt)"

# A folder input whose tree links back up into itself: each file found
# once, not once per level of the link until the path is too long.
mkdir -p looped/sub
make_small_image looped/sub/a.png
ln -s .. looped/sub/up
"$fx" apply -q --gamma 2.2 looped --out-dir unlooped 2>looped.txt || fail "a looped tree: $(cat looped.txt)"
[ "$(cd unlooped && find . -type f | LC_ALL=C sort | tr '\n' ' ')" = "./sub/a.png " ] ||
    fail "a looped tree wrote $(cd unlooped && find . -type f | head -5 | tr '\n' ' ')"

finish
