#!/usr/bin/python3
"""TaVi.app's icon: a well-formed .icns, the same picture at every size with
whole cells only (no blur), and what tools/art/make_icon.py makes today."""

import io
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ICON = os.path.join(SOURCE, "platform", "mac", "TaVi.icns")
MAKER = os.path.join(SOURCE, "tools", "art", "make_icon.py")
# Chunk type -> side in pixels, as macOS reads them.
SIDES = {"icp5": 32, "icp6": 64, "ic07": 128, "ic08": 256, "ic09": 512, "ic10": 1024,
         "ic11": 32, "ic12": 64, "ic13": 256, "ic14": 512}


def chunks(data):
    if data[:4] != b"icns" or struct.unpack(">I", data[4:8])[0] != len(data):
        raise ValueError("no icns header, or its length is not the file's")
    at, out = 8, {}
    while at < len(data):
        kind = data[at:at + 4].decode("ascii")
        length = struct.unpack(">I", data[at + 4:at + 8])[0]
        if length < 8 or at + length > len(data):
            raise ValueError(f"chunk {kind} runs past the end")
        out[kind] = data[at + 8:at + length]
        at += length
    return out


def main():
    faults = []
    with open(ICON, "rb") as f:
        data = f.read()
    pictures = chunks(data)
    if set(pictures) != set(SIDES):
        faults.append(f"chunks {sorted(pictures)}, want {sorted(SIDES)}")
    cells = None
    for kind, png in sorted(pictures.items()):
        img = Image.open(io.BytesIO(png))
        side = SIDES.get(kind)
        if img.format != "PNG" or img.size != (side, side):
            faults.append(f"{kind}: {img.format} {img.size}, want a {side}-pixel PNG")
            continue
        img = img.convert("RGBA")
        # One pixel per cell, then back up: unchanged only when every cell is
        # one flat block of whole pixels.
        small = img.resize((32, 32), Image.NEAREST)
        if img.tobytes() != small.resize(img.size, Image.NEAREST).tobytes():
            faults.append(f"{kind}: not whole 32-cell blocks (blurred or off the grid)")
        if cells is None:
            cells = small.tobytes()
        elif small.tobytes() != cells:
            faults.append(f"{kind}: a different picture from the other sizes")
    with tempfile.TemporaryDirectory() as tmp:
        fresh = os.path.join(tmp, "TaVi.icns")
        subprocess.run([sys.executable, MAKER, "--out", fresh], check=True, capture_output=True)
        with open(fresh, "rb") as f:
            if f.read() != data:
                faults.append("TaVi.icns differs from what tools/art/make_icon.py makes; run it and commit")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
