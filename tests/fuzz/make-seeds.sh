#!/usr/bin/env bash
# Writes the binary seeds of the fuzz targets whose inputs are not text into
# OUT/<target>/, so that no binary file lives in the repository.
set -euo pipefail
out=$1

# Little-endian 32-bit integers, as the targets read them.
i32() {
    local v
    for v in "$@"; do
        v=$(( v & 0xFFFFFFFF ))
        printf "\\x$(printf %02x $(( v & 255 )))\\x$(printf %02x $(( (v >> 8) & 255 )))"
        printf "\\x$(printf %02x $(( (v >> 16) & 255 )))\\x$(printf %02x $(( (v >> 24) & 255 )))"
    done
}
bytes() { local b; for b in "$@"; do printf "\\x$(printf %02x "$b")"; done; }

# row_mapping_fuzz: left top right bottom, layout choice, four levels (one
# byte each), range start and end, a row pick, then the samples.
d=$out/row_mapping_fuzz
mkdir -p "$d"
{ i32 0 0 3 3;   bytes 0 20 10 5 10; i32 100 200 2; bytes 0 64 128 191 255; } >"$d/grey_four_rows"
{ i32 0 0 1 0;   bytes 1 20 10 5 10; i32 0 0 0;     bytes 64 64 64 1 2 3; } >"$d/rgb_one_row"
{ i32 2 5 2 7;   bytes 2 20 20 20 20; i32 200 100 1; bytes 191 64 0 255; } >"$d/cmyk_downward_range"
{ i32 5 0 4 9;   bytes 0 10 10 10 10; i32 0 1000 7; bytes 1; } >"$d/right_before_left"
{ i32 0 9 0 0;   bytes 1 10 10 10 10; i32 0 1000 7; bytes 1; } >"$d/bottom_above_top"
{ i32 -2147483648 -2147483648 2147483647 2147483647; bytes 194 0 1 41 127; i32 99; i32 -2147483648 2147483647 5; bytes 7; } >"$d/widest_rectangle"

