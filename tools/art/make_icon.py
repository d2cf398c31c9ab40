#!/usr/bin/python3
"""Makes the Mac application icon, TaVi.icns, from the sitting cat (cat4).

The outlined 32 x 32 grid is moved by whole cells so that the cat sits in the
middle, then every cell becomes an n x n block of one colour for each size
(n = size / 32, nearest neighbour only), so the picture is equally crisp from
32 to 1024 pixels. There is no 16-pixel picture: a cell cannot be half a
pixel, so the 16-point slots take the 32-pixel one (ic11, 16 points at 2x).

An .icns file is the four bytes 'icns' and the file's length, then one chunk
per picture: its four-character type, the chunk's length (these eight bytes
included) and the PNG. Lengths are big-endian 32-bit.
"""

import argparse
import io
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from PIL import Image  # noqa: E402
from pixelgrid import TRANSPARENT, outlined, parse_sheet, render  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
GRID = 32
POSE = "cat4"

# (chunk type, pixels), in the order Apple's own tool writes them.
CHUNKS = [
    ("ic12", 64),    # 32 points at 2x
    ("ic07", 128),   # 128 points
    ("ic13", 256),   # 128 points at 2x
    ("ic08", 256),   # 256 points
    ("ic14", 512),   # 256 points at 2x
    ("ic09", 512),   # 512 points
    ("ic10", 1024),  # 512 points at 2x
    ("ic11", 32),    # 16 points at 2x
    ("icp5", 32),    # 32 points
    ("icp6", 64),    # 64 points
]


def centred(rows):
    """The grid moved by whole cells so that its drawn cells are centred."""
    drawn = [(x, y) for y, r in enumerate(rows) for x, ch in enumerate(r) if ch != TRANSPARENT]
    left, right = min(x for x, _ in drawn), max(x for x, _ in drawn)
    top, bottom = min(y for _, y in drawn), max(y for _, y in drawn)
    dx = (GRID - 1 - right - left) // 2
    dy = (GRID - 1 - bottom - top) // 2
    out = [[TRANSPARENT] * GRID for _ in range(GRID)]
    for x, y in drawn:
        out[y + dy][x + dx] = rows[y][x]
    return ["".join(r) for r in out]


def png_bytes(img):
    buf = io.BytesIO()
    # No metadata chunks, so regenerating gives byte-identical files.
    img.save(buf, format="PNG", optimize=True)
    return buf.getvalue()


def icns(pictures):
    """pictures: [(type, png bytes)] -> the .icns file's bytes."""
    body = b"".join(kind.encode("ascii") + struct.pack(">I", 8 + len(png)) + png for kind, png in pictures)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--sheet", default=os.path.join(HERE, "cat_sprites.txt"))
    ap.add_argument("--out", default=os.path.join(HERE, "..", "..", "platform", "mac", "TaVi.icns"))
    args = ap.parse_args()
    palette, grids, _ = parse_sheet(args.sheet)
    rows = grids.get(POSE)
    if not rows or len(rows) != GRID or len(rows[0]) != GRID:
        sys.exit(f"{args.sheet}: no {GRID}x{GRID} grid {POSE}")
    cat = render(centred(outlined(rows, palette)), palette, 1)
    pictures = [(kind, png_bytes(cat.resize((size, size), Image.NEAREST))) for kind, size in CHUNKS]
    with open(args.out, "wb") as f:
        f.write(icns(pictures))
    print(f"wrote {os.path.abspath(args.out)}")


if __name__ == "__main__":
    main()
