#!/usr/bin/python3
"""Draws the application icons and the tray icons, crisp at every size.

Every icon is pixel art at a whole-number scale (nearest neighbour, never
smoothed): the sitting cat (cat4 of cat_sprites.txt, 32 cells) at 32, 64, 128
and 256 px; the face alone (`head` of icons.txt, 16 cells with its outline)
at 16 and 48 px and centred at 22 and 24 px, where the whole cat would be a
blur. The tray icon is the face with a light halo outside its dark outline, so
it reads on light and dark panels alike, at 22 and 24 px and their doubles.

Writes packaging/linux/icons/hicolor/<n>x<n>/apps/app.tavi.TaVi.png and
resources/assets/tray/hicolor/<n>x<n>/apps/tavi-tray.png.
"""

import argparse
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pixelgrid import outlined, parse_sheet, render, save_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
APP_ID = "app.tavi.TaVi"
HALO = "R"


def with_halo(rows):
    """A ring of halo cells around every opaque cell, diagonals included."""
    pad = [".." + r + ".." for r in rows]
    w = len(pad[0])
    pad = ["." * w, "." * w] + pad + ["." * w, "." * w]
    out = [list(r) for r in pad]
    for y in range(len(pad)):
        for x in range(w):
            if pad[y][x] != ".":
                continue
            near = any(pad[y + dy][x + dx] != "."
                       for dy in (-1, 0, 1) for dx in (-1, 0, 1)
                       if 0 <= y + dy < len(pad) and 0 <= x + dx < w)
            if near:
                out[y][x] = HALO
    rows = ["".join(r) for r in out]
    # Trim the blank border left by the padding.
    while rows and set(rows[0]) == {"."}:
        rows.pop(0)
    while rows and set(rows[-1]) == {"."}:
        rows.pop()
    left = min(len(r) - len(r.lstrip(".")) for r in rows)
    right = min(len(r) - len(r.rstrip(".")) for r in rows)
    return [r[left:len(r) - right] for r in rows]


def placed(img, size):
    """`img` centred on a transparent square of `size` pixels (whole pixels)."""
    canvas = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    canvas.paste(img, ((size - img.width) // 2, (size - img.height) // 2))
    return canvas


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--out", default=ROOT, help="the source tree to write into")
    args = ap.parse_args()
    cat_palette, cat_grids, _ = parse_sheet(os.path.join(HERE, "cat_sprites.txt"))
    palette, grids, _ = parse_sheet(os.path.join(HERE, "icons.txt"))
    cat = outlined(cat_grids["cat4"], cat_palette)
    head = outlined(grids["head"], palette)
    if len(head) != 14 or len(head[0]) != 14:
        sys.exit("icons.txt: head must be 14 x 14 cells")
    # The outline needs a cell on every side: the face becomes 16 x 16.
    head = outlined(["." * 16] + ["." + r + "." for r in grids["head"]] + ["." * 16], palette)

    app_icons = {
        16: render(head, palette, 1),
        22: placed(render(head, palette, 1), 22),
        24: placed(render(head, palette, 1), 24),
        32: render(cat, cat_palette, 1),
        48: render(head, palette, 3),
        64: render(cat, cat_palette, 2),
        128: render(cat, cat_palette, 4),
        256: render(cat, cat_palette, 8),
    }
    for size, img in app_icons.items():
        assert img.size == (size, size), (size, img.size)
        path = os.path.join(args.out, "packaging/linux/icons/hicolor", f"{size}x{size}", "apps", APP_ID + ".png")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        save_png(img, path)

    tray = with_halo(head)
    tray_icons = {
        22: placed(render(tray, palette, 1), 22),
        24: placed(render(tray, palette, 1), 24),
        44: placed(render(tray, palette, 2), 44),
        48: placed(render(tray, palette, 2), 48),
    }
    for size, img in tray_icons.items():
        path = os.path.join(args.out, "resources/assets/tray/hicolor", f"{size}x{size}", "apps", "tavi-tray.png")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        save_png(img, path)
    print(f"wrote {len(app_icons)} application icons and {len(tray_icons)} tray icons")


if __name__ == "__main__":
    main()