# template_font_fuzz: spare bytes, point size, face length (bit 7 ends the
# face with a zero unit), the face's UTF-16 units, then the template.
utf16() { local s=$1 i; for (( i = 0; i < ${#s}; i++ )); do printf "%s\\x00" "${s:i:1}"; done; }
header() {  # style, item count: DLGTEMPLATE with no menu, no class, no title
    i32 "$1"; i32 0; bytes $(( $2 & 255 )) $(( $2 >> 8 )); bytes 0 0 0 0 0 0 0 0; bytes 0 0 0 0 0 0
}
item() {  # one DLGITEMTEMPLATE: a button with an ordinal class and a title
    i32 0x50010000; i32 0; bytes 1 0 2 0 30 0 12 0; bytes 0xE8 0x03
    bytes 0xFF 0xFF 0x80 0; utf16 OK; bytes 0 0; bytes 0 0
}
d=$out/template_font_fuzz
mkdir -p "$d"
{ bytes 64 10 0 $(( 0x80 | 6 )); utf16 Panel; bytes 0 0
  header 0x50000040 2; bytes 8 0; utf16 Placeholder; bytes 0 0; bytes 0 0; item; item; } >"$d/font_block_two_items"
{ bytes 68 9 0 $(( 0x80 | 32 )); utf16 ABCDEFGHIJKLMNOPQRSTUVWXYZabcde; bytes 0 0
  header 0x50000000 1; item; } >"$d/no_font_block_longest_face"
{ bytes 0 12 0 $(( 0x80 | 1 )); bytes 0 0
  header 0x40 0; bytes 8 0; utf16 Face; bytes 0 0; } >"$d/no_items_empty_face"
{ bytes 64 10 0 5; utf16 Open
  i32 0x40; i32 0; bytes 1 0 0 0 0 0 0 0 0 0; bytes 0xFF 0xFF 7 0; bytes 0xFF 0xFF 9 0; utf16 Title; bytes 0 0
  bytes 8 0; utf16 Face; bytes 0 0; bytes 0 0; item; } >"$d/ordinals_and_unterminated_face"

# render_bands_fuzz: bit count choice (0: 4, 1: 8, 2: 24, 3: the next
# integer), left, right, band row limit, a width offset from 1285, a width.
d=$out/render_bands_fuzz
mkdir -p "$d"
{ bytes 2; i32 0 1283 0 0 1284; } >"$d/widest_24_bit_band"
{ bytes 2; i32 0 1284 16 -1 1285; } >"$d/too_wide_for_16_rows"
{ bytes 0; i32 5 4 0 100 1; } >"$d/empty_span_4_bit"
{ bytes 1; i32 10 2 7 -2000 21845; } >"$d/right_before_left_8_bit"
{ bytes 3; i32 32; i32 0 99 0 0 100; } >"$d/unknown_bit_count"

# image_decode_fuzz, BMP: a 40-, 124- or 12-byte info header, masks or a
# palette, then the rows (each padded to 4 bytes), wrapped by `bmp` in the
# file header. The fuzzer reaches truncations and lies from these.
d=$out/image_decode_fuzz
mkdir -p "$d"
i16() { local v; for v in "$@"; do printf "\\x$(printf %02x $(( v & 255 )))\\x$(printf %02x $(( (v >> 8) & 255 )))"; done; }
bmp_info() {  # width height bits compression colours-used: the 40-byte header
    i32 40 "$1" "$2"; i16 1 "$3"; i32 "$4" 0 2835 2835 "$5" 0
}
bmp() {  # name bytes-before-the-rows, the rest from stdin
    local body=$d/.bmp-body
    cat >"$body"
    { printf BM; i32 $(( 14 + $(wc -c <"$body") )) 0 $(( 14 + $2 )); cat "$body"; } >"$d/$1"
    rm -f "$body"
}
{ bmp_info 3 2 24 0 0; bytes 1 2 3 4 5 6 7 8 9 0 0 0 9 8 7 6 5 4 3 2 1 0 0 0; } | bmp bmp_rgb24_bottom_up 40
{ bmp_info 3 -2 8 0 4; i32 0x000000 0xFF0000 0x00FF00 0x0000FF; bytes 0 1 2 0 3 2 1 0; } | bmp bmp_palette8_top_down 56
{ bmp_info 5 2 4 0 3; i32 0x102030 0x405060 0x708090; bytes 0x01 0x20 0x10 0 0x22 0x11 0 0; } | bmp bmp_palette4 52
{ bmp_info 9 2 1 0 0; i32 0 0xFFFFFF; bytes 0xA5 0x80 0 0 0x5A 0x00 0 0; } | bmp bmp_bilevel 48
{ bmp_info 2 2 8 0 0; for (( g = 0; g < 256; g++ )); do bytes $g $g $g 0; done; bytes 0 255 0 0 128 64 0 0; } |
    bmp bmp_grey_ramp 1064
{ bmp_info 2 2 16 3 0; i32 0xF800 0x07E0 0x001F; bytes 0x00 0xF8 0xE0 0x07 0x1F 0x00 0xFF 0xFF; } | bmp bmp_rgb565 52
{ bmp_info 2 2 16 0 0; bytes 0x00 0x7C 0xE0 0x03 0x1F 0x00 0xFF 0x7F; } | bmp bmp_rgb555 40
{ i32 124 2 2; i16 1 32; i32 3 16 2835 2835 0 0; i32 0xFF0000 0xFF00 0xFF 0xFF000000 0x4D424544; bytes $(printf '0 %.0s' {1..48})
  i32 4 $(( 124 + 16 )) 8 0; bytes 1 2 3 0 4 5 6 128 7 8 9 255 10 11 12 64; printf 'acspICC!'; } | bmp bmp_bgra32_v5_profile 124
{ i32 12; i16 2 2 1 8; bytes 10 20 30 40 50 60; bytes 0 1 0 0 1 0 0 0; } | bmp bmp_core_palette 18
# Run-length rows: runs, an absolute run, a skip, the ends of line and bitmap.
{ bmp_info 4 3 8 1 4; i32 0 0xFF0000 0x00FF00 0x0000FF; bytes 2 1 0 3 1 2 3 0 0 0 0 2 1 1 3 2 0 1; } | bmp bmp_rle8 56
{ bmp_info 5 2 4 2 3; i32 0x102030 0x405060 0x708090; bytes 5 0x12 0 0 0 3 0x12 0x10 0 1; } | bmp bmp_rle4 52
# Tall run-length files whose rows are mostly skipped: every band must cost
# little, whether past the end of the bitmap or among skips.
{ bmp_info 4 8000 8 1 4; i32 0 0xFF0000 0x00FF00 0x0000FF; for (( r = 0; r < 64; r++ )); do bytes 208 1; done; bytes 0 1; } |
    bmp bmp_rle8_tall_early_end 56
{ bmp_info 4 8000 8 1 4; i32 0 0xFF0000 0x00FF00 0x0000FF; for (( r = 0; r < 32; r++ )); do bytes 2 3 0 2 1 255; done; bytes 0 1; } |
    bmp bmp_rle8_tall_skips 56

# image_decode_fuzz, JPEG: small files libjpeg writes, one per form the
# reader handles (sampling, progressive, grey, Adobe CMYK, YCCK, restart
# intervals) and one with every metadata segment, made by a program built
# here against the library.
d=$out/image_decode_fuzz
mkdir -p "$d"
jpeg_seeds=$(mktemp -d)
cat >"$jpeg_seeds/seeds.c" <<'C'
#include <stdio.h>
#include <stdlib.h>
#include <jpeglib.h>

/* dir name colour-space quality h v progressive restart metadata */
int main(int argc, char** argv)
{
    if (argc != 10)
        return 2;
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", argv[1], argv[2]);
    FILE* file = fopen(path, "wb");
    if (!file)
        return 1;
    const int space = atoi(argv[3]), h = atoi(argv[5]), v = atoi(argv[6]);
    const int components = space == JCS_GRAYSCALE ? 1 : space == JCS_YCbCr ? 3 : 4;
    struct jpeg_compress_struct info;
    struct jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = 19;
    info.image_height = 13;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, (J_COLOR_SPACE)space);
    jpeg_set_quality(&info, atoi(argv[4]), TRUE);
    info.comp_info[0].h_samp_factor = h;
    info.comp_info[0].v_samp_factor = v;
    if (atoi(argv[7]))
        jpeg_simple_progression(&info);
    info.restart_in_rows = atoi(argv[8]);
    jpeg_start_compress(&info, TRUE);
    if (atoi(argv[9])) {
        static const JOCTET exif[] = "Exif\0\0II*\0\10\0\0\0\1\0\22\1\3\0\1\0\0\0\6\0\0\0\0\0\0\0";
        static const JOCTET xmp[] = "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>";
        static const JOCTET iptc[] = "Photoshop 3.0\0" "8BIM\4\4\0\0\0\0\0\5\34\2x\0\1a\0";
        JOCTET icc[300];
        for (int i = 0; i < (int)sizeof icc; ++i)
            icc[i] = (JOCTET)i;
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif - 1);
        jpeg_write_marker(&info, JPEG_APP0 + 1, xmp, sizeof xmp - 1);
        jpeg_write_icc_profile(&info, icc, sizeof icc);
        jpeg_write_marker(&info, JPEG_APP0 + 13, iptc, sizeof iptc - 1);
        jpeg_write_marker(&info, JPEG_COM, (const JOCTET*)"seed", 4);
    }
    JSAMPLE row[19 * 4];
    while (info.next_scanline < info.image_height) {
        for (int i = 0; i < 19 * components; ++i)
            row[i] = (JSAMPLE)(i * 13 + info.next_scanline * 29);
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return fclose(file) != 0;
}
C
"${CC:-cc}" -o "$jpeg_seeds/seeds" "$jpeg_seeds/seeds.c" -ljpeg
#                      name                  space quality h v progressive restart metadata
"$jpeg_seeds/seeds" "$d" jpeg_q92_444_metadata 3 92 1 1 0 0 1
"$jpeg_seeds/seeds" "$d" jpeg_q75_420          3 75 2 2 0 0 0
"$jpeg_seeds/seeds" "$d" jpeg_422_restarts     3 85 2 1 0 1 0
"$jpeg_seeds/seeds" "$d" jpeg_progressive_420  3 80 2 2 1 0 0
"$jpeg_seeds/seeds" "$d" jpeg_grey             1 90 1 1 0 0 0
"$jpeg_seeds/seeds" "$d" jpeg_adobe_cmyk       4 90 1 1 0 0 0
"$jpeg_seeds/seeds" "$d" jpeg_ycck_progressive 5 88 2 2 1 0 1
rm -rf "$jpeg_seeds"

# image_decode_fuzz, PNG: small files of every colour type, bit depth and
# interlacing, with tRNS, and one carrying every metadata chunk the host
# keeps (texts and tIME after the image data too). Made by the script below
# with zlib, as a PNG writer makes them.
d=$out/image_decode_fuzz
mkdir -p "$d"
python3 - "$d" <<'PY'
import struct, sys, zlib

out = sys.argv[1]

def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
PASSES = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]

def level(x, y, c, depth, colour_type):
    v = x * 37 + y * 101 + c * 59
    return v % (4 if colour_type == 3 and depth > 2 else 1 << depth) if depth < 16 else (v * 2654435761) >> 16 & 0xFFFF

def packed_row(pixels, depth, channels):
    if depth == 16:
        return b"".join(struct.pack(">H", s) for p in pixels for s in p)
    if depth == 8:
        return bytes(s for p in pixels for s in p)
    bits = "".join(format(p[0], "0%db" % depth) for p in pixels)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))

