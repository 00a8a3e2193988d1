"""What the picture scripts share: the PNG writers (8-bit RGBA rows from a function of the pixel centre, or ready
RGB rows) and the rounded rectangle test."""

import math
import struct
import zlib

def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x + 0.5, y + 0.5))
    _write(path, width, height, 6, zlib.compress(bytes(rows), 9))


def write_png_rows(path, width, height, rows):
    """Writes ready 8-bit RGB rows (bytes of 3 * width each)."""
    _write(path, width, height, 2, zlib.compress(b"".join(b"\x00" + row for row in rows), 6))


def _write(path, width, height, colour_type, compressed):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", compressed)
                     + chunk(b"IEND", b""))


def in_round_rect(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return math.hypot(x - cx, y - cy) <= radius
