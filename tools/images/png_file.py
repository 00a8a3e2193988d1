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


def round_rect_coverage(x, y, left, top, right, bottom, radius):
    """How much of the pixel centred on (x, y) the rounded rectangle covers, from 0 to 1: its edge is blended over
    one pixel, so the picture's round ends stay smooth."""
    cx, cy = (left + right) / 2, (top + bottom) / 2
    qx = abs(x - cx) - ((right - left) / 2 - radius)
    qy = abs(y - cy) - ((bottom - top) / 2 - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - radius
    return min(1.0, max(0.0, 0.5 - outside))


def framed_face(width, height, radius, border, fill, edge):
    """A rounded face with a frame of the given width, smooth at its edges; fill is a colour or a function of the
    row giving one. A function of the pixel centre giving RGBA."""
    def pixel(x, y):
        outer = round_rect_coverage(x, y, 0, 0, width, height, radius)
        if outer == 0:
            return (0, 0, 0, 0)
        inner = round_rect_coverage(x, y, border, border, width - border, height - border, max(0.0, radius - border))
        inside = fill(y) if callable(fill) else fill
        colour = [(a * inner + b * (outer - inner)) / outer for a, b in zip(inside[:3], edge[:3])]
        return tuple(round(c) for c in colour) + (round(255 * outer),)
    return pixel
