#!/usr/bin/env bash
# The files the codec projects ship as their own test images (in the
# sources cmake/setup.sh fetches), each run through ./fx apply as a user
# runs it, over an earlier output of the same name. A success exits 0 and
# leaves the whole output alone in its folder, which the libraries' own
# tools read back: at gamma 1.0 a lossless output holds the input's samples,
# at 2.2 the exact table's, and metadata comes back as it went. A refusal
# exits 1, names the file and says why in words, and leaves the earlier
# output as it was and nothing else.
# shellcheck source=tests/scripts/lib.sh
source "$(dirname "$0")/lib.sh"
sources=${FX_CODEC_SOURCES:-${FX_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/gammafx}/sources}
samples=(python3 "$root/tests/scripts/image_samples.py")
cd "$scratch" || exit 1
printf 'an earlier output' >earlier

# What the libraries' tools say of an output, by its extension: nothing
# unless they cannot read all of it.
unreadable() {
    case $1 in
    *.png) pngcheck -q "$1" ;;
    *.tif) tiff2rgba "$1" rgba.tif 2>&1 | grep -v 'Warning' ;;
    *.jpg) djpeg -outfile /dev/null "$1" 2>&1 ;;
    *.gif) giftext "$1" >/dev/null || echo "giftext: status $?" ;;
    *.webp) dwebp -quiet "$1" -o /dev/null 2>&1 ;;
    *.bmp) [ "$(head -c 2 "$1")" = BM ] || echo "no BMP header" ;;
    esac
}

# A JPEG's APPn and COM segments, in order, as hex: what an output keeps.
jpeg_segments() {
    python3 - "$1" <<'EOF'
import sys
data, at = open(sys.argv[1], "rb").read(), 2
while at + 4 <= len(data) and data[at] == 0xFF and data[at + 1] != 0xDA:
    length = int.from_bytes(data[at + 2:at + 4], "big")
    if 0xE0 <= data[at + 1] <= 0xEF or data[at + 1] == 0xFE:
        print(data[at:at + 2 + length].hex())
    at += 2 + length
EOF
}

# A GIF's screen, frames, extensions, colour tables and indices as giftext
# lists them, without the line naming the file.
gif_listing() { giftext -c -p "$1" | grep -v -F "$1"; }

# A TIFF's colour maps as tiffinfo lists them.
tiff_colour_maps() { tiffinfo -c "$1" 2>/dev/null | sed -n '/Color Map/,/^[^ ]/p'; }

# compare CHECK IN OUT GAMMA: empty when OUT holds what CHECK says it should.
compare() {
    local check=$1 in=$2 out=$3 gamma=$4
    case $check in
    samples) "${samples[@]}" "$in" "$out" "$gamma" 2>&1 ;;
    decoded)
        case $in in
        *.jpg) djpeg -pnm -outfile in.pnm "$in" ;;
        *.webp) dwebp -quiet -pam "$in" -o in.pnm ;;
        *) cp "$in" in.pnm ;;
        esac
        case $out in
        *.webp) dwebp -quiet -pam "$out" -o out.pam && out=out.pam ;;
        esac
        "${samples[@]}" in.pnm "$out" "$gamma" 2>&1 ;;
    bytes) cmp "$in" "$out" 2>&1 ;;
    segments) [ "$(jpeg_segments "$in")" = "$(jpeg_segments "$out")" ] || echo "APPn or COM segments differ" ;;
    tiff-data) tiffcmp "$in" "$out" 2>&1 | grep -v -e 'appears only in' -e 'Warning' -e 'RowsPerStrip' -e '^Directory' ;;
    tiff)
        compare tiff-data "$in" "$out" "$gamma"
        [ "$(tiff_colour_maps "$in")" = "$(tiff_colour_maps "$out")" ] || echo "the colour maps differ" ;;
    gif) [ "$(gif_listing "$in")" = "$(gif_listing "$out")" ] || echo "giftext lists another file" ;;
    readable) ;;
    esac
}

