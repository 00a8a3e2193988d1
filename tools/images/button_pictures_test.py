#!/usr/bin/env python3
"""Checks that no button picture of the UI packages is shown larger than it is drawn: a picture stretched up shows
its round ends as stairs.

Every script of the packages is read and laid out where its sizes are known (a block's own width and height, or its
parent's less the paddings where it is anchored to both sides). A button's picture is one its controller shows (the
"image-idle", "image-pressed", ... looks) or a picture with a touch area beside it, as the pop-ups' faces and the
payment and tip cards. Its size is read from its frame in the package's atlas or its file, found as the package
finds it.

Usage: button_pictures_test.py <repository root>
"""
import json
import re
import struct
import sys
import unittest
from pathlib import Path

ROOT = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
PACKAGES = ROOT / "stall" / "LKResources"
COMMON = PACKAGES / "StallCommon"
LOOKS = ("image-idle", "image-pressed", "image-disabled", "image-toggling", "image-toggled")
TOUCH_AREAS = ("MouseArea", "ObservationMouseArea")


class Block:
    def __init__(self, kind):
        self.kind = kind
        self.values = {}
        self.children = []


def parse(text):
    """(alias property -> target path, top-level blocks) of one script."""
    tokens = re.findall(r"//[^\n]*|'[^']*'|\"[^\"]*\"|[{}]|[^\s{}'\"]+", text)
    tokens = [token for token in tokens if not token.startswith("//")]
    aliases, stack, top = {}, [], []
    at = 0
    while at < len(tokens):
        token = tokens[at]
        if token == "property" and not stack:
            aliases[tokens[at + 1]] = tokens[at + 2]
            at += 3
        elif token == "}":
            stack.pop()
            at += 1
        elif token.endswith(":"):
            stack[-1].values[token[:-1]] = tokens[at + 1].strip("'\"")
            at += 2
        else:
            assert tokens[at + 1] == "{", f"a block expected at {token}"
            block = Block(token)
            (stack[-1].children if stack else top).append(block)
            stack.append(block)
            at += 2
    return aliases, top


def scripts_of(package):
    return {path.stem: (package, *parse(path.read_text(encoding="utf-8")))
            for path in sorted((package / "Scripts").glob("*.ss"))}


def number(block, name, default=None):
    value = block.values.get(name)
    return default if value is None else float(value)


def side(block, parent, size, near, far):
    """The block's extent along one axis: its own, or its parent's less the paddings when anchored to both ends."""
    own = number(block, size)
    if own is not None:
        return own
    anchors = block.values.get("anchors", "").split("|")
    if parent is not None and ("fill" in anchors or (near in anchors and far in anchors)):
        return parent - number(block, "padding-" + near, 0) - number(block, "padding-" + far, 0)
    return None


def picture_size(package, name):
    """The size a picture is drawn at: its frame in the package's atlas, which the package looks in first, or its
    file's; the package's own before StallCommon's."""
    for folder in (package, COMMON):
        atlas = folder / "Images" / "atlas.json"
        if atlas.is_file():
            frames = {frame["Name"]: frame for frame in json.loads(atlas.read_text(encoding="utf-8"))["Images"]}
            frame = frames.get(Path(name).name)
            if frame:
                return frame["Width"], frame["Height"]
        if (folder / name).is_file():
            return struct.unpack(">II", (folder / name).read_bytes()[16:24])
    return None


def shown_pictures():
    """(where, package, picture, shown width, shown height) of every button picture the scripts show."""
    shown = []
    for package in [COMMON, PACKAGES / "Admin", PACKAGES / "Carhop"] + sorted(
            p for p in (PACKAGES / "Experiences").iterdir() if (p / "Scripts").is_dir()):
        types = {**scripts_of(COMMON), **scripts_of(package)}

        def expand(blocks, where, width, height, overrides):
            """Lays blocks out in a parent of that size; overrides: values set from outside, by item path."""
            nodes = []
            for block in blocks:
                own_id = block.values.get("id", block.kind)
                laid = Block(block.kind)
                laid.values = {**block.values, **overrides.get(own_id, {})}
                laid.width = side(laid, width, "width", "left", "right")
                laid.height = side(laid, height, "height", "top", "bottom")
                laid.where = f"{where}/{own_id}"
                below = {path[len(own_id) + 1:]: dict(values) for path, values in overrides.items()
                         if path.startswith(own_id + ".")}
                inner = []
                if block.kind in types:
                    _, aliases, top = types[block.kind]
                    for name, value in laid.values.items():
                        if name in aliases:
                            target, _, leaf = aliases[name].rpartition(".")
                            below.setdefault(target, {})[leaf] = value
                    inner = top
                laid.children = expand(inner + block.children, laid.where, laid.width, laid.height, below)
                nodes.append(laid)
            return nodes

        def collect(nodes):
            for node in nodes:
                touch = any(child.kind in TOUCH_AREAS for child in node.children)
                pictures = [node.values[look] for look in LOOKS if look in node.values]
                pictures += [child.values["image-src"] for child in node.children
                             if touch and child.kind == "Image" and child.values.get("image-src")
                             and child.width is not None and child.height is not None
                             and (child.width, child.height) == (node.width, node.height)]
                if node.width is not None and node.height is not None:
                    shown.extend((node.where, package, picture, node.width, node.height)
                                 for picture in dict.fromkeys(pictures))
                collect(node.children)

        for name, (origin, _, top) in scripts_of(package).items():
            if origin == package:
                collect(expand(top, f"{package.name}/{name}", None, None, {}))
    return shown


class ButtonPicturesTest(unittest.TestCase):
    def test_no_button_picture_is_shown_larger_than_it_is_drawn(self):
        shown = shown_pictures()
        for expected in ("Images/modal_button_idle.png", "Images/Buttons/face_idle.png", "TippingCard1.png"):
            self.assertIn(expected, {picture for _, _, picture, _, _ in shown}, "the check no longer finds it")
        # One case per picture and size, named by the first place that shows it so.
        cases = {}
        for where, package, picture, width, height in shown:
            cases.setdefault((package, picture, width, height), where)
        for (package, picture, width, height), where in cases.items():
            with self.subTest(where=where, picture=picture):
                size = picture_size(package, picture)
                self.assertIsNotNone(size, "no such picture")
                self.assertTrue(width <= size[0] and height <= size[1],
                                f"{size[0]}x{size[1]} shown at {width:.0f}x{height:.0f}")

    def test_the_buttons_of_one_customer_screen_show_a_picture_at_one_size(self):
        # A face stretched to another shape beside its twin looks squashed; a segmented face keeps its ends.
        sizes = {}
        for where, package, picture, width, height in shown_pictures():
            if package.parent.name != "Experiences":
                continue
            screen = where.split("/")[1]
            sizes.setdefault((package, screen, picture), {}).setdefault((width, height), where)
        checked = 0
        for (package, screen, picture), shown in sizes.items():
            if picture_segmented(package, picture):
                continue
            checked += 1
            with self.subTest(screen=f"{package.name}/{screen}", picture=picture):
                self.assertEqual(len(shown), 1, "shown at " + ", ".join(
                    f"{width:.0f}x{height:.0f} by {where}" for (width, height), where in shown.items()))
        self.assertGreater(checked, 0)


def picture_segmented(package, name):
    """Whether the scripts show the picture as a segmented face (its ends kept, its middle stretched)."""
    for folder in (package, COMMON):
        for path in (folder / "Scripts").glob("*.ss"):
            text = path.read_text(encoding="utf-8")
            if name in text and "image-seg-" in text:
                return True
    return False


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
