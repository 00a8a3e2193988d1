#!/usr/bin/env python3
"""Draws the menu pictures of the sample catalog's items into both experience packages, where the order rows look
for them: each item's image path (the catalog's "Images" "Path") below the experience's folder. The catalog is the
one list of the pictures; each looks different, its colour taken from its file name.

Run from the repository root; writes below stall/LKResources/Experiences/5.6 and .../DriveThru.
"""
import json
import math
import zlib
from pathlib import Path

from png_file import write_png

CATALOG = Path("tests/data/campaign/sample/ProductCatalogs/Sample/productcatalog.json")
EXPERIENCES = [Path("stall/LKResources/Experiences/5.6"), Path("stall/LKResources/Experiences/DriveThru")]
SIZE = 90




def colour_of(name):
    seed = zlib.crc32(name.encode())
    return (90 + seed % 150, 90 + (seed >> 8) % 150, 90 + (seed >> 16) % 150)


def menu_picture(name):
    """A white plate with the item in its own colour on it, light bands across the item."""
    red, green, blue = colour_of(name)
    centre = SIZE / 2

    def pixel(x, y):
        distance = math.hypot(x - centre, y - centre)
        if distance > 44:
            return (0, 0, 0, 0)
        if distance > 30:
            return (245, 245, 240, 255)
        lift = 40 if int((x + y) / 10) % 2 else 0
        return (min(red + lift, 255), min(green + lift, 255), min(blue + lift, 255), 255)

    return pixel


def main():
    catalog = json.loads(CATALOG.read_text(encoding="utf-8"))
    for item in catalog["Items"]:
        for image in item.get("Images", []):
            for experience in EXPERIENCES:
                target = experience / image["Path"]
                target.parent.mkdir(parents=True, exist_ok=True)
                write_png(target, SIZE, SIZE, menu_picture(image["Path"]))


if __name__ == "__main__":
    main()
