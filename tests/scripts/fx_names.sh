#!/usr/bin/env bash
# Input and output names that are not ASCII reach the host intact, whatever
# the caller's locale: each run writes the output under the exact name, and
# all write the same file. Names Linux allows and Windows does not (a colon,
# wildcards, quotes, a tab or a newline, device names) are read and written
# as typed; a name that cannot be (not UTF-8, a backslash, too long) is
# refused in words before any file is written.
# shellcheck source=tests/scripts/lib.sh
source "$(dirname "$0")/lib.sh"
cd "$scratch" || exit 1
mkdir 'entrée ü'
make_small_image 'entrée ü/café 日本.png'

for locale in C POSIX C.UTF-8 ja_JP.eucJP; do
    dir="sortie $locale ñ"
    mkdir "$dir"
    LC_ALL=$locale "$fx" apply --gamma 1.8 'entrée ü/café 日本.png' -o "$dir/résultat é.bmp" >/dev/null 2>err.txt ||
        fail "LC_ALL=$locale: status $? ($(cat err.txt))"
    [ "$(files_in "$dir")" = 'résultat é.bmp' ] ||
        fail "LC_ALL=$locale: the output folder holds '$(files_in "$dir" | tr '\n' ' ')'"
    [ ! -e "$dir/résultat é.bmp" ] || [ ! -e first.bmp ] || cmp -s first.bmp "$dir/résultat é.bmp" ||
        fail "LC_ALL=$locale: another output than under the first locale"
    [ -e first.bmp ] || cp "$dir/résultat é.bmp" first.bmp 2>/dev/null
done

make_small_image plain.png
"$fx" apply plain.png -o reference.png >/dev/null 2>err.txt || fail "the reference run: $(cat err.txt)"

# A colon is no drive: photo:x.png goes into D as itself, beside an
# unrelated D/x.png that stays as it was.
mkdir D
cp plain.png 'photo:x.png'
echo unrelated >D/x.png
"$fx" apply 'photo:x.png' --out-dir D >/dev/null 2>err.txt || fail "photo:x.png --out-dir D: status $? ($(cat err.txt))"
[ "$(cat D/x.png)" = unrelated ] || fail "photo:x.png --out-dir D replaced D/x.png"
cmp -s reference.png 'D/photo:x.png' || fail "photo:x.png --out-dir D did not write D/photo:x.png"

# Each name as an input and, with out- before it, as an output.
mkdir typed
for name in 'a:b.png' 'star*.png' 'what?.png' 'say "hi".png' '<angle>.png' 'pipe|d.png' $'tab\there.png' \
    $'new\nline.png' 'nul.png' 'CON.png' 'aux.tif' 'com1.jpg' 'lpt9.bmp' 'dot.png.' 'trailing .png '; do
    shown=$(printf '%q' "$name")
    cp plain.png "typed/$name"
    "$fx" apply "typed/$name" -o "typed/out-$name.png" >/dev/null 2>err.txt ||
        fail "$shown: status $? ($(cat err.txt))"
    cmp -s reference.png "typed/out-$name.png" || fail "$shown: the output is not under its name or not whole"
done
# Names holding a newline count once each.
[ "$(find typed -mindepth 1 -printf x | wc -c)" = 30 ] || fail "typed names left other files: $(files_in typed | tr '\n' ' ')"

# A folder of such names, its tree mirrored under --out-dir.
mkdir -p 'tree*/sub:1'
cp plain.png 'tree*/a?b.png'
cp plain.png 'tree*/sub:1/nul.png'
"$fx" apply 'tree*' --out-dir 'mirror<1>' >/dev/null 2>err.txt || fail "the folder tree*: status $? ($(cat err.txt))"
cmp -s reference.png 'mirror<1>/a?b.png' && cmp -s reference.png 'mirror<1>/sub:1/nul.png' ||
    fail "the folder tree* was not mirrored: $(find 'mirror<1>' | tr '\n' ' ')"

# Names that cannot be passed exactly are refused before any file is written.
mkdir refused
refuse() {
    local what=$1 says=$2
    shift 2
    "$fx" apply "$@" >/dev/null 2>err.txt
    local status=$?
    [ "$status" = 1 ] || fail "$what: status $status, not 1"
    grep -q -- "$says" err.txt || fail "$what: said '$(cat err.txt)'"
    [ -z "$(files_in refused)" ] || fail "$what: left $(files_in refused | tr '\n' ' ')"
}
refuse "an output not UTF-8" "is not UTF-8" plain.png -o $'refused/o\xff.png'
cp plain.png $'not\xffutf8.png'
refuse "an input not UTF-8" "is not UTF-8" $'not\xffutf8.png' -o refused/out.png
refuse "an output with a backslash" "backslash" plain.png -o 'refused/back\slash.png'
refuse "an output name of 256 bytes" "256 bytes long" plain.png -o "refused/$(printf 'n%.0s' $(seq 252)).png"
"$fx" apply plain.png -o "refused/$(printf 'n%.0s' $(seq 251)).png" >/dev/null 2>err.txt ||
    fail "an output name of 255 bytes: status $? ($(cat err.txt))"
finish
