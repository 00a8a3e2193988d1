#!/usr/bin/env python3
"""Draws the DriveThru package's control pictures (the asset's action button and the slider's arrows, each with its
pressed look; the learn-more modal's back arrow is make_back_arrows.py's). The package's texture atlas, which lets the controls name them
by file name alone, is kept by hand.

Run from the repository root; writes into stall/LKResources/Experiences/DriveThru/Images.
"""
import math
from pathlib import Path

from png_file import in_round_rect, write_png

OUT = Path("stall/LKResources/Experiences/DriveThru/Images")
CONTROLS = OUT / "Controls"
CLEAR = (0, 0, 0, 0)
WHITE = (255, 255, 255, 255)
# The drive-thru's warm palette: a deep red for the arrows, amber for the action.
ARROW = (176, 32, 36, 230)
ACTION = (246, 170, 28, 255)
INK = (42, 26, 24, 255)


def smooth(pixel):
    # Four samples per pixel keep the round edges smooth.
    def sampled(cx, cy):
        x, y = cx - 0.5, cy - 0.5
        samples = [pixel(x + dx, y + dy) for dx in (0.25, 0.75) for dy in (0.25, 0.75)]
        alpha = sum(s[3] for s in samples)
        if alpha == 0:
            return CLEAR
        colour = [round(sum(s[c] * s[3] for s in samples) / alpha) for c in range(3)]
        return colour + [round(alpha / len(samples))]
    return sampled


def darker(colour):
    return tuple(int(c * 0.65) for c in colour[:3]) + (colour[3],)


def near_segment(x, y, ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy) <= width / 2


def action_button(colour):
    width, height = 360, 96

    def pixel(x, y):
        if not in_round_rect(x, y, 2, 2, width - 2, height - 2, 46):
            return CLEAR
        # A thin dark rim and a chevron at the right end say "more".
        if not in_round_rect(x, y, 7, 7, width - 7, height - 7, 41):
            return INK
        if near_segment(x, y, 300, 30, 320, 48, 9) or near_segment(x, y, 320, 48, 300, 66, 9):
            return INK
        return colour

    return width, height, pixel


def slider_arrow(colour, pointing_left):
    width, height = 120, 380

    def pixel(x, y):
        # A tall tab with a chevron; it leans on the screen's edge it stands at.
        if not in_round_rect(x, y, 4, 40, width - 4, height - 40, 26):
            return CLEAR
        mid = height / 2
        near, far = (42, 82) if pointing_left else (82, 42)
        if near_segment(x, y, far, mid - 52, near, mid, 16) or near_segment(x, y, near, mid, far, mid + 52, 16):
            return WHITE
        return colour

    return width, height, pixel


def pictures():
    yield "ActionButton", action_button(ACTION)
    yield "ActionButton_Pressed", action_button(darker(ACTION))
    for side, left in [("Left", True), ("Right", False)]:
        yield f"SliderArrowButton_{side}", slider_arrow(ARROW, left)
        yield f"SliderArrowButton_{side}_Pressed", slider_arrow(darker(ARROW), left)


def main():
    CONTROLS.mkdir(parents=True, exist_ok=True)
    for name, (width, height, pixel) in pictures():
        write_png(CONTROLS / f"{name}.png", width, height, smooth(pixel))


if __name__ == "__main__":
    main()
