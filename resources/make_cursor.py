#!/usr/bin/env python3
"""Builds a monochrome 32 x 32 cursor file (.cur) from a text picture.

The picture holds one character a pixel, top row first: '#' black, '-' white,
'.' transparent, '*' black and the hot spot (exactly one). Lines starting
with ';' and empty lines are comments.

    make_cursor.py PICTURE OUTPUT
"""
import struct
import sys

SIZE = 32
# A monochrome cursor pixel is two bits: the AND mask keeps (1) or clears (0)
# the screen, then the XOR image is applied with the palette's colour.
PIXEL_BITS = {  # character: (and bit, xor bit)
    "#": (0, 0),
    "-": (0, 1),
    ".": (1, 0),
    "*": (0, 0),
}


def read_picture(path):
    with open(path, encoding="ascii") as f:
        rows = [line.rstrip("\n") for line in f if line.strip() and not line.startswith(";")]
    if len(rows) != SIZE or any(len(row) != SIZE for row in rows):
        sys.exit(f"{path}: the picture must be {SIZE} rows of {SIZE} characters")
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            if ch not in PIXEL_BITS:
                sys.exit(f"{path}: row {y + 1}, column {x + 1}: unknown pixel {ch!r}")
    spots = [(x, y) for y, row in enumerate(rows) for x, ch in enumerate(row) if ch == "*"]
    if len(spots) != 1:
        sys.exit(f"{path}: the picture must mark exactly one hot spot with '*'")
    return rows, spots[0]


def plane(rows, which):
    """One bit plane, bottom row first, each row packed most significant bit
    first into 4 bytes (a 32-pixel row needs no padding)."""
    out = bytearray()
    for row in reversed(rows):
        bits = 0
        for ch in row:
            bits = (bits << 1) | PIXEL_BITS[ch][which]
        out += bits.to_bytes(SIZE // 8, "big")
    return bytes(out)


def cursor_file(rows, hot_spot):
    xor_plane, and_plane = plane(rows, 1), plane(rows, 0)
    # The image's height counts both planes.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 1, 0,
                         len(xor_plane) + len(and_plane), 0, 0, 2, 0)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])  # index 0 black, 1 white
    image = header + palette + xor_plane + and_plane
    directory = struct.pack("<HHH", 0, 2, 1)  # reserved, type 2 = cursor, one image
    entry_size = 16
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, hot_spot[0], hot_spot[1],
                        len(image), len(directory) + entry_size)
    return directory + entry + image


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    rows, hot_spot = read_picture(sys.argv[1])
    with open(sys.argv[2], "wb") as f:
        f.write(cursor_file(rows, hot_spot))


if __name__ == "__main__":
    main()
