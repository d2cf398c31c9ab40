"""Character-grid pixel art: parse a sheet of grids, outline it, render it.

A sheet is a text file. Lines starting with '#' are comments. A palette line
is `color <char> <rrggbb> [alpha] [nooutline]` (a '#' ends it), and
`outline <char>` names the rim colour; a grid starts with `== <name> [words]`
and is followed by its rows, one character per pixel ('.' is transparent),
up to the next blank line. Rows of one grid must all have the same length.

Every opaque pixel of an outlined colour gets a dark rim: each transparent
pixel that touches one of them left, right, above or below becomes the outline
colour. Drawing only the fill and letting the rim come from here keeps the
line weight identical in every pose.
"""

from PIL import Image

TRANSPARENT = "."


class Palette:
    def __init__(self):
        self.colors = {}      # char -> (r, g, b, a)
        self.no_outline = set()
        self.outline_char = None

    def rgba(self, ch):
        return self.colors[ch]


def parse_sheet(path):
    """Returns (palette, {name: [row strings]}, [names in file order])."""
    palette = Palette()
    grids = {}
    order = []
    current = None
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if current is not None and line and not line.startswith(("#", "==", "color ", "outline ")):
                grids[current].append(line.rstrip())
                continue
            if not line.strip() or line.startswith("#"):
                current = None if not line.strip() else current
                continue
            if line.startswith("== "):
                current = line[3:].split()[0]
                if current in grids:
                    raise ValueError(f"{path}:{lineno}: grid {current} defined twice")
                grids[current] = []
                order.append(current)
            elif line.startswith("color "):
                parts = line.split("#", 1)[0].split()
                ch, hexrgb = parts[1], parts[2]
                alpha = 255
                for extra in parts[3:]:
                    if extra == "nooutline":
                        palette.no_outline.add(ch)
                    else:
                        alpha = int(extra)
                palette.colors[ch] = (int(hexrgb[0:2], 16), int(hexrgb[2:4], 16),
                                      int(hexrgb[4:6], 16), alpha)
            elif line.startswith("outline "):
                palette.outline_char = line.split("#", 1)[0].split()[1]
            else:
                raise ValueError(f"{path}:{lineno}: cannot read {line!r}")
    for name, rows in grids.items():
        width = {len(r) for r in rows}
        if len(width) != 1:
            raise ValueError(f"{path}: grid {name} has rows of lengths {sorted(width)}")
        for r in rows:
            for ch in r:
                if ch != TRANSPARENT and ch not in palette.colors:
                    raise ValueError(f"{path}: grid {name} uses unknown colour {ch!r}")
    return palette, grids, order


def outlined(rows, palette):
    """Adds the outline rim around every outlined colour."""
    h, w = len(rows), len(rows[0])
    cells = [list(r) for r in rows]
    out = [list(r) for r in rows]
    oc = palette.outline_char
    for y in range(h):
        for x in range(w):
            if cells[y][x] != TRANSPARENT:
                continue
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                nx, ny = x + dx, y + dy
                if 0 <= nx < w and 0 <= ny < h:
                    ch = cells[ny][nx]
                    if ch != TRANSPARENT and ch != oc and ch not in palette.no_outline:
                        out[y][x] = oc
                        break
    return ["".join(r) for r in out]


def render(rows, palette, scale):
    """Renders a grid to an RGBA image, each cell a scale x scale block."""
    h, w = len(rows), len(rows[0])
    img = Image.new("RGBA", (w * scale, h * scale), (0, 0, 0, 0))
    px = img.load()
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            if ch == TRANSPARENT:
                continue
            c = palette.rgba(ch)
            for yy in range(y * scale, (y + 1) * scale):
                for xx in range(x * scale, (x + 1) * scale):
                    px[xx, yy] = c
    return img


def save_png(img, path):
    # No metadata chunks, so regenerating gives byte-identical files.
    img.save(path, format="PNG", optimize=True)
