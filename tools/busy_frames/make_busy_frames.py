#!/usr/bin/env python3
"""Draws the busy pop-up's four pictures, "Loading-Nibbo-1.png" to "Loading-Nibbo-4.png": a burger of three
layers with four dots around it, of which one is lit per picture, so a picture on screen tells which one it is.
Only the standard library: run it again after a change and commit its output.
Usage: make_busy_frames.py <images folder>"""

import math
import os
import struct
import sys
import zlib

SIZE = 128
# Samples per pixel along each axis, for smooth edges.
SUPER = 4

BUN = (222, 150, 60)
PATTY = (110, 62, 34)
LETTUCE = (98, 176, 62)
DOT_DIM = (90, 96, 104)
DOT_LIT = (255, 255, 255)


def rounded_bar(x, y, left, right, top, bottom, radius):
    """Whether (x, y) lies in the rectangle with rounded corners."""
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def colour_at(x, y, lit):
    for index in range(4):
        # Dots at the four quarters, the first at the top, going clockwise.
        angle = math.pi / 2 * index - math.pi / 2
        dx = 64 + 52 * math.cos(angle)
        dy = 64 + 52 * math.sin(angle)
        if (x - dx) ** 2 + (y - dy) ** 2 <= 7 ** 2:
            return DOT_LIT if index == lit else DOT_DIM
    if rounded_bar(x, y, 36, 92, 38, 60, 11):
        return BUN
    if rounded_bar(x, y, 33, 95, 58, 64, 3):
        return LETTUCE
    if rounded_bar(x, y, 36, 92, 64, 76, 5):
        return PATTY
    if rounded_bar(x, y, 36, 92, 78, 90, 5):
        return BUN
    return None


def picture(lit):
    rows = []
    for py in range(SIZE):
        row = bytearray([0])
        for px in range(SIZE):
            red = green = blue = alpha = 0
            for sy in range(SUPER):
                for sx in range(SUPER):
                    colour = colour_at(px + (sx + 0.5) / SUPER, py + (sy + 0.5) / SUPER, lit)
                    if colour:
                        red += colour[0]
                        green += colour[1]
                        blue += colour[2]
                        alpha += 1
            if alpha:
                row += bytes([red // alpha, green // alpha, blue // alpha, alpha * 255 // (SUPER * SUPER)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(path, pixels):
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(pixels, 9)))
        out.write(chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for lit in range(4):
        write_png(os.path.join(sys.argv[1], "Loading-Nibbo-%d.png" % (lit + 1)), picture(lit))


if __name__ == "__main__":
    main()
