#!/usr/bin/env python3
"""Checks the demo's copy of the sample campaign: every medium the sample lists is the drawn one, not the stripes
or flat clip the tests' copy carries, its listed MD5 is the file's, and each drawn clip moves.

Usage: demo_media_test.py <sample source> <demo campaign folder> <drawn media folder> <tests' campaign folder>
"""
import hashlib
import json
import sys
import unittest
from pathlib import Path

SOURCE, DEMO, DRAWN, STRIPED = (Path(arg) for arg in sys.argv[1:5])


def md5(path):
    return hashlib.md5(path.read_bytes()).hexdigest()


def listed(root):
    """(json file relative to root, medium name, listed MD5) of every MediaList entry below root."""
    entries = []
    for name in ("campaign.json", "productcatalog.json"):
        for path in sorted(root.rglob(name)):
            document = json.loads(path.read_text(encoding="utf-8"))
            for entry in document.get("Distribution", {}).get("MediaList", []):
                entries.append((path.relative_to(root), entry["RelativeFileName"], entry.get("MD5", "")))
    return entries


class DemoMediaTest(unittest.TestCase):
    def test_every_listed_medium_is_drawn_and_listed_with_its_md5(self):
        source = listed(SOURCE)
        self.assertTrue(source, "the sample lists no media")
        demo = {(file, name): md5sum for file, name, md5sum in listed(DEMO)}
        for file, name, _ in source:
            with self.subTest(medium=name, listed_in=str(file)):
                medium = DEMO / name
                self.assertTrue(medium.is_file(), "missing from the demo campaign")
                self.assertNotEqual(md5(medium), md5(STRIPED / name), "the demo shows the tests' stripes")
                self.assertEqual(demo.get((file, name)), md5(medium))

    def test_every_drawn_clip_moves(self):
        clips = [name for _, name, _ in listed(SOURCE) if Path(name).suffix in (".mp4", ".avi")]
        self.assertTrue(clips, "the sample lists no clip")
        for name in clips:
            with self.subTest(clip=name):
                frames = sorted((DRAWN / name).glob("*.png"))
                self.assertGreater(len(frames), 1)
                self.assertNotEqual(frames[0].read_bytes(), frames[len(frames) // 2].read_bytes())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
