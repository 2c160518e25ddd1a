#!/usr/bin/env bash
# ./fx's output through pipes comes as it is written, not when the run ends:
# the line of a batch's first file, and a message about a missing one, are
# read before the large file after them is written; both pipes end with the
# run.
# shellcheck source=tests/scripts/lib.sh
source "$(dirname "$0")/lib.sh"
cd "$scratch" || exit 1
make_small_image small.png
make_large_image large.png
mkfifo out.pipe err.pipe

# Standard output: the first file's line, then the large file's.
"$fx" apply --gamma 2.2 --jobs 1 small.png large.png --out-dir out >out.pipe 2>/dev/null &
run=$!
exec 3<out.pipe
IFS= read -r first <&3 || fail "no line on standard output"
[ ! -e out/large.png ] || fail "the first line came only when the large file was written"
# Lines end as on Unix, in LF alone.
[ "$first" = "small.png -> out/small.png (gamma 2.2, from --gamma)" ] || fail "first line: $first"
rest=$(cat <&3)
exec 3<&-
wait "$run" || fail "the batch: status $?"
[ "$rest" = "large.png -> out/large.png (gamma 2.2, from --gamma)" ] || fail "after the first line: $rest"

# Standard error: the missing file is reported before the large one is done.
rm -rf out
"$fx" apply --gamma 2.2 --jobs 1 missing.png large.png --out-dir out >/dev/null 2>err.pipe &
run=$!
exec 3<err.pipe
IFS= read -r first <&3 || fail "no message on standard error"
[ ! -e out/large.png ] || fail "the message came only when the large file was written"
[[ "$first" == *missing.png* && "$first" != *$'\r'* ]] || fail "first message: $first"
cat <&3 >/dev/null
exec 3<&-
wait "$run"
status=$?
[ "$status" = 1 ] || fail "a batch with a missing file: status $status"
[ -f out/large.png ] || fail "the large file of that batch was not written"
finish