# One row: the input (under the sources), the output's extension, the
# options, then "ok CHECK [WORDS]" or "refused WORDS"; WORDS are in the
# output's line or the refusal.
cases='
libpng1.6/contrib/pngsuite/basn3p04.png              | png  | --gamma 1.0             | ok samples
libpng1.6/contrib/pngsuite/basn0g02.png              | png  | --gamma 2.2             | ok samples 2-bit levels cannot hold
libpng1.6/contrib/pngsuite/ftbrn2c08.png             | png  | --gamma 2.2             | ok samples
libpng1.6/contrib/pngsuite/ibasn6a16.png             | png  | --gamma 1.0 --depth 8   | ok samples reduced from 16 bits
libpng1.6/contrib/pngsuite/ibasn6a16.png             | png  | --gamma 1.0             | refused --depth 8 reduces them
libpng1.6/contrib/testpngs/palette-8-1.8-tRNS.png    | png  | --gamma 2.2             | ok samples
libpng1.6/contrib/testpngs/gray-alpha-16-linear.png  | png  | --gamma 2.2 --depth 8   | ok samples
libpng1.6/contrib/testpngs/rgb-8-sRGB.png            | tif  | --gamma 2.2             | ok readable the PNG chunk sRGB dropped: TIFF holds it nowhere
libpng1.6/contrib/testpngs/rgb-8-1.8.png             | jpg  | --gamma 2.2             | ok readable the PNG chunks gAMA, cHRM dropped
libpng1.6/contrib/testpngs/rgb-alpha-8-linear.png    | tif  | --gamma 1.0             | ok readable texts dropped: TIFF holds only
libpng1.6/pngbar.jpg                                 | tif  | --gamma 1.0             | ok readable texts dropped: TIFF holds only
libpng1.6/contrib/testpngs/crashers/huge_IDAT.png    | png  | --gamma 1.0             | refused ends inside its IDAT chunk
libpng1.6/contrib/testpngs/crashers/badcrc.png       | png  | --gamma 1.0             | refused CRC error
libpng1.6/contrib/testpngs/crashers/badadler.png     | tif  | --gamma 1.0             | refused incorrect data check
libpng1.6/pngtest.png                                | webp | --gamma 1.0             | ok decoded as lossless
libpng1.6/pngtest.png                                | gif  | --gamma 1.0             | refused only a palette image
libjpeg-turbo/testimages/testorig.jpg                | jpg  | --gamma 1.0             | ok segments
libjpeg-turbo/testimages/testimgari.jpg              | jpg  | --gamma 2.2             | ok segments
libjpeg-turbo/testimages/testimgint.jpg              | png  | --gamma 1.0             | ok decoded
libjpeg-turbo/testimages/testorig.jpg                | png  | --gamma 2.2             | ok decoded
libjpeg-turbo/testimages/testorig12.jpg              | png  | --gamma 1.0             | refused not 8-bit
libjpeg-turbo/testimages/nightshot_iso_100.bmp       | bmp  | --gamma 1.0             | ok bytes
libjpeg-turbo/testimages/vgl_6548_0026a.bmp          | bmp  | --gamma 1.0             | ok bytes
libjpeg-turbo/testimages/vgl_6434_0018a.bmp          | png  | --gamma 2.2             | ok readable
tiff/test/images/rgb-3c-8b.tiff                      | tif  | --gamma 1.0             | ok tiff
tiff/test/images/palette-1c-1b.tiff                  | tif  | --gamma 1.0             | ok tiff
tiff/test/images/palette-1c-8b.tiff                  | tif  | --gamma 1.0             | ok tiff-data 16-bit levels, rounded to 8 bits
tiff/test/images/testfax4.tiff                       | tif  | --gamma 1.0             | ok tiff
tiff/test/images/minisblack-2c-8b-alpha.tiff         | tif  | --gamma 1.0             | ok tiff
tiff/test/images/test_ifd_loop_to_first.tif          | tif  | --gamma 1.0             | ok tiff
tiff/test/images/custom_dir_EXIF_GPS.tiff            | tif  | --gamma 1.0             | ok tiff GPS directory
tiff/test/images/quad-tile.jpg.tiff                  | tif  | --gamma 2.2             | ok readable
tiff/test/images/rgb-3c-16b.tiff                     | png  | --gamma 2.2 --depth 8   | ok readable reduced from 16 bits
tiff/test/images/minisblack-1c-16b.tiff              | tif  | --gamma 1.0             | refused --depth 8
tiff/test/images/ojpeg_zackthecat_subsamp22_single_strip.tiff | tif | --gamma 1.0  | refused old-style JPEG
tiff/test/images/tiff_with_subifd_chain.tif          | tif  | --gamma 1.0             | refused holds sub-images
tiff/test/images/logluv-3c-16b.tiff                  | png  | --gamma 1.0             | refused SGILog
tiff/test/images/test_float64_predictor2_le_lzw.tif  | tif  | --gamma 1.0             | refused not unsigned integers
giflib/pic/treescap-interlaced.gif                   | gif  | --gamma 1.0             | ok gif
giflib/pic/welcome2.gif                              | gif  | --gamma 1.0             | ok gif
giflib/pic/x-trans.gif                               | png  | --gamma 2.2             | ok readable
libwebp/examples/test.webp                           | webp | --gamma 2.2             | ok readable
libwebp/examples/test.webp                           | png  | --gamma 1.0             | ok decoded
'

row=0
while IFS='|' read -r input ext options expect; do
    input=$(echo "$input" | xargs)
    [ -n "$input" ] || continue
    row=$((row + 1))
    ext=$(echo "$ext" | xargs)
    read -r outcome check words <<<"$expect"
    [ "$outcome" = refused ] && words="$check${words:+ $words}" && check=
    # shellcheck disable=SC2086 # the options are words
    set -- $options
    what="$input -> .$ext $*"
    gamma=${2:-1.0}
    [ -f "$sources/$input" ] || { fail "$what: not in $sources"; continue; }
    dir=out$row
    mkdir "$dir"
    out="$dir/out.$ext"
    cp earlier "$out"
    "$fx" apply "$@" "$sources/$input" -o "$out" >line.txt 2>err.txt
    status=$?
    line=$(cat line.txt err.txt)
    [[ "$line" != *$'\r'* && "$line" != *"error "[0-9]* ]] || fail "$what: a bare error: $line"
    [ "$(files_in "$dir")" = out."$ext" ] || fail "$what: the folder holds $(files_in "$dir" | tr '\n' ' ')"
    [[ "$line" == *"$words"* ]] || fail "$what: no '$words' in: $line"
    if [ "$outcome" = refused ]; then
        [ "$status" = 1 ] || fail "$what: status $status, not 1 ($line)"
        [[ "$line" == *"$sources/$input: "?* ]] || fail "$what: the refusal does not name the file: $line"
        cmp -s earlier "$out" || fail "$what: the earlier output was touched"
        continue
    fi
    [ "$status" = 0 ] || { fail "$what: status $status ($line)"; continue; }
    ! cmp -s earlier "$out" || { fail "$what: the earlier output is still there"; continue; }
    said=$(unreadable "$out")
    [ -z "$said" ] || fail "$what: the output does not read back: $said"
    said=$(compare "$check" "$sources/$input" "$out" "$gamma" 2>&1)
    [ -z "$said" ] || fail "$what: $check: $said"
done <<<"$cases"
[ "$row" -gt 0 ] || fail "no file was run"
finish
