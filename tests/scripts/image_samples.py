"""Compares the samples of two image files as RGBA, decoded here rather than
by any program that would convert colour on the way: a PNG (every colour type,
bit depth and interlacing, its palette, transparency and 16-bit samples
reduced exactly to 8 bits) or a PNM/PAM file as djpeg and dwebp write them.

    image_samples.py A B [GAMMA]

Exit 0 when every pixel of B is A's corrected by the gamma table (GAMMA 1.0
when not given: equal), alpha as it was; pixels transparent in both are not
compared. Else exit 1, naming the first pixel that differs.
"""
import struct
import sys
import zlib

CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}  # by PNG colour type
PASSES = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def to8(value, bits):
    return round(value * 255 / ((1 << bits) - 1))


def unfilter(data, rows, stride, bpp):
    out, prior, at = [], bytearray(stride), 0
    for _ in range(rows):
        kind, line = data[at], bytearray(data[at + 1:at + 1 + stride])
        at += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b, c = prior[x], (prior[x - bpp] if x >= bpp else 0)
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + ((a + b) >> 1)) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out.append(line)
        prior = line
    return out, at


def png_pixels(data):
    """The image's stored values: (width, height, colour type, depth, rows of tuples, PLTE, tRNS)."""
    at, idat, plte, trns = 8, b"", b"", b""
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"PLTE":
            plte = body
        elif kind == b"tRNS":
            trns = body
        at += 12 + length
    raw, channels = zlib.decompress(idat), CHANNELS[ctype]
    bits = channels * depth
    rows = [[None] * width for _ in range(height)]
    used = 0
    for x0, y0, dx, dy in PASSES if interlace else [(0, 0, 1, 1)]:
        pass_width, pass_height = (width - x0 + dx - 1) // dx, (height - y0 + dy - 1) // dy
        if pass_width == 0 or pass_height == 0:
            continue
        stride = (pass_width * bits + 7) // 8
        lines, length = unfilter(raw[used:], pass_height, stride, max(1, bits // 8))
        used += length
        for r, line in enumerate(lines):
            for c in range(pass_width):
                values = []
                for s in range(channels):
                    k = c * channels + s
                    if depth == 16:
                        values.append(line[2 * k] << 8 | line[2 * k + 1])
                    elif depth == 8:
                        values.append(line[k])
                    else:
                        bit = k * depth
                        values.append((line[bit >> 3] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1))
                rows[y0 + r * dy][x0 + c * dx] = tuple(values)
    return width, height, ctype, depth, rows, plte, trns


def png_rgba(data):
    width, height, ctype, depth, rows, plte, trns = png_pixels(data)
    key = None
    if trns and ctype in (0, 2):
        key = tuple(int.from_bytes(trns[k:k + 2], "big") for k in range(0, len(trns), 2))
    pixels = []
    for row in rows:
        for values in row:
            if ctype == 3:
                i = values[0]
                alpha = trns[i] if i < len(trns) else 255
                pixels.append(tuple(plte[3 * i:3 * i + 3]) + (alpha,))
                continue
            alpha = 255
            if ctype in (4, 6):
                alpha, values = to8(values[-1], depth), values[:-1]
            elif values == key:
                alpha = 0
            colour = [to8(v, depth) for v in values]
            pixels.append(tuple(colour * 3 if len(colour) == 1 else colour) + (alpha,))
    return pixels


def pnm_rgba(data):
    """P5, P6 (djpeg) or P7 (dwebp -pam) of 8-bit samples."""
    if data[:2] == b"P7":
        head, _, body = data.partition(b"ENDHDR\n")
        fields = dict(line.split(b" ", 1) for line in head.split(b"\n")[1:] if b" " in line)
        channels = int(fields[b"DEPTH"])
    else:
        parts = data.split(maxsplit=4)
        channels, body = (1 if parts[0] == b"P5" else 3), parts[4]
    pixels = []
    for at in range(0, len(body) - channels + 1, channels):
        values = tuple(body[at:at + channels])
        colour = values[:3] if channels >= 3 else values[:1] * 3
        pixels.append(colour + (values[3] if channels in (2, 4) else 255,))
    return pixels


def rgba(path):
    data = open(path, "rb").read()
    return png_rgba(data) if data[:8] == b"\x89PNG\r\n\x1a\n" else pnm_rgba(data)


def main():
    a, b = rgba(sys.argv[1]), rgba(sys.argv[2])
    gamma = float(sys.argv[3]) if len(sys.argv) > 3 else 1.0
    table = [round(255 * (i / 255) ** (1 / gamma)) for i in range(256)]
    if len(a) != len(b):
        sys.exit(f"{len(a)} pixels, then {len(b)}")
    for i, (p, q) in enumerate(zip(a, b)):
        if p[3] == 0 and q[3] == 0:
            continue
        want = (table[p[0]], table[p[1]], table[p[2]], p[3])
        if want != q:
            sys.exit(f"pixel {i}: {p} should become {want}, not {q}")


main()
