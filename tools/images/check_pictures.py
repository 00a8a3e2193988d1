#!/usr/bin/env python3
"""Checks that the committed pictures and atlases of the UI packages are what their generators draw.

Every generator runs in a copy of the package folders; each file it writes there must equal the committed one
(pictures by size and pixels, so another zlib build cannot fail the check; atlases byte for byte). A generator
that writes nothing fails too. Usage: check_pictures.py <repository root>
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

PACKAGES = "stall/LKResources"
CATALOGS = "tests/data/campaign/sample/ProductCatalogs"


def generators(tools, copy):
    images = tools / "images"
    return [
        [images / "make_admin_images.py"],
        [images / "make_payment_images.py"],
        [images / "make_menu_images.py"],
        [images / "make_drivethru_images.py"],
        [images / "make_back_arrows.py"],
        [tools / "busy_frames" / "make_busy_frames.py", copy / PACKAGES / "StallCommon" / "Images"],
        [tools / "button_faces" / "make-button-faces.py", copy / PACKAGES / "StallCommon" / "Images" / "Buttons"],
    ]


def pixels(path):
    data, header, at = path.read_bytes(), None, 8
    idat = b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        header = body if kind == b"IHDR" else header
        idat += body if kind == b"IDAT" else b""
        at += 12 + length
    return header, zlib.decompress(idat)


def same(made, committed):
    if not committed.exists():
        return False
    if made.suffix == ".png":
        return pixels(made) == pixels(committed)
    return made.read_bytes() == committed.read_bytes()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = Path(sys.argv[1]).resolve()
    faults = []
    with tempfile.TemporaryDirectory() as folder:
        copy = Path(folder)
        for part in (PACKAGES, CATALOGS):
            shutil.copytree(root / part, copy / part)
        files = [p for p in (copy / PACKAGES).rglob("*") if p.is_file()]
        for command in generators(root / "tools", copy):
            # Marks every file as old, so what the generator writes shows by its time.
            for path in files:
                os.utime(path, (0, 0))
            env = dict(os.environ, PYTHONPATH=str(root / "tools" / "images"))
            subprocess.run([sys.executable, *map(str, command)], cwd=copy, env=env, check=True)
            written = [p for p in (copy / PACKAGES).rglob("*") if p.is_file() and p.stat().st_mtime > 0]
            if not written:
                faults.append(f"{command[0].name} wrote nothing")
            for path in written:
                relative = path.relative_to(copy)
                if not same(path, root / relative):
                    faults.append(f"{relative} is not what {command[0].name} draws")
            files = [p for p in (copy / PACKAGES).rglob("*") if p.is_file()]
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
