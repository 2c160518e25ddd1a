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

# In a pipe: an image through standard input and output is the file run's
# output byte for byte, whatever the formats, and the line goes to standard
# error, apart from the image.
for format in png tif jpg bmp; do
    "$fx" apply --gamma 2.2 small.png -o "file.$format" 2>/dev/null || fail "$format: the file run"
    "$fx" apply --gamma 2.2 - -o - --format "$format" <small.png >"piped.$format" 2>pipe-err.txt ||
        fail "$format: the piped run: $(cat pipe-err.txt)"
    cmp -s "file.$format" "piped.$format" || fail "$format: the piped output differs from the file run's"
    grep -q '^standard input -> standard output (gamma 2.2, from --gamma' pipe-err.txt ||
        fail "$format: the piped run said: $(cat pipe-err.txt)"
done
cat small.png | "$fx" apply --gamma 2.2 - -o from-pipe.png 2>/dev/null || fail "from a pipe into a file"
cmp -s file.png from-pipe.png || fail "from a pipe into a file: not the file run's output"
"$fx" apply --gamma 2.2 - -o empty.png </dev/null 2>pipe-err.txt
status=$?
[ "$status" = 1 ] || fail "an empty standard input: status $status"
grep -q 'standard input: nothing came in' pipe-err.txt || fail "an empty standard input said: $(cat pipe-err.txt)"
[ ! -e empty.png ] || fail "an empty standard input left an output"
finish
