#!/usr/bin/python3
"""Writes one PNG showing every sprite and prop of the bundle, for eyeballing.

Sprites appear at 1x (96 px), at 48, 32 and 64 points on a light and a dark
desktop (nearest neighbour, as the pet window scales them), and at 2x; the
toys at their on-screen sizes beside the cat; the walk cycle as a strip; every
prop at 64 points. Nothing here is committed: write it to /tmp and look at it.
"""

import argparse
import os

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
LIGHT = (236, 240, 245, 255)
DARK = (38, 44, 56, 255)
PAPER = (205, 212, 222, 255)
INK = (30, 30, 40, 255)


def load(path):
    return Image.open(path).convert("RGBA")


def scaled(img, size):
    return img.resize((size, size), Image.NEAREST)


def tile(sheet, img, x, y, bg):
    sheet.paste(Image.new("RGBA", img.size, bg), (x, y))
    sheet.alpha_composite(img, (x, y))


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--resources", default=os.path.join(HERE, "..", "..", "resources"))
    ap.add_argument("--out", default="/tmp/tavi-contact-sheet.png")
    args = ap.parse_args()
    res = args.resources
    font = ImageFont.load_default()

    sprites = [(f"cat{i}", load(os.path.join(res, "assets", f"cat{i}.png"))) for i in range(20)]
    sprites.append(("pickup", load(os.path.join(res, "assets", "pixel-pickup.png"))))
    props = []
    for kind in (3, 4, 5, 6):
        for v in range(20):
            props.append((kind, v, load(os.path.join(res, "pixel", "assets", f"object-{kind}-{v}.png"))))

    cols = 7
    # Block 1: per sprite 1x, 48pt light, 48pt dark, 32pt, 64pt.
    cell_w, cell_h = 96 + 48 + 48 + 32 + 64 + 6 * 6, 96 + 22
    block1_h = ((len(sprites) + cols - 1) // cols) * cell_h
    # Block 2: 2x of every sprite.
    big = 192
    block2_h = ((len(sprites) + cols - 1) // cols) * (big + 22)
    # Block 3: walk strip and toys beside the cat; block 4: props.
    block3_h = 130
    pcols = 20
    block4_h = (len(props) // pcols) * (64 + 16) + 30
    width = max(cols * cell_w, cols * (big + 8), pcols * 72) + 20
    height = 20 + block1_h + 30 + block2_h + 30 + block3_h + 30 + block4_h
    sheet = Image.new("RGBA", (width, height), PAPER)
    d = ImageDraw.Draw(sheet)

    y0 = 10
    d.text((10, y0), "1x | 48pt light | 48pt dark | 32pt | 64pt", fill=INK, font=font)
    y0 += 14
    for i, (name, img) in enumerate(sprites):
        x = 10 + (i % cols) * cell_w
        y = y0 + (i // cols) * cell_h
        d.text((x, y), name, fill=INK, font=font)
        y += 14
        tile(sheet, img, x, y, LIGHT)
        x += 96 + 6
        for size, bg in ((48, LIGHT), (48, DARK), (32, LIGHT), (64, DARK)):
            tile(sheet, scaled(img, size), x, y + 96 - size, bg)
            x += size + 6
    y0 += block1_h + 16
    d.text((10, y0), "2x", fill=INK, font=font)
    y0 += 14
    for i, (name, img) in enumerate(sprites):
        x = 10 + (i % cols) * (big + 8)
        y = y0 + (i // cols) * (big + 22)
        tile(sheet, scaled(img, big), x, y, LIGHT)
    y0 += block2_h + 16
    d.text((10, y0), "walk 0-3 at 48pt, the cat at 48pt with the yarn (28pt) and butterfly (26pt)", fill=INK, font=font)
    y0 += 14
    strip = Image.new("RGBA", (4 * 56 + 8, 64), LIGHT)
    for f in range(4):
        strip.alpha_composite(scaled(sprites[f][1], 48), (4 + f * 56, 8))
    sheet.alpha_composite(strip, (10, y0))
    scene = Image.new("RGBA", (360, 110), LIGHT)
    scene.alpha_composite(scaled(sprites[0][1], 48), (10, 110 - 48 - 4))
    scene.alpha_composite(scaled(sprites[16][1], 28), (10 + 48 + 12, 110 - 28 - 4 - 20))
    scene.alpha_composite(scaled(sprites[8][1], 48), (150, 110 - 48 - 30))
    scene.alpha_composite(scaled(sprites[17][1], 26), (150 + 48 + 8, 110 - 30 - 48 - 26 + 34))
    scene.alpha_composite(scaled(sprites[4][1], 48), (270, 110 - 48 - 4))
    sheet.alpha_composite(scene, (260, y0))
    y0 += block3_h
    d.text((10, y0), "props at 64pt: rows 3 soft bowl, 4 bright bowl, 5 tree, 6 litter; designs 0-19", fill=INK, font=font)
    y0 += 16
    for i, (kind, v, img) in enumerate(props):
        x = 10 + (i % pcols) * 72
        y = y0 + (i // pcols) * 80
        tile(sheet, scaled(img, 64), x, y, LIGHT if (i // pcols) % 2 == 0 else (226, 232, 238, 255))
        d.text((x, y + 64), f"{kind}-{v}", fill=INK, font=font)
    sheet.save(args.out)
    print(args.out)


if __name__ == "__main__":
    main()
