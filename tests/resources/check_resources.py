#!/usr/bin/python3
"""Checks the bundle's resources folder: every file the app reads is there and
is what the app expects. Standard library only, so it runs anywhere.

Usage: check_resources.py RESOURCES_DIR
Prints one line per failed check and a summary; exits 1 on any failure.
"""

import json
import os
import struct
import sys
import wave
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
SPRITE_BYTES_MAX = 100_000  # the studio's limit for one sprite, which starts from these
PHOTO_BYTES_MAX = 250 * 1024


class Png:
    def __init__(self, width, height, color_type, bit_depth, has_trns, rows):
        self.width = width
        self.height = height
        self.color_type = color_type
        self.bit_depth = bit_depth
        self.has_trns = has_trns
        self.rows = rows  # unfiltered scanlines, or None for interlaced images

    def alpha(self, x, y):
        """Alpha of one pixel of an 8-bit RGBA image."""
        return self.rows[y][x * 4 + 3]

    def pixels(self):
        """The pixels of an 8-bit RGBA image as a tuple of 4-byte values."""
        return tuple(bytes(row[i:i + 4]) for row in self.rows for i in range(0, len(row), 4))


def _unfilter(data, pos, height, stride, bpp):
    """Undoes the PNG row filters; returns (rows, position after them)."""
    rows, prev = [], bytearray(stride)
    for _ in range(height):
        ftype = data[pos]
        if ftype > 4:
            raise ValueError(f"bad filter type {ftype}")
        line = bytearray(data[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 0xFF
            elif ftype == 2:
                line[i] = (line[i] + b) & 0xFF
            elif ftype == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 0xFF
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(line)
        prev = line
    return rows, pos


def read_png(path, unfilter=True):
    """Decodes a PNG: chunk CRCs, header, image data length and row filters.
    Without `unfilter` only the filter bytes are checked, which is much faster
    for a big photograph."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(PNG_SIGNATURE):
        raise ValueError("no PNG signature")
    pos, chunks = len(PNG_SIGNATURE), []
    while pos < len(data):
        if pos + 12 > len(data):
            raise ValueError("truncated chunk")
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        ctype = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        if len(body) != length:
            raise ValueError(f"truncated {ctype!r} chunk")
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(ctype + body) & 0xFFFFFFFF != crc:
            raise ValueError(f"CRC mismatch in {ctype!r} chunk")
        chunks.append((ctype, body))
        pos += 12 + length
        if ctype == b"IEND":
            break
    if not chunks or chunks[0][0] != b"IHDR" or chunks[-1][0] != b"IEND":
        raise ValueError("IHDR must come first and IEND last")
    width, height, depth, ctype, comp, filt, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    if width == 0 or height == 0 or ctype not in CHANNELS or comp or filt or interlace > 1:
        raise ValueError("invalid IHDR")
    raw = zlib.decompress(b"".join(body for t, body in chunks if t == b"IDAT"))
    bits = CHANNELS[ctype] * depth
    bpp = max(1, bits // 8)
    if interlace == 0:
        passes = [(width, height)]
    else:
        passes = []
        for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
                               (0, 1, 1, 2)):
            pw, ph = (width - x0 + dx - 1) // dx, (height - y0 + dy - 1) // dy
            if pw and ph:
                passes.append((pw, ph))
    expected = sum(ph * (1 + (pw * bits + 7) // 8) for pw, ph in passes)
    if len(raw) != expected:
        raise ValueError(f"image data is {len(raw)} bytes, want {expected}")
    pos, rows = 0, None
    for pw, ph in passes:
        stride = (pw * bits + 7) // 8
        if unfilter:
            rows, pos = _unfilter(raw, pos, ph, stride, bpp)
            continue
        for _ in range(ph):
            if raw[pos] > 4:
                raise ValueError(f"bad filter type {raw[pos]}")
            pos += 1 + stride
    has_trns = any(t == b"tRNS" for t, _ in chunks)
    return Png(width, height, ctype, depth, has_trns, rows if interlace == 0 and unfilter else None)


def colour_pattern(img):
    """The picture with each colour replaced by the order of its first
    appearance: two pictures have the same pattern exactly when one is the
    other with its colours swapped one for one (or an exact copy)."""
    first = {}
    return (img.width, img.height, tuple(first.setdefault(p, len(first)) for p in img.pixels()))


def font_maps(path, codepoints):
    """Returns the code points of `codepoints` that the TrueType font's cmap lacks."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] not in (b"\x00\x01\x00\x00", b"true"):
        raise ValueError("not a TrueType font")
    (num_tables,) = struct.unpack(">H", data[4:6])
    tables = {}
    for i in range(num_tables):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables[tag] = (offset, length)
    if b"cmap" not in tables:
        raise ValueError("no cmap table")
    base = tables[b"cmap"][0]
    (count,) = struct.unpack(">H", data[base + 2:base + 4])
    mapped = set()
    for i in range(count):
        platform, encoding, off = struct.unpack(">HHI", data[base + 4 + 8 * i:base + 12 + 8 * i])
        sub = base + off
        (fmt,) = struct.unpack(">H", data[sub:sub + 2])
        if platform in (0, 3) and fmt == 4:
            (segx2,) = struct.unpack(">H", data[sub + 6:sub + 8])
            n = segx2 // 2
            ends = struct.unpack(f">{n}H", data[sub + 14:sub + 14 + segx2])
            starts = struct.unpack(f">{n}H", data[sub + 16 + segx2:sub + 16 + 2 * segx2])
            for cp in codepoints:
                if any(s <= cp <= e and s != 0xFFFF for s, e in zip(starts, ends)):
                    mapped.add(cp)
        elif platform in (0, 3) and fmt == 12:
            (groups,) = struct.unpack(">I", data[sub + 12:sub + 16])
            for g in range(groups):
                s, e, _ = struct.unpack(">III", data[sub + 16 + 12 * g:sub + 28 + 12 * g])
                mapped.update(cp for cp in codepoints if s <= cp <= e)
    return [cp for cp in codepoints if cp not in mapped]


class Checker:
    def __init__(self, root):
        self.root = root
        self.failures = []
        self.passed = 0

    def check(self, ok, what):
        if ok:
            self.passed += 1
        else:
            self.failures.append(what)
        return ok

    def path(self, rel):
        return os.path.join(self.root, rel)

    def exists(self, rel):
        return self.check(os.path.isfile(self.path(rel)), f"{rel}: missing")

    def png(self, rel, sizes, alpha=True):
        """Decodes a picture and checks its size and, optionally, its alpha channel."""
        if not self.exists(rel):
            return None
        try:
            img = read_png(self.path(rel))
        except (ValueError, zlib.error, struct.error) as e:
            self.check(False, f"{rel}: does not decode: {e}")
            return None
        self.check((img.width, img.height) in sizes, f"{rel}: {img.width}x{img.height}, want one of {sizes}")
        if alpha:
            self.check(img.color_type in (4, 6) or img.has_trns, f"{rel}: no alpha channel")
        return img

    def picture(self, rel, sizes):
        """A sprite or prop: RGBA with a transparent background and something drawn on it."""
        img = self.png(rel, sizes)
        if img is None:
            return None
        if not self.check(img.color_type == 6 and img.bit_depth == 8 and img.rows is not None,
                          f"{rel}: want 8-bit RGBA, not interlaced"):
            return None
        w, h = img.width, img.height
        self.check(img.alpha(0, 0) == 0 and img.alpha(w - 1, 0) == 0, f"{rel}: top corners are not transparent")
        self.check(any(img.alpha(x, y) == 255 for y in range(h) for x in range(w)), f"{rel}: nothing drawn")
        return img

    def distinct(self, label, pictures):
        """No picture of a set may be another one recoloured (or copied)."""
        seen = {}
        for rel, img in pictures:
            if img is None:
                continue
            pattern = colour_pattern(img)
            self.check(pattern not in seen, f"{label}: {rel} is {seen.get(pattern)} in other colours")
            seen.setdefault(pattern, rel)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    c = Checker(sys.argv[1])

    sprites = []
    for i in range(20):
        rel = f"assets/cat{i}.png"
        sprites.append((rel, c.picture(rel, [(96, 96)])))
        if os.path.isfile(c.path(rel)):
            c.check(os.path.getsize(c.path(rel)) <= SPRITE_BYTES_MAX, f"{rel}: larger than {SPRITE_BYTES_MAX} bytes")
    sprites.append(("assets/pixel-pickup.png", c.picture("assets/pixel-pickup.png", [(96, 96)])))
    c.distinct("sprites", sprites)

    for kind in (3, 4, 5, 6):
        props = []
        for v in range(20):
            rel = f"pixel/assets/object-{kind}-{v}.png"
            props.append((rel, c.picture(rel, [(64, 64), (96, 96)])))
        c.distinct(f"prop kind {kind}", props)

    for name in ("meow", "purr"):
        rel = f"assets/{name}.wav"
        if not c.exists(rel):
            continue
        try:
            with wave.open(c.path(rel), "rb") as w:
                frames = w.readframes(w.getnframes())
                params = (w.getnchannels(), w.getsampwidth(), w.getcomptype(), w.getframerate(), w.getnframes())
        except (wave.Error, EOFError) as e:
            c.check(False, f"{rel}: not a WAV file: {e}")
            continue
        channels, width, comp, rate, count = params
        c.check((channels, width, comp) == (1, 2, "NONE"), f"{rel}: want 16-bit PCM mono, got {params}")
        c.check(rate > 0 and 0 < count / rate < 1.5, f"{rel}: length {count / max(rate, 1):.2f} s, want under 1.5 s")
        if width == 2 and frames:
            samples = struct.unpack(f"<{len(frames) // 2}h", frames)
            peak = max(abs(s) for s in samples) / 32768.0
            c.check(0.79 <= peak <= 0.95, f"{rel}: peak {peak:.3f}, want about -1 dBFS (0.89)")

    if c.exists("assets/Vazirmatn-400.ttf"):
        persian = [0x0627, 0x0628, 0x067E, 0x0686, 0x0698, 0x06A9, 0x06AF, 0x06CC, 0x06F1, 0x200C]
        try:
            missing = font_maps(c.path("assets/Vazirmatn-400.ttf"), persian + [ord("A"), ord("z")])
            c.check(not missing, f"assets/Vazirmatn-400.ttf: no glyphs for {[hex(m) for m in missing]}")
        except (ValueError, struct.error) as e:
            c.check(False, f"assets/Vazirmatn-400.ttf: {e}")
    if c.exists("assets/Vazirmatn-OFL.txt"):
        with open(c.path("assets/Vazirmatn-OFL.txt"), encoding="utf-8") as f:
            c.check("SIL Open Font License" in f.read(), "assets/Vazirmatn-OFL.txt: not the OFL text")

    if c.exists("assets/notes.json"):
        try:
            with open(c.path("assets/notes.json"), encoding="utf-8") as f:
                notes = json.load(f)
        except ValueError as e:
            notes = None
            c.check(False, f"assets/notes.json: not JSON: {e}")
        if c.check(isinstance(notes, list) and len(notes) >= 30, "assets/notes.json: want an array of 30 or more"):
            for i, note in enumerate(notes):
                ok = isinstance(note, str) and note.count("\n") == 1
                if ok:
                    fa, en = note.split("\n")
                    ok = any("\u0600" <= ch <= "\u06ff" for ch in fa) and any(ch.isascii() and ch.isalpha() for ch in en)
                c.check(ok, f"assets/notes.json: note {i} is not a Persian line and an English line: {note!r}")

    if c.exists("assets/photos.json"):
        try:
            with open(c.path("assets/photos.json"), encoding="utf-8") as f:
                photos = json.load(f)
        except ValueError as e:
            photos = None
            c.check(False, f"assets/photos.json: not JSON: {e}")
        if c.check(isinstance(photos, list) and photos, "assets/photos.json: want a non-empty array"):
            for i, p in enumerate(photos):
                if not c.check(isinstance(p, dict) and all(isinstance(p.get(k), str) and p.get(k)
                                                          for k in ("Name", "Credit", "Page")),
                               f"assets/photos.json: entry {i} needs string Name, Credit and Page"):
                    continue
                name = p["Name"]
                # The name goes into the card's markup as assets/<name>: a plain file name only.
                if not c.check(os.path.basename(name) == name and name not in (".", ".."),
                               f"assets/photos.json: entry {i} name {name!r} is not a plain file name"):
                    continue
                rel = "assets/" + name
                if not c.exists(rel):
                    continue
                if name.lower().endswith(".png"):
                    try:
                        read_png(c.path(rel), unfilter=False)
                    except (ValueError, zlib.error, struct.error) as e:
                        c.check(False, f"{rel}: does not decode: {e}")
                c.check(os.path.getsize(c.path(rel)) <= PHOTO_BYTES_MAX, f"{rel}: larger than 250 KiB")

    for line in c.failures:
        print("FAIL", line)
    print(f"resources: {c.passed} passed, {len(c.failures)} failed")
    sys.exit(1 if c.failures else 0)


if __name__ == "__main__":
    main()