def image_data(width, height, depth, colour_type, interlaced):
    channels = CHANNELS[colour_type]
    px = lambda x, y: [level(x, y, c, depth, colour_type) for c in range(channels)]
    raw = b""
    passes = PASSES if interlaced else [(0, 0, 1, 1)]
    for x0, y0, dx, dy in passes:
        for y in range(y0, height, dy):
            row = [px(x, y) for x in range(x0, width, dx)]
            if row:
                raw += b"\0" + packed_row(row, depth, channels)
    return zlib.compress(raw, 9)

def png(name, width, height, depth, colour_type, interlaced=False, before=b"", after=b""):
    head = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 1 if interlaced else 0)
    body = chunk(b"IHDR", head) + before
    data = image_data(width, height, depth, colour_type, interlaced)
    body += chunk(b"IDAT", data[:len(data) // 2]) + chunk(b"IDAT", data[len(data) // 2:])
    with open("%s/%s.png" % (out, name), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + body + after + chunk(b"IEND", b""))

palette = chunk(b"PLTE", bytes(range(0, 12)))
png("png_grey1", 9, 5, 1, 0)
png("png_grey2_interlaced_trns", 9, 9, 2, 0, True, chunk(b"tRNS", b"\0\2"))
png("png_grey4", 7, 3, 4, 0)
png("png_grey_alpha8", 6, 4, 8, 4)
png("png_rgb8_trns", 5, 4, 8, 2, False, chunk(b"tRNS", b"\0\1\0\2\0\3"))
png("png_rgba8_interlaced", 10, 10, 8, 6, True)
png("png_palette2_trns", 8, 3, 2, 3, False, palette + chunk(b"tRNS", b"\x00\x80"))
png("png_palette8_interlaced", 5, 5, 8, 3, True, palette)
png("png_rgb16", 3, 3, 16, 2)
png("png_grey_alpha16_interlaced", 4, 4, 16, 4, True)

# An ICC profile of one tag, whose bytes do not compress: libpng 1.6.39
# refuses an iCCP chunk of fewer than 92 bytes.
tag = b"text\0\0\0\0" + bytes((i * 2654435761 >> 13) & 0x7F | 0x20 for i in range(192))
profile = bytearray(144 + len(tag))
struct.pack_into(">I", profile, 0, len(profile))
profile[12:24] = b"mntrRGB XYZ "
profile[36:40] = b"acsp"
struct.pack_into(">III", profile, 68, 0xF6D6, 0x10000, 0xD32D)
struct.pack_into(">I4sII", profile, 128, 1, b"cprt", 144, len(tag))
profile[144:] = tag
exif = b"MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0"
metadata = (chunk(b"iCCP", b"Profile\0\0" + zlib.compress(bytes(profile))) + chunk(b"sRGB", b"\0") +
            chunk(b"gAMA", struct.pack(">I", 45455)) + chunk(b"cHRM", struct.pack(">8I", *range(1000, 9000, 1000))) +
            chunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1)) + chunk(b"eXIf", exif) +
            chunk(b"tEXt", b"Title\0Harbour") + chunk(b"zTXt", b"Description\0\0" + zlib.compress(b"A harbour at dusk")) +
            chunk(b"iTXt", b"XML:com.adobe.xmp\0\0\0\0\0<x:xmpmeta/>"))
