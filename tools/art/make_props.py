#!/usr/bin/python3
"""Draws the studio's props: food bowls, cat trees and litter boxes.

Writes resources/pixel/assets/object-K-V.png for K = 3 (soft bowls),
4 (bright bowls), 5 (cat trees), 6 (litter boxes) and V = 0..19. Each design
is one row of the tables below: shape, pattern and colours are chosen per row,
so no two designs are the same picture in another hue. Edit a row and rerun.

A prop stands in a 64-point window on the bottom edge of the screen beside a
48-point cat, so a bowl is drawn small at the bottom of its frame, a tree uses
the full height and a litter box about half of it.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pixelgrid import save_png  # noqa: E402
from props_canvas import Canvas, shade  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

# Small motifs for bowl and box fronts: 'a' is the accent colour, 'b' dark
# (eyes), 'p' pink, 'y' yellow.
MOTIFS = {
    "fish": [".aaa.a",
             "abaaaa",
             ".aaa.a"],
    "paw": [".a.a.",
            "a...a",
            ".aaa.",
            ".aaa."],
    "heart": [".a.a.",
              "aaaaa",
              ".aaa.",
              "..a.."],
    "star": ["..a..",
             "aaaaa",
             ".aaa.",
             ".a.a."],
    "bone": ["a....a",
             ".aaaa.",
             "a....a"],
    "face": ["b...b",
             ".....",
             "..p.."],
    "cat": ["a...a",
            "aa.aa",
            "aaaaa",
            ".aaa."],
    "flower": [".a.",
               "aya",
               ".a."],
}

PINK = "#f59aa5"
YELLOW = "#f7c21a"
DARK = "#3b2a2e"
WHITE = "#fffdf8"

# ------------------------------------------------------------------ food bowls

FOODS = {
    "kibble": ("#b07140", "#7c4a26", "#d79a62"),
    "treats": ("#e0a050", "#d0607a", "#7fb0e0"),
    "wet": ("#e79a8c", "#c97264", "#f8c6bb"),
    "water": ("#8cc7ee", "#5fa6d8", "#e0f4ff"),
    "milk": ("#fbfaf2", "#e3e0d0", "#ffffff"),
    "fish": ("#7d5a3e", "#5b3f2a", "#9a7350"),
    "empty": None,
}


def food(cv, x0, x1, top, kind, body):
    """Fills the bowl's opening (rows top+1..top+2) and heaps dry food above the rim."""
    inner = shade(body, 0.55)
    for y in (top + 1, top + 2):
        a = x0 + (2 if y == top + 1 else 1)
        b = x1 - (2 if y == top + 1 else 1)
        cv.hline(a, b, y, inner)
    if kind == "empty":
        return
    base, dark, light = FOODS[kind]
    if kind in ("water", "milk"):
        cv.hline(x0 + 2, x1 - 2, top + 1, base)
        cv.hline(x0 + 1, x1 - 1, top + 2, base)
        cv.hline(x0 + 3, x0 + 5, top + 1, light)
        cv.set(x1 - 3, top + 2, dark)
        return
    heap = [(top - 1, 4), (top, 3), (top + 1, 2), (top + 2, 1)]
    if kind == "wet":
        heap = [(top, 4), (top + 1, 2), (top + 2, 1)]
    for y, inset in heap:
        for x in range(x0 + inset, x1 - inset + 1):
            c = base
            if kind == "treats":
                c = (base, dark, light)[(x * 2 + y) % 3]
            elif (x * 3 + y * 5) % 4 == 0:
                c = dark
            elif (x + y) % 5 == 0:
                c = light
            cv.set(x, y, c)
    if kind == "wet":
        cv.hline(x0 + 5, x0 + 6, top, light)
    if kind == "fish":
        cx = (x0 + x1) // 2
        cv.stamp(cx - 3, top - 4, ["....cc",
                                   ".cccc.",
                                   "cdcc..",
                                   ".cc..."], {"c": "#a9c2de", "d": DARK})


