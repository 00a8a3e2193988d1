#!/usr/bin/env python3
"""Draws the admin package's pictures: the four orientation arrows (at the size their buttons show them) and the
red-button step's bubble.

Run from the repository root; writes into stall/LKResources/Admin/Images.
"""
import math
from pathlib import Path

from png_file import write_png

OUT = Path("stall/LKResources/Admin/Images")




def inside_triangle(px, py, a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
    d1, d2, d3 = side((px, py), a, b), side((px, py), b, c), side((px, py), c, a)
    return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))


def arrow(turns):
    # Drawn at the size the orientation step shows its arrow buttons at.
    size = 160
    # An upward arrow head in image rows (row 0 on top), turned a quarter at a time clockwise.
    points = [(x * size / 96, y * size / 96) for (x, y) in [(48, 10), (86, 70), (10, 70)]]
    for _ in range(turns):
        points = [(size - y, x) for (x, y) in points]

    def pixel(x, y):
        # Nine samples across the pixel keep the slanted edges smooth.
        inside = sum(inside_triangle(x + dx, y + dy, *points) for dx in (-1 / 3, 0, 1 / 3) for dy in (-1 / 3, 0, 1 / 3))
        return (255, 255, 255, round(255 * inside / 9)) if inside else (0, 0, 0, 0)
    return size, pixel


def bubble(x, y):
    distance = math.hypot(x - 32, y - 32)
    if distance > 30:
        return (0, 0, 0, 0)
    shade = int(200 + 55 * max(0.0, 1 - distance / 30))
    return (shade, 40, 40, 255)


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for turns, name in enumerate(["arrow_up", "arrow_right", "arrow_down", "arrow_left"]):
        size, pixel = arrow(turns)
        write_png(OUT / f"{name}.png", size, size, pixel)
    write_png(OUT / "bubble.png", 64, 64, bubble)


if __name__ == "__main__":
    main()
