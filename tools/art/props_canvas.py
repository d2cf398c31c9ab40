"""A 32 x 32 cell canvas with the few shapes the prop pictures need.

Cells hold '#rrggbb' strings or None. Like the cat, every shape gets the same
dark rim from `finish`, and each cell becomes a 3 x 3 block in the PNG, so the
props share the cat's pixel size and line weight.
"""

from PIL import Image

OUTLINE = "#2a1b1f"
SIZE = 32


def rgb(hexstr):
    return int(hexstr[1:3], 16), int(hexstr[3:5], 16), int(hexstr[5:7], 16)


def hexof(r, g, b):
    return "#%02x%02x%02x" % (max(0, min(255, r)), max(0, min(255, g)), max(0, min(255, b)))


def shade(hexstr, f):
    """Darkens (f < 1) or lightens (f > 1) a colour, keeping its hue."""
    r, g, b = rgb(hexstr)
    if f <= 1:
        return hexof(int(r * f), int(g * f), int(b * f))
    t = f - 1
    return hexof(int(r + (255 - r) * t), int(g + (255 - g) * t), int(b + (255 - b) * t))


class Canvas:
    def __init__(self):
        self.cells = [[None] * SIZE for _ in range(SIZE)]
        # Thin details (a toy's string) that would vanish inside a rim of their own.
        self.no_outline = set()

    def inside(self, x, y):
        return 0 <= x < SIZE and 0 <= y < SIZE

    def get(self, x, y):
        return self.cells[y][x] if self.inside(x, y) else None

    def set(self, x, y, color):
        if self.inside(x, y):
            self.cells[y][x] = color

    def rect(self, x0, y0, x1, y1, color):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, color)

    def hline(self, x0, x1, y, color):
        self.rect(x0, y, x1, y, color)

    def vline(self, x, y0, y1, color):
        self.rect(x, y0, x, y1, color)

    def ellipse(self, cx, cy, rx, ry, color):
        """Fills the cells whose centres lie inside the ellipse (centre and radii in cells)."""
        for y in range(SIZE):
            for x in range(SIZE):
                dx = (x + 0.5 - cx) / rx
                dy = (y + 0.5 - cy) / ry
                if dx * dx + dy * dy <= 1.0:
                    self.set(x, y, color)

    def stamp(self, x, y, rows, colors):
        """Draws a small bitmap; each character maps to a colour via `colors`, '.' skips."""
        for j, row in enumerate(rows):
            for i, ch in enumerate(row):
                if ch != "." and ch in colors:
                    self.set(x + i, y + j, colors[ch])

    def region(self, color):
        return {(x, y) for y in range(SIZE) for x in range(SIZE) if self.cells[y][x] == color}

    def finish(self, scale=3):
        """Adds the outline rim and renders the RGBA image."""
        out = [row[:] for row in self.cells]
        for y in range(SIZE):
            for x in range(SIZE):
                if self.cells[y][x] is not None:
                    continue
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    n = self.get(x + dx, y + dy)
                    if n is not None and n != OUTLINE and n not in self.no_outline:
                        out[y][x] = OUTLINE
                        break
        img = Image.new("RGBA", (SIZE * scale, SIZE * scale), (0, 0, 0, 0))
        px = img.load()
        for y in range(SIZE):
            for x in range(SIZE):
                c = out[y][x]
                if c is None:
                    continue
                r, g, b = rgb(c)
                for yy in range(y * scale, (y + 1) * scale):
                    for xx in range(x * scale, (x + 1) * scale):
                        px[xx, yy] = (r, g, b, 255)
        return img