def pattern(cv, cells, kind, accent, accent2, cx):
    """Decorates the body cells of a bowl or box with a pattern or a centred motif."""
    if not cells:
        return
    ys = sorted({y for _, y in cells})
    xs = sorted({x for x, _ in cells})
    top, bottom = ys[0], ys[-1]
    mid = (top + bottom) // 2
    for x, y in sorted(cells):
        r = y - top
        put = None
        if kind == "stripes" and r in (1, 4):
            put = accent
        elif kind == "dots" and r % 2 == 1 and (x + r * 2) % 4 == 0:
            put = accent
        elif kind == "checks" and (x // 2 + r) % 2 == 0:
            put = accent
        elif kind == "zigzag" and r == 1 + ((x // 2) % 2):
            put = accent
        elif kind == "waves" and r == 1 + (1 if x % 4 in (1, 2) else 0):
            put = accent
        elif kind == "twotone" and y > mid:
            put = accent
        elif kind == "band" and r == 1:
            put = accent2
        elif kind == "band" and r == 2:
            put = accent if x % 3 == 0 else accent2
        elif kind == "band" and r == 3:
            put = accent2
        elif kind == "spots" and ((x * 7 + y * 3) % 11 == 0 or (x * 5 + y * 9) % 13 == 0):
            put = accent
        if put:
            cv.set(x, y, put)
    if kind in MOTIFS:
        rows = MOTIFS[kind]
        h, w = len(rows), len(rows[0])
        y = top + max(0, (bottom - top + 1 - h) // 2)
        x = cx - w // 2
        cv.stamp(x, y, rows, {"a": accent, "b": DARK, "p": PINK, "y": YELLOW})
    if kind.startswith("twin-"):
        rows = MOTIFS[kind[5:]]
        h, w = len(rows), len(rows[0])
        y = top + max(0, (bottom - top + 1 - h) // 2)
        for x in (xs[0] + 2, xs[-1] - 1 - w):
            cv.stamp(x, y, rows, {"a": accent, "b": DARK, "p": PINK, "y": YELLOW})


def bowl_at(cv, cx, top, width, depth, body, rim, pat, accent, accent2, kind):
    """One bowl seen from the front and a little above; returns nothing."""
    x0 = cx - width // 2
    x1 = cx + width // 2 - 1
    cv.hline(x0 + 2, x1 - 2, top, rim)
    cv.set(x0 + 1, top + 1, rim)
    cv.set(x1 - 1, top + 1, rim)
    cv.set(x0, top + 2, rim)
    cv.set(x1, top + 2, rim)
    cv.hline(x0, x1, top + 3, rim)
    body_cells = set()
    for k in range(depth):
        inset = (k + 1) // 2
        y = top + 4 + k
        color = body if k < depth - 1 else shade(body, 0.78)
        for x in range(x0 + inset, x1 - inset + 1):
            cv.set(x, y, color)
            if k < depth - 1:
                body_cells.add((x, y))
    pattern(cv, body_cells, pat, accent, accent2, cx)
    food(cv, x0, x1, top, kind, body)
    # A glint on the front rim and the body's left shoulder.
    cv.hline(x0 + 1, x0 + 2, top + 3, shade(rim, 1.5))
    if depth > 2:
        cv.set(x0 + 1, top + 4, shade(body, 1.35))


def mat(cv, cx, shape, color, y=28):
    """A placemat under the bowl, rows y..30."""
    edge = shade(color, 0.8)
    if shape == "round":
        cv.ellipse(cx, y + 1.6, 13, 2.2, color)
        cv.hline(cx - 9, cx + 8, 30, edge)
    elif shape == "rect":
        cv.rect(cx - 13, y, cx + 12, 30, color)
        cv.hline(cx - 13, cx + 12, 30, edge)
        for x in range(cx - 12, cx + 12, 3):
            cv.set(x, y + 1, shade(color, 1.3))
    elif shape == "fish":
        cv.ellipse(cx - 1, y + 1.6, 11, 2.2, color)
        cv.stamp(cx + 9, y, ["..cc",
                             ".ccc",
                             "cccc"], {"c": color})
        cv.set(cx - 9, y + 1, DARK)
    elif shape == "bone":
        cv.rect(cx - 11, y, cx + 10, 30, color)
        for dx in (-13, -12, 11, 12):
            cv.set(cx + dx, y, color)
            cv.set(cx + dx, y + 2, color)
        cv.hline(cx - 11, cx + 10, 30, edge)


def draw_bowl(design):
    cv = Canvas()
    shape = design["shape"]
    body = design["body"]
    rim = design.get("rim") or shade(body, 1.25)
    accent = design["accent"]
    accent2 = design.get("accent2", shade(accent, 0.8))
    base = 30
    if design.get("mat"):
        mat(cv, 16, design["mat"], design["matcolor"])
        base = 28
    kind = design["food"]
    pat = design["pattern"]
    if shape == "dish":
        bowl_at(cv, 16, base - 7, 24, 4, body, rim, pat, accent, accent2, kind)
    elif shape == "bowl":
        bowl_at(cv, 16, base - 11, 20, 8, body, rim, pat, accent, accent2, kind)
    elif shape == "deep":
        bowl_at(cv, 16, base - 12, 18, 9, body, rim, pat, accent, accent2, kind)
    elif shape == "ears":
        top = base - 11
        cv.stamp(7, top - 3, ["cc..",
                              "ccc.",
                              "cpcc"], {"c": rim, "p": PINK})
        cv.stamp(21, top - 3, ["..cc",
                               ".ccc",
                               "ccpc"], {"c": rim, "p": PINK})
        bowl_at(cv, 16, top, 20, 8, body, rim, pat, accent, accent2, kind)
    elif shape == "footed":
        top = base - 12
        foot = shade(body, 0.85)
        cv.rect(12, base - 3, 19, base - 1, foot)
        cv.rect(9, base, 22, base, shade(body, 0.7))
        cv.hline(10, 21, base - 1, foot)
        bowl_at(cv, 16, top, 20, 6, body, rim, pat, accent, accent2, kind)
    elif shape == "double":
        stand = design.get("stand", shade(body, 0.7))
        cv.rect(1, base - 2, 30, base, stand)
        cv.hline(1, 30, base - 2, shade(stand, 1.3))
        bowl_at(cv, 8, base - 11, 14, 6, body, rim, pat, accent, accent2, kind)
        bowl_at(cv, 24, base - 11, 14, 6, body, rim, pat, accent, accent2, design.get("food2", "water"))
    elif shape == "fish":
        top = base - 7
        cv.stamp(26, top + 2, ["..cc",
                               ".ccc",
                               "cccc",
                               ".ccc",
                               "..cc"], {"c": shade(body, 0.9)})
        bowl_at(cv, 14, top, 24, 4, body, rim, pat, accent, accent2, kind)
        cv.set(4, top + 4, DARK)
    else:
        raise ValueError(f"unknown bowl shape {shape}")
    return cv.finish()


# Soft palette: pastel bodies, light accents.
SOFT_BOWLS = [
    dict(shape="bowl", body="#f4b6c2", accent="#fffdf8", pattern="dots", food="kibble"),
    dict(shape="dish", body="#a8dfc9", accent="#e9fbf3", pattern="stripes", food="wet", mat="round", matcolor="#f6e7c8"),
    dict(shape="ears", body="#c9b6e8", accent="#fffdf8", pattern="face", food="kibble"),
    dict(shape="footed", body="#a9cbef", accent="#e6f1fc", pattern="fish", food="water"),
    dict(shape="double", body="#f8c8a0", accent="#fff3e4", pattern="paw", food="kibble", stand="#d9b48f"),
    dict(shape="fish", body="#b2e6e6", accent="#ffffff", pattern="plain", food="treats"),
    dict(shape="deep", body="#f6e49a", accent="#f3b6c0", pattern="heart", food="milk"),
    dict(shape="bowl", body="#bcd4a6", accent="#f1f7ea", pattern="waves", food="fish", mat="rect", matcolor="#e8c8d0"),
    dict(shape="dish", body="#e2bde0", accent="#fffdf8", pattern="checks", food="kibble"),
    dict(shape="ears", body="#f7cdd3", accent="#ffffff", pattern="twin-heart", food="wet"),
    dict(shape="bowl", body="#cdd6f0", accent="#f8e6a0", pattern="star", food="treats", mat="fish", matcolor="#b8e0f0"),
    dict(shape="footed", body="#f3e6cf", accent="#d8b4c8", pattern="zigzag", food="kibble"),
    dict(shape="double", body="#b8bff0", accent="#fffdf8", pattern="dots", food="fish", food2="milk", stand="#9aa3d6"),
    dict(shape="deep", body="#9fd8d0", accent="#fffdf8", pattern="bone", food="kibble"),
    dict(shape="bowl", body="#f9d0a8", accent="#f4a9a0", pattern="twotone", food="water", mat="bone", matcolor="#cfe6b8"),
    dict(shape="fish", body="#f5b5ab", accent="#fff3ee", pattern="dots", food="kibble"),
    dict(shape="dish", body="#d8b4c8", accent="#f8f0f4", pattern="paw", food="treats", mat="rect", matcolor="#a8dfc9"),
    dict(shape="ears", body="#b8e0f0", accent="#fde2a0", pattern="stripes", food="fish"),
    dict(shape="deep", body="#e8d6f4", accent="#b8e0c0", pattern="twin-flower", food="wet"),
    dict(shape="footed", body="#f9e7b0", accent="#f2b8a8", pattern="spots", food="milk", mat="round", matcolor="#c9b6e8"),
]

# Bright palette: saturated bodies, white or contrasting accents.
BRIGHT_BOWLS = [
    dict(shape="bowl", body="#e53935", accent="#ffffff", pattern="paw", food="kibble"),
    dict(shape="footed", body="#1e6fd9", accent="#ffd23f", pattern="star", food="kibble"),
    dict(shape="dish", body="#2eaa4a", accent="#ffffff", pattern="dots", food="wet", mat="rect", matcolor="#ffd23f"),
    dict(shape="ears", body="#f7c21a", accent="#e53935", pattern="face", food="fish"),
    dict(shape="double", body="#f57c1f", accent="#ffffff", pattern="stripes", food="kibble", stand="#5a4a8a"),
    dict(shape="deep", body="#8e3fc8", accent="#ffd23f", pattern="zigzag", food="treats"),
    dict(shape="fish", body="#0fa3a3", accent="#ffffff", pattern="stripes", food="kibble", mat="round", matcolor="#ff8f00"),
    dict(shape="bowl", body="#d81b8c", accent="#ffffff", pattern="heart", food="milk"),
    dict(shape="dish", body="#27408b", accent="#ffd23f", pattern="fish", food="kibble"),
    dict(shape="footed", body="#8cc63f", accent="#1e5a20", pattern="checks", food="water"),
    dict(shape="ears", body="#1aa3e8", accent="#ffffff", pattern="twin-paw", food="kibble", mat="fish", matcolor="#f7c21a"),
    dict(shape="bowl", body="#ff8f00", accent="#27408b", pattern="band", accent2="#ffffff", food="fish"),
    dict(shape="double", body="#c2185b", accent="#ffd23f", pattern="heart", food="wet", food2="water", stand="#333a4a"),
    dict(shape="deep", body="#10a060", accent="#ffffff", pattern="bone", food="kibble", mat="bone", matcolor="#e53935"),
    dict(shape="dish", body="#6a3fd0", accent="#ff6fb0", pattern="waves", food="treats"),
    dict(shape="fish", body="#ff4f8b", accent="#ffffff", pattern="checks", food="wet"),
    dict(shape="bowl", body="#00b5ad", accent="#ffd23f", pattern="spots", food="kibble", mat="rect", matcolor="#6a3fd0"),
    dict(shape="footed", body="#f0412a", accent="#ffffff", pattern="twotone", food="milk"),
    dict(shape="ears", body="#333a4a", accent="#ffd23f", pattern="star", food="kibble"),
    dict(shape="deep", body="#3a5bd9", accent="#ffffff", pattern="fish", food="water", mat="round", matcolor="#8cc63f"),
]

# ------------------------------------------------------------------ cat trees

SISAL = "#d9b98a"
STRING = "#6b5a5a"


def post(cv, x, y0, y1, sisal=SISAL):
    dark = shade(sisal, 0.8)
    for y in range(y0, y1 + 1):
        for dx in range(3):
            cv.set(x + dx, y, dark if (x + dx + y) % 3 == 0 else sisal)


def platform(cv, x0, x1, y, carpet):
    """A carpeted perch two cells thick, lit from above."""
    cv.hline(x0, x1, y, shade(carpet, 1.2))
    cv.hline(x0, x1, y + 1, carpet)


def house(cv, x0, y0, x1, y1, carpet, hole="round"):
    cv.rect(x0, y0, x1, y1, carpet)
    cv.hline(x0, x1, y0, shade(carpet, 1.2))
    cv.vline(x1, y0 + 1, y1, shade(carpet, 0.82))
    cx = (x0 + x1 + 1) / 2
    cy = (y0 + y1 + 1) / 2 + 0.5
    rw = max(2.0, (x1 - x0 - 3) / 2)
    rh = max(2.0, (y1 - y0 - 3) / 2)
    if hole == "round":
        cv.ellipse(cx, cy, rw, rh, "#3a2c2c")
        cv.ellipse(cx + 0.6, cy + 0.6, rw - 1, rh - 1, "#4c3a38")
    else:
        a, b = int(cx - rw), int(cx + rw) - 1
        cv.rect(a, int(cy - rh) + 1, b, y1, "#3a2c2c")
        cv.hline(a + 1, b - 1, int(cy - rh), "#3a2c2c")


def bed(cv, x0, x1, y, carpet, cushion):
    cv.rect(x0, y + 1, x1, y + 3, carpet)
    cv.vline(x0, y - 1, y + 3, shade(carpet, 1.15))
    cv.vline(x1, y - 1, y + 3, shade(carpet, 0.85))
    cv.hline(x0 + 1, x1 - 1, y, cushion)
    cv.hline(x0 + 1, x1 - 1, y + 1, shade(cushion, 0.9))
    cv.hline(x0, x1, y + 3, shade(carpet, 0.8))


def toy(cv, x, y, length, color, kind="ball"):
    cv.no_outline.add(STRING)
    cv.vline(x, y, y + length - 1, STRING)
    if kind == "ball":
        cv.rect(x - 1, y + length, x + 1, y + length + 1, color)
        cv.set(x - 1, y + length, shade(color, 1.4))
    elif kind == "mouse":
        cv.stamp(x - 2, y + length, [".cc..",
                                     "cccce",
                                     ".cc.."], {"c": color, "e": PINK})
    elif kind == "feather":
        cv.stamp(x - 1, y + length, ["c.",
                                     "cc",
                                     ".c",
                                     ".c"], {"c": color})


def ladder(cv, x0, y0, x1, y1, color):
    """A ramp with steps from (x0, y0) down to (x1, y1)."""
    n = max(abs(x1 - x0), abs(y1 - y0))
    for i in range(n + 1):
        x = round(x0 + (x1 - x0) * i / n)
        y = round(y0 + (y1 - y0) * i / n)
        cv.set(x, y, color)
        cv.set(x, y + 1, shade(color, 0.8))
        if i % 3 == 0:
            cv.set(x, y - 1, shade(color, 1.25))


def draw_tree(design):
    cv = Canvas()
    carpet = design["carpet"]
    sisal = design.get("sisal", SISAL)
    bx0, bx1 = design.get("base", (6, 25))
    for x, y0, y1 in design["posts"]:
        post(cv, x, y0, y1, sisal)
    if design.get("ladder"):
        ladder(cv, *design["ladder"], color=shade(carpet, 0.9))
    cv.rect(bx0, 28, bx1, 30, carpet)
    cv.hline(bx0, bx1, 28, shade(carpet, 1.2))
    cv.hline(bx0, bx1, 30, shade(carpet, 0.8))
    for x0, x1, y in design.get("plats", []):
        platform(cv, x0, x1, y, carpet)
    for h in design.get("houses", []):
        house(cv, *h[:4], carpet=design.get("housecolor", carpet), hole=h[4] if len(h) > 4 else "round")
    if design.get("bed"):
        x0, x1, y = design["bed"]
        bed(cv, x0, x1, y, carpet, design.get("cushion", "#fdf3e1"))
    for t in design.get("toys", []):
        toy(cv, *t)
    return cv.finish()


TREES = [
    # 0: a scratching post with one round perch
    dict(carpet="#9aa3ad", posts=[(14, 9, 27)], plats=[(9, 22, 7)], base=(8, 23),
         toys=[(20, 9, 6, "#e8607e")]),
    # 1: two levels, a cubby at the bottom
    dict(carpet="#d6c3a5", posts=[(8, 6, 27), (21, 14, 20)], plats=[(4, 14, 5), (16, 27, 12)],
         houses=[(15, 20, 27, 27)], base=(3, 28)),
    # 2: tall, three perches zig-zagging
    dict(carpet="#6f8fb8", posts=[(14, 4, 27)], plats=[(6, 15, 19), (15, 25, 12), (7, 17, 4)],
         base=(7, 24), toys=[(7, 21, 3, "#f7c21a")]),
    # 3: a cubby on top of a post
    dict(carpet="#c98f8f", posts=[(14, 15, 27)], houses=[(8, 5, 23, 15)], plats=[(6, 25, 20)],
         base=(8, 23), toys=[(24, 22, 2, "#fdf3e1", "mouse")]),
    # 4: bed on top, two perches
    dict(carpet="#7fae8e", posts=[(9, 9, 27), (20, 17, 27)], plats=[(16, 27, 15)], bed=(4, 16, 7),
         base=(4, 27), cushion="#f7e6c2"),
    # 5: low and wide, two posts and a long shelf
    dict(carpet="#b49ad6", posts=[(6, 15, 27), (23, 15, 27)], plats=[(3, 28, 13)],
         houses=[(10, 20, 21, 27, "arch")], base=(3, 28), toys=[(26, 15, 5, "#e53935")]),
    # 6: single slim post with a bed
    dict(carpet="#e0a46a", posts=[(14, 12, 27)], bed=(8, 23, 9), base=(9, 22), cushion="#fbe9d0",
         toys=[(9, 13, 5, "#2eaa4a", "feather")]),
    # 7: four perches, a tower
    dict(carpet="#8e8a84", posts=[(7, 4, 27), (20, 10, 27)], plats=[(3, 13, 20), (16, 26, 16), (3, 12, 10), (17, 26, 7)],
         base=(3, 27), sisal="#e3c79b"),
    # 8: cubby at the bottom, perch at the top, ramp
    dict(carpet="#d97f86", posts=[(17, 5, 20)], houses=[(5, 19, 27, 27)], plats=[(11, 25, 4)],
         ladder=(4, 10, 10, 18), base=(4, 28), toys=[(24, 6, 6, "#5ab0e8")]),
    # 9: a tall post with two cubbies stacked
    dict(carpet="#5f7f6f", posts=[(15, 16, 27)], houses=[(7, 4, 18, 12), (13, 17, 25, 26, "arch")],
         plats=[(6, 19, 13)], base=(6, 26)),
    # 10: a cactus-like post with arms
    dict(carpet="#a8c96a", sisal="#cfd98f", posts=[(14, 3, 27), (8, 12, 20), (20, 8, 18)],
         plats=[(6, 12, 11), (18, 24, 7)], base=(8, 23)),
    # 11: beige classic: perch, cubby, perch
    dict(carpet="#cdb79e", posts=[(7, 10, 27), (21, 6, 20)], houses=[(3, 12, 14, 20)],
         plats=[(17, 27, 4), (17, 27, 20)], base=(3, 28), toys=[(12, 22, 4, "#e8607e")]),
    # 12: navy, hammock between two posts
    dict(carpet="#3f4e7a", posts=[(4, 8, 27), (25, 8, 27)], plats=[(2, 9, 6), (22, 29, 6)],
         bed=(8, 24, 17), cushion="#f2d36b", base=(2, 29)),
    # 13: pink, short with a big bed
    dict(carpet="#f0a9bd", posts=[(9, 18, 27), (20, 18, 27)], bed=(4, 27, 14), base=(4, 27),
         cushion="#ffffff", toys=[(25, 18, 4, "#8e3fc8")]),
    # 14: grey, staircase of three small perches
    dict(carpet="#b8bcc4", posts=[(5, 18, 27), (14, 12, 27), (23, 5, 27)],
         plats=[(2, 10, 17), (11, 19, 11), (20, 28, 4)], base=(2, 29)),
    # 15: brown, cubby on the side with a top perch
    dict(carpet="#8d6a4f", posts=[(8, 4, 27)], houses=[(14, 15, 28, 27)], plats=[(4, 14, 3), (14, 28, 13)],
         base=(4, 28), toys=[(4, 5, 7, "#f7c21a", "mouse")]),
    # 16: teal, spiral of perches around one post
    dict(carpet="#4fa3a0", posts=[(14, 2, 27)], plats=[(5, 15, 22), (15, 26, 16), (5, 15, 10), (15, 25, 4)],
         base=(6, 25)),
    # 17: cream, bed over a cubby
    dict(carpet="#ead9bd", posts=[(9, 14, 20), (19, 14, 20)], houses=[(5, 20, 26, 27)], bed=(5, 26, 10),
         cushion="#c9b6e8", base=(4, 27)),
    # 18: lavender, tall arch with a hanging toy
    dict(carpet="#9c8cc4", posts=[(4, 6, 27), (24, 6, 27)], plats=[(2, 29, 3)],
         toys=[(15, 5, 12, "#f57c1f"), (10, 5, 7, "#ffffff", "feather")], base=(2, 29)),
    # 19: charcoal, two cubbies side by side with a perch on top
    dict(carpet="#55585f", posts=[(14, 6, 16)], houses=[(3, 16, 15, 27), (16, 16, 28, 27, "arch")],
         plats=[(8, 22, 5)], base=(2, 29), housecolor="#6b6f78"),
]

# ------------------------------------------------------------------ litter boxes

LITTER = "#e6d6b0"
LITTER_DARK = "#c4ae82"


def litter_top(cv, x0, x1, y, grains=LITTER):
    """Visible litter in an open tray: a sandy band with darker grains."""
    cv.hline(x0, x1, y, grains)
    cv.hline(x0, x1, y + 1, shade(grains, 0.9))
    for x in range(x0, x1 + 1):
        if (x * 7) % 5 == 0:
            cv.set(x, y, shade(grains, 0.8))
        if (x * 3) % 4 == 0:
            cv.set(x, y + 1, shade(grains, 0.75))


def scoop(cv, x, color):
    cv.vline(x, 17, 25, color)
    cv.rect(x - 1, 26, x + 1, 30, color)
    cv.set(x, 27, shade(color, 0.7))
    cv.set(x, 29, shade(color, 0.7))


def draw_litter(design):
    cv = Canvas()
    shape = design["shape"]
    body = design["body"]
    accent = design["accent"]
    accent2 = design.get("accent2", shade(accent, 0.8))
    decor = design.get("decor", "plain")
    x0, x1 = design.get("span", (3, 27))
    cx = (x0 + x1 + 1) // 2
    if design.get("scoop"):
        scoop(cv, x1 + 2 if x1 <= 26 else x0 - 2, design["scoop"])
    if design.get("mat"):
        cv.rect(x0 - 1, 29, x1 + 1, 30, design["mat"])
        cv.hline(x0 - 1, x1 + 1, 30, shade(design["mat"], 0.8))
        bottom = 28
    else:
        bottom = 30
    front = set()
    if shape == "tray":
        top = bottom - 6
        cv.hline(x0, x1, top, shade(body, 1.2))
        litter_top(cv, x0 + 1, x1 - 1, top + 1)
        cv.set(x0, top + 1, body)
        cv.set(x1, top + 1, body)
        cv.set(x0, top + 2, body)
        cv.set(x1, top + 2, body)
        for y in range(top + 3, bottom + 1):
            for x in range(x0, x1 + 1):
                cv.set(x, y, body)
                front.add((x, y))
        cv.hline(x0, x1, top + 3, shade(body, 1.2))
    elif shape == "high":
        top = bottom - 13
        cv.rect(x0, top, x1, bottom, shade(body, 0.85))
        cv.hline(x0, x1, top, shade(body, 1.1))
        litter_top(cv, x0 + 1, x1 - 1, bottom - 6)
        for y in range(bottom - 4, bottom + 1):
            for x in range(x0, x1 + 1):
                cv.set(x, y, body)
                front.add((x, y))
        cv.hline(x0, x1, bottom - 4, shade(body, 1.2))
    elif shape in ("hood", "dome", "house", "top"):
        base_top = bottom - 5
        if shape == "dome":
            cv.ellipse(cx, base_top + 0.5, (x1 - x0 + 1) / 2, 11, design.get("hood", body))
            cv.rect(x0, base_top, x1, bottom, body)
        elif shape == "house":
            roof = design.get("hood", shade(body, 0.8))
            cv.rect(x0 + 1, base_top - 9, x1 - 1, base_top, design.get("wall", body))
            for k in range(8):
                y = base_top - 10 - k
                cv.hline(x0 + k, x1 - k, y, roof if k else shade(roof, 1.2))
            cv.rect(x0, base_top, x1, bottom, body)
        else:
            hood = design.get("hood", body)
            h = 14 if shape == "top" else 11
            cv.rect(x0 + 1, base_top - h, x1 - 1, base_top, hood)
            cv.hline(x0 + 1, x1 - 1, base_top - h, shade(hood, 1.2))
            cv.set(x0 + 1, base_top - h, None)
            cv.set(x1 - 1, base_top - h, None)
            if shape == "hood":
                # A carrying handle: a bar with a gap under it.
                cv.rect(cx - 3, base_top - h - 2, cx + 2, base_top - h - 1, shade(hood, 0.75))
                cv.hline(cx - 2, cx + 1, base_top - h - 1, None)
            else:
                # A top-entry lid: a row of holes.
                for x in range(x0 + 3, x1 - 2, 3):
                    cv.set(x, base_top - h + 1, shade(hood, 0.6))
            cv.rect(x0, base_top, x1, bottom, body)
        cv.hline(x0, x1, base_top, shade(body, 1.2))
        for y in range(base_top + 1, bottom + 1):
            for x in range(x0, x1 + 1):
                front.add((x, y))
        door = design.get("door")
        if door == "round":
            cv.ellipse(cx, base_top - 3.5, 4.5, 4.5, "#3a2c2c")
            cv.ellipse(cx + 0.7, base_top - 3.0, 3.5, 3.5, "#4c3a38")
        elif door == "arch":
            cv.rect(cx - 4, base_top - 6, cx + 3, base_top - 1, "#3a2c2c")
            cv.hline(cx - 3, cx + 2, base_top - 7, "#3a2c2c")
        elif door == "flap":
            flap = shade(design.get("hood", body), 1.45)
            cv.rect(cx - 4, base_top - 7, cx + 3, base_top - 1, flap)
            cv.hline(cx - 4, cx + 3, base_top - 7, shade(flap, 0.8))
            cv.set(cx - 3, base_top - 5, WHITE)
            cv.set(cx - 3, base_top - 4, WHITE)
        hood_cells = set()
        hood_color = design.get("hood", body) if shape != "house" else design.get("wall", body)
        for y in range(0, base_top):
            for x in range(x0, x1 + 1):
                if cv.get(x, y) == hood_color:
                    hood_cells.add((x, y))
        if design.get("hooddecor"):
            pattern(cv, hood_cells, design["hooddecor"], accent, accent2, cx)
    else:
        raise ValueError(f"unknown litter shape {shape}")
    pattern(cv, front, decor, accent, accent2, cx)
    return cv.finish()


LITTERS = [
    dict(shape="tray", body="#7fb7e0", accent="#ffffff", decor="paw"),
    dict(shape="hood", body="#9aa3ad", hood="#c3cad2", accent="#6f7882", door="round", decor="stripes"),
    dict(shape="dome", body="#e8607e", hood="#f4a3b6", accent="#ffffff", door="round", hooddecor="dots"),
    dict(shape="high", body="#6fbf8f", accent="#ffffff", decor="fish", scoop="#f7c21a"),
    dict(shape="house", body="#d9a066", wall="#f3e2c7", hood="#b4553f", accent="#b4553f", door="arch", decor="checks"),
    dict(shape="top", body="#55585f", hood="#7a7e87", accent="#f7c21a", decor="cat"),
    dict(shape="tray", body="#f7c21a", accent="#e07b22", decor="zigzag", mat="#7fae8e", span=(4, 26)),
    dict(shape="hood", body="#8e6fc8", hood="#b9a2e3", accent="#ffffff", door="flap", decor="dots"),
    dict(shape="dome", body="#4fa3a0", hood="#86cdc9", accent="#ffffff", door="arch", decor="paw"),
    dict(shape="high", body="#e53935", accent="#ffffff", decor="heart", mat="#f3e6cf"),
    dict(shape="house", body="#7b8fbf", wall="#dfe6f5", hood="#3f4e7a", accent="#3f4e7a", door="round", decor="stripes",
         scoop="#e53935"),
    dict(shape="top", body="#f0a9bd", hood="#f7cdd9", accent="#ffffff", decor="heart", hooddecor="twin-paw"),
    dict(shape="tray", body="#3f4e7a", accent="#f2d36b", decor="star", scoop="#8cc63f", span=(3, 25)),
    dict(shape="hood", body="#f57c1f", hood="#fbb46a", accent="#ffffff", door="arch", decor="twin-fish"),
    dict(shape="dome", body="#8d6a4f", hood="#c9a98a", accent="#f3e2c7", door="flap", decor="waves"),
    dict(shape="high", body="#b8bcc4", accent="#e8607e", decor="twin-heart"),
    dict(shape="house", body="#6fae5a", wall="#fbf2d5", hood="#c94f4f", accent="#6fae5a", door="flap", decor="dots",
         mat="#d9c7a6"),
    dict(shape="top", body="#1aa3e8", hood="#7fd0f5", accent="#ffffff", decor="band", accent2="#0d6fa0"),
    dict(shape="tray", body="#ffffff", accent="#9c8cc4", decor="spots", mat="#9c8cc4"),
    dict(shape="hood", body="#2f3340", hood="#4a5060", accent="#ffd23f", door="round", decor="cat"),
]


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--out", default=os.path.join(HERE, "..", "..", "resources"))
    args = ap.parse_args()
    outdir = os.path.join(args.out, "pixel", "assets")
    os.makedirs(outdir, exist_ok=True)
    tables = {3: (SOFT_BOWLS, draw_bowl), 4: (BRIGHT_BOWLS, draw_bowl), 5: (TREES, draw_tree), 6: (LITTERS, draw_litter)}
    for kind, (table, draw) in tables.items():
        if len(table) != 20:
            sys.exit(f"prop kind {kind} has {len(table)} designs, want 20")
        for v, design in enumerate(table):
            save_png(draw(design), os.path.join(outdir, f"object-{kind}-{v}.png"))
    print(f"wrote 80 props to {os.path.abspath(outdir)}")


if __name__ == "__main__":
    main()