later = (chunk(b"iTXt", b"Author\0\1\0da\0Forfatter\0" + zlib.compress("J\u00f8rgen".encode())) +
         chunk(b"tIME", struct.pack(">HBBBBB", 2026, 12, 24, 11, 30, 59)))
png("png_rgb8_every_metadata_chunk", 4, 4, 8, 2, False, metadata, later)
PY

# image_decode_fuzz, TIFF: small files libtiff writes, one per form the
# reader handles (grey of 1 to 16 bits, white-is-zero, palette, RGB, JPEG
# YCbCr, CMYK, alpha; strips or tiles, chunky or planes; several pages) and
# one with the metadata tags and an EXIF directory, made by a program built
# here against the library.
d=$out/image_decode_fuzz
mkdir -p "$d"
tiff_seeds=$(mktemp -d)
cat >"$tiff_seeds/seeds.c" <<'C'
#include <stdio.h>
#include <stdlib.h>
#include <tiffio.h>

enum { W = 21, H = 13 };

static void page(TIFF* t, int photometric, int bits, int alpha, int compression, int planar, int tile)
{
    int colours = photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_YCBCR ? 3
                  : photometric == PHOTOMETRIC_SEPARATED ? 4 : 1;
    int spp = colours + alpha, planes = planar == PLANARCONFIG_SEPARATE ? spp : 1;
    uint16_t extra = EXTRASAMPLE_UNASSALPHA, map[3 * 256];
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, W);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, H);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, planar);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    if (alpha)
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    if ((compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE) && bits >= 8)
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    if (photometric == PHOTOMETRIC_PALETTE) {
        for (int i = 0; i < 3 * 256; ++i)
            map[i] = (uint16_t)(i * 997);
        TIFFSetField(t, TIFFTAG_COLORMAP, map, map + (1 << bits), map + 2 * (1 << bits));
    }
    if (tile) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, compression == COMPRESSION_JPEG ? 16 : 5);
    }
    tmsize_t size = tile ? TIFFTileSize(t) : TIFFStripSize(t);
    uint8_t* data = malloc((size_t)size);
    for (tmsize_t i = 0; i < size; ++i)
        data[i] = (uint8_t)(i * 7 + i / 50);
    uint32_t chunks = tile ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    for (uint32_t i = 0; i < chunks; ++i)
        tile ? TIFFWriteEncodedTile(t, i, data, size) : TIFFWriteEncodedStrip(t, i, data, size);
    free(data);
    (void)planes;
}

