#!/usr/bin/env python3
"""Draws the StallCommon button faces: plain faces (stretched whole) and nine-slice faces (corners kept,
edges and middle stretched). A plain face is drawn at least at the largest size a screen shows it at, as a picture
stretched up shows its round corners as stairs: "face" for the buttons, "key" for the keypads' and keyboard's keys,
"field" for the fields typed into. Run from anywhere; writes into stall/LKResources/StallCommon/Images/Buttons, or
into the folder given as its one argument."""
import os
import sys
import struct
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "images"))
from png_file import framed_face  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "stall", "LKResources", "StallCommon",
                   "Images", "Buttons")


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
                  chunk(b"IEND", b""))


def rounded_face(width, height, radius, border, fill_top, fill_bottom, edge):
    """A rounded rectangle with a vertical gradient and a solid edge; outside the corners is transparent."""
    def inside(x, y, inset):
        r = radius - inset
        cx = min(max(x + 0.5, radius), width - radius)
        cy = min(max(y + 0.5, radius), height - radius)
        dx, dy = x + 0.5 - cx, y + 0.5 - cy
        within = inset <= x + 0.5 <= width - inset and inset <= y + 0.5 <= height - inset
        return within and dx * dx + dy * dy <= r * r
    def pixel(x, y):
        if not inside(x, y, 0):
            return (0, 0, 0, 0)
        if not inside(x, y, border):
            return edge + (255,)
        t = y / max(1, height - 1)
        return tuple(round(a + (b - a) * t) for a, b in zip(fill_top, fill_bottom)) + (255,)
    return pixel


# name: (top colour, bottom colour, edge colour)
LOOKS = {
    "idle": ((70, 140, 230), (30, 80, 170), (230, 240, 255)),
    "pressed": ((20, 60, 140), (40, 100, 200), (255, 255, 255)),
    "disabled": ((120, 120, 120), (90, 90, 90), (160, 160, 160)),
    "toggling": ((240, 190, 60), (200, 140, 20), (255, 255, 255)),
    "toggled": ((60, 190, 90), (20, 130, 50), (230, 255, 230)),
}


# name: (width, height, looks); the looks of each are those its screens use.
PLAIN = {
    "face": (360, 110, ("idle", "pressed", "disabled", "toggling", "toggled")),
    "key": (168, 110, ("idle", "pressed", "disabled", "toggling", "toggled")),
    "field": (700, 90, ("idle", "pressed", "disabled")),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else OUT
    os.makedirs(out, exist_ok=True)
    for name, (width, height, looks) in PLAIN.items():
        for look in looks:
            top, bottom, edge = LOOKS[look]
            fill = lambda y, top=top, bottom=bottom: tuple(a + (b - a) * y / height for a, b in zip(top, bottom))
            write_png(os.path.join(out, "%s_%s.png" % (name, look)), width, height,
                      lambda x, y, pixel=framed_face(width, height, 22, 4, fill, edge): pixel(x + 0.5, y + 0.5))
    for look in ("idle", "pressed", "disabled"):
        top, bottom, edge = LOOKS[look]
        # 48x48 with 16-pixel corners: the segments the scripts give are 16 on every side.
        write_png(os.path.join(out, "nine_%s.png" % look), 48, 48, rounded_face(48, 48, 14, 4, top, bottom, edge))


if __name__ == "__main__":
    main()
