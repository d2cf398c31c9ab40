#!/usr/bin/python3
"""Draws the cat: turns the grids of cat_sprites.txt into the bundle's PNGs.

Each grid is 32 x 32 cells; every cell becomes a 3 x 3 block, so the files are
96 x 96. Shown at 32, 48 or 64 points (nearest neighbour) every cell keeps at
least one screen pixel, which a finer grid would not.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pixelgrid import outlined, parse_sheet, render, save_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SCALE = 3
GRID = 32

# Grid name -> file under the resources folder.
OUTPUTS = {f"cat{i}": f"assets/cat{i}.png" for i in range(20)}
OUTPUTS["pickup"] = "assets/pixel-pickup.png"


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--sheet", default=os.path.join(HERE, "cat_sprites.txt"))
    ap.add_argument("--out", default=os.path.join(HERE, "..", "..", "resources"))
    args = ap.parse_args()
    palette, grids, _ = parse_sheet(args.sheet)
    missing = sorted(set(OUTPUTS) - set(grids))
    if missing:
        sys.exit(f"{args.sheet}: no grid for {', '.join(missing)}")
    for name, rel in OUTPUTS.items():
        rows = grids[name]
        if len(rows) != GRID or len(rows[0]) != GRID:
            sys.exit(f"{args.sheet}: grid {name} is {len(rows[0])}x{len(rows)}, want {GRID}x{GRID}")
        img = render(outlined(rows, palette), palette, SCALE)
        path = os.path.join(args.out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        save_png(img, path)
    print(f"wrote {len(OUTPUTS)} sprites to {os.path.abspath(args.out)}")


if __name__ == "__main__":
    main()
