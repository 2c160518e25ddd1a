#!/usr/bin/env bash
# Input and output names that are not ASCII reach the host intact, whatever
# the caller's locale: each run writes the output under the exact name, and
# all write the same file.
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
finish
