#!/usr/bin/env python3
"""Draws the learn-more modal's back arrow of both experience packages: a quarter disc in the screen's bottom-left
corner with a white arrow in it. The button is drawn 70 px off the modal's corner in its layer, and the layer, 20 px
further off, is scaled by 1.3 from that corner: of the 269 px picture the screen shows only what lies right of x 85
and above y 184 (from the picture's top left), 10 px less while the button is held down. The disc is centred on the
screen's corner and the arrow stands well inside the part shown.

Run from the repository root; writes into stall/LKResources/Experiences/{5.6,DriveThru}/Images/Controls.
"""
import math
from pathlib import Path

from png_file import write_png

SIZE = 269
# The screen's corner in the picture, and the disc's radius about it.
CORNER = (70 + 20 / 1.3, SIZE - 70 - 20 / 1.3)
RADIUS = 165
CLEAR = (0, 0, 0, 0)
WHITE = (255, 255, 255, 255)


def inside(point, polygon):
    x, y = point
    crossings = 0
    for (ax, ay), (bx, by) in zip(polygon, polygon[1:] + polygon[:1]):
        if (ay <= y) != (by <= y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            crossings += 1
    return crossings % 2 == 1


def near_segment(x, y, ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy) <= width / 2


# The 5.6 package's arrow points left: a head and a shaft with a round end.
LEFT_HEAD = [(104, 127), (142, 91), (142, 163)]


def points_left(x, y):
    return inside((x, y), LEFT_HEAD) or near_segment(x, y, 140, 127, 180, 127, 26)


# The drive-thru's arrow points into the corner, drawn in strokes.
def points_down_left(x, y):
    tip = (112, 156)
    return (near_segment(x, y, 176, 92, *tip, 20) or near_segment(x, y, *tip, 112, 108, 20)
            or near_segment(x, y, *tip, 160, 156, 20))


def back_arrow(disc, arrow):
    def pixel(x, y):
        if math.hypot(x - CORNER[0], y - CORNER[1]) > RADIUS:
            return CLEAR
        return WHITE if arrow(x, y) else disc
    return pixel


def smooth(pixel):
    # Four samples per pixel keep the round edges smooth.
    def sampled(cx, cy):
        samples = [pixel(cx - 0.5 + dx, cy - 0.5 + dy) for dx in (0.25, 0.75) for dy in (0.25, 0.75)]
        alpha = sum(s[3] for s in samples)
        if alpha == 0:
            return CLEAR
        return [round(sum(s[c] * s[3] for s in samples) / alpha) for c in range(3)] + [round(alpha / len(samples))]
    return sampled


PICTURES = {
    "5.6": back_arrow((230, 40, 30, 235), points_left),
    "DriveThru": back_arrow((176, 32, 36, 230), points_down_left),
}


def main():
    for package, pixel in PICTURES.items():
        folder = Path("stall/LKResources/Experiences") / package / "Images" / "Controls"
        folder.mkdir(parents=True, exist_ok=True)
        write_png(folder / "ModalClose_Arrow_BottomLeft.png", SIZE, SIZE, smooth(pixel))


if __name__ == "__main__":
    main()