static void metadata(TIFF* t)
{
    static const uint8_t icc[] = {0, 0, 0, 24, 'a', 'c', 's', 'p', 2, 16, 0, 0, 'm', 'n', 't', 'r', 1, 2, 3, 4, 5, 6, 7, 8};
    static const uint8_t iptc[] = {0x1C, 2, 0, 0, 2, 0, 4, 0};
    TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, "seed");
    TIFFSetField(t, TIFFTAG_ARTIST, "fuzz");
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_ICCPROFILE, (uint32_t)sizeof icc, icc);
    TIFFSetField(t, TIFFTAG_XMLPACKET, (uint32_t)5, "<x/>\n");
    TIFFSetField(t, TIFFTAG_RICHTIFFIPTC, (uint32_t)sizeof iptc, iptc);
    TIFFSetField(t, TIFFTAG_EXIFIFD, (uint64_t)0);
}

static int exif(TIFF* t)
{
    uint64_t offset = 0;
    TIFFCreateEXIFDirectory(t);
    TIFFSetField(t, EXIFTAG_EXPOSURETIME, 0.004);
    TIFFSetField(t, EXIFTAG_DATETIMEORIGINAL, "2024:01:02 03:04:05");
    if (!TIFFWriteCustomDirectory(t, &offset) || !TIFFSetDirectory(t, 0))
        return 1;
    TIFFSetField(t, TIFFTAG_EXIFIFD, offset);
    return !TIFFRewriteDirectory(t);
}

/* seeds DIR NAME PAGES METADATA then per page: photometric bits alpha compression planar tile */
int main(int argc, char** argv)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", argv[1], argv[2]);
    int pages = atoi(argv[3]), meta = atoi(argv[4]);
    if (argc != 5 + 6 * pages)
        return 1;
    TIFF* t = TIFFOpen(path, "w");
    if (!t)
        return 1;
    for (int p = 0; p < pages; ++p) {
        char** a = argv + 5 + 6 * p;
        if (meta && p == 0)
            metadata(t);
        page(t, atoi(a[0]), atoi(a[1]), atoi(a[2]), atoi(a[3]), atoi(a[4]), atoi(a[5]));
        if (!TIFFWriteDirectory(t))
            return 1;
    }
    int failed = meta ? exif(t) : 0;
    TIFFClose(t);
    return failed;
}
C
"${CC:-cc}" -o "$tiff_seeds/seeds" "$tiff_seeds/seeds.c" -ltiff
# photometric: 0 white-is-zero, 1 grey, 2 RGB, 3 palette, 5 CMYK, 6 YCbCr;
# compression: 1 none, 5 LZW, 7 JPEG, 8 Deflate, 32773 PackBits.
#                     name                   pages meta  photometric bits alpha compression planar tile
"$tiff_seeds/seeds" "$d" tiff_grey8_lzw_metadata 1 1      1 8 0 5 1 0
"$tiff_seeds/seeds" "$d" tiff_white1_packbits    1 0      0 1 0 32773 1 0
"$tiff_seeds/seeds" "$d" tiff_grey4_tiles        1 0      1 4 0 8 1 1
"$tiff_seeds/seeds" "$d" tiff_grey16_alpha       1 0      1 16 1 5 1 0
"$tiff_seeds/seeds" "$d" tiff_palette4_none      1 0      3 4 0 1 1 0
"$tiff_seeds/seeds" "$d" tiff_rgba_planes_tiles  1 0      2 8 1 8 2 1
"$tiff_seeds/seeds" "$d" tiff_jpeg_ycbcr         1 0      6 8 0 7 1 0
"$tiff_seeds/seeds" "$d" tiff_cmyk_planes        1 0      5 8 0 5 2 0
"$tiff_seeds/seeds" "$d" tiff_three_pages        3 0      1 8 0 5 1 0  2 8 0 7 1 1  5 8 1 32773 2 0
rm -rf "$tiff_seeds"

# image_decode_fuzz, GIF: small files giflib writes: a still image with a
# global table, and an animation with a table of its own, transparency,
# the loop count, a comment after the last frame, and an interlaced frame.
d=$out/image_decode_fuzz
mkdir -p "$d"
gif_seeds=$(mktemp -d)
cat >"$gif_seeds/seeds.c" <<'C'
#include <stdio.h>
#include <string.h>
#include <gif_lib.h>

static ColorMapObject* table(int count, int seed)
{
    ColorMapObject* map = GifMakeMapObject(count, NULL);
    for (int i = 0; i < count; ++i) {
        map->Colors[i].Red = (GifByteType)(i * 40 + seed);
        map->Colors[i].Green = (GifByteType)(i * 70 + seed);
        map->Colors[i].Blue = (GifByteType)(255 - i * 30);
    }
    return map;
}

static int frame(GifFileType* gif, int left, int top, int w, int h, int interlace, ColorMapObject* map, int count)
{
    if (EGifPutImageDesc(gif, left, top, w, h, interlace, map) == GIF_ERROR)
        return 0;
    GifByteType row[64];
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            row[x] = (GifByteType)((x + y * 3) % count);
        if (EGifPutLine(gif, row, w) == GIF_ERROR)
            return 0;
    }
    return 1;
}

/* dir name animated */
int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", argv[1], argv[2]);
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path, 0, &error);
    if (!gif)
        return 1;
    const int animated = argv[3][0] == '1';
    EGifSetGifVersion(gif, animated);
    ColorMapObject* global = table(4, 0);
    int ok = EGifPutScreenDesc(gif, 11, 7, 8, 1, global) != GIF_ERROR;
    if (animated) {
        static const GifByteType loop[] = {1, 0, 0};
        GifByteType gcb[4];
        GraphicsControlBlock control = {DISPOSE_BACKGROUND, 0, 12, 2};
        EGifGCBToExtension(&control, gcb);
        ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
             EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") != GIF_ERROR &&
             EGifPutExtensionBlock(gif, 3, loop) != GIF_ERROR && EGifPutExtensionTrailer(gif) != GIF_ERROR;
        ok = ok && frame(gif, 0, 0, 11, 7, 0, NULL, 4);
        ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gcb) != GIF_ERROR;
        ColorMapObject* local = table(8, 9);
        ok = ok && frame(gif, 2, 1, 9, 6, 1, local, 8);
        GifFreeMapObject(local);
        ok = ok && EGifPutExtension(gif, COMMENT_EXT_FUNC_CODE, 4, "seed") != GIF_ERROR;
    } else {
        ok = ok && frame(gif, 0, 0, 11, 7, 0, NULL, 4);
    }
    GifFreeMapObject(global);
    return EGifCloseFile(gif, &error) == GIF_ERROR || !ok;
}
C
"${CC:-cc}" -o "$gif_seeds/seeds" "$gif_seeds/seeds.c" -lgif
"$gif_seeds/seeds" "$d" gif_still 0
"$gif_seeds/seeds" "$d" gif_animation 1
rm -rf "$gif_seeds"
