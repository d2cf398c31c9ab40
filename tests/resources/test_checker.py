#!/usr/bin/python3
"""Breaks a copy of the resources folder in one way at a time and makes sure
check_resources.py notices, so a check that silently passes everything
cannot hide behind a green run.

Usage: test_checker.py RESOURCES_DIR
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "check_resources.py")


def png(width, height, rgba_rows, color_type=6):
    """A minimal PNG from rows of pixel bytes (no filtering)."""
    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rgba_rows)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def write(root, rel, data):
    with open(os.path.join(root, rel), "wb") as f:
        f.write(data)


def corrupt_byte(root, rel):
    path = os.path.join(root, rel)
    with open(path, "rb") as f:
        data = bytearray(f.read())
    data[len(data) // 2] ^= 0xFF
    write(root, rel, bytes(data))


def long_wav(root, rel):
    with wave.open(os.path.join(root, rel), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(struct.pack("<h", 29000) * 16000)


def rewrite_json(root, rel, change):
    path = os.path.join(root, rel)
    with open(path, encoding="utf-8") as f:
        value = json.load(f)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(change(value), f, ensure_ascii=False)


def recolour(root, src, dst):
    """Writes dst as src with red and blue swapped: the same design in other colours."""
    sys.path.insert(0, HERE)
    from check_resources import read_png
    img = read_png(os.path.join(root, src))
    rows = [bytes(b for i in range(0, len(r), 4) for b in (r[i + 2], r[i + 1], r[i], r[i + 3])) for r in img.rows]
    write(root, dst, png(img.width, img.height, rows))


# Each case: what to break, and a piece of the failure line it must produce.
# Cases in one round break different files, so one run of the checker (a few
# seconds each) covers the whole round.
ROUND_1 = [
    ("sprite missing", lambda r: os.remove(os.path.join(r, "assets/cat7.png")), "assets/cat7.png: missing"),
    ("damaged PNG", lambda r: corrupt_byte(r, "assets/cat3.png"), "assets/cat3.png: does not decode"),
    ("sprite 96x95", lambda r: write(r, "assets/cat0.png", png(96, 95, [bytes(96 * 4)] * 95)), "96x95"),
    ("sprite without alpha", lambda r: write(r, "assets/cat1.png", png(96, 96, [b"\xff" * 96 * 3] * 96, 2)),
     "assets/cat1.png: no alpha channel"),
    ("opaque background", lambda r: write(r, "pixel/assets/object-5-2.png", png(96, 96, [b"\xff" * 96 * 4] * 96)),
     "top corners are not transparent"),
    ("prop recoloured", lambda r: recolour(r, "pixel/assets/object-4-0.png", "pixel/assets/object-4-9.png"),
     "object-4-9.png is pixel/assets/object-4-0.png in other colours"),
    ("sound too long", lambda r: long_wav(r, "assets/purr.wav"), "assets/purr.wav: length 2.00 s"),
    ("too few notes", lambda r: rewrite_json(r, "assets/notes.json", lambda n: n[:29]), "30 or more"),
    ("photo file missing", lambda r: rewrite_json(r, "assets/photos.json",
                                                  lambda p: p + [{"Name": "gone.png", "Credit": "c", "Page": "p"}]),
     "assets/gone.png: missing"),
    ("font replaced", lambda r: write(r, "assets/Vazirmatn-400.ttf", b"\x00\x01\x00\x00" + bytes(60)),
     "assets/Vazirmatn-400.ttf"),
]
ROUND_2 = [
    ("note on one line", lambda r: rewrite_json(r, "assets/notes.json", lambda n: ["only english"] + n),
     "note 0 is not a Persian line and an English line"),
    # One rewrite of photos.json breaks two entries: the first has a path for a
    # name, the second lacks its credit.
    ("photo name with a path", lambda r: rewrite_json(r, "assets/photos.json",
                                                      lambda p: [{"Name": "../index.html", "Credit": "c", "Page": "p"},
                                                                 {"Name": p[0]["Name"], "Page": "p"}]),
     "is not a plain file name"),
    ("photo without credit", lambda r: None, "entry 1 needs string Name, Credit and Page"),
]
ROUNDS = [ROUND_1, ROUND_2]


def run(root):
    p = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
    return p.returncode, p.stdout


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    source = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        pristine = os.path.join(tmp, "pristine")
        shutil.copytree(source, pristine)
        code, out = run(pristine)
        if code != 0:
            print(f"FAIL the unbroken resources do not pass:\n{out}")
            sys.exit(1)
        cases = 0
        for round_cases in ROUNDS:
            root = os.path.join(tmp, "case")
            shutil.rmtree(root, ignore_errors=True)
            shutil.copytree(pristine, root)
            for _, breakit, _ in round_cases:
                breakit(root)
            code, out = run(root)
            for name, _, expect in round_cases:
                cases += 1
                if code == 0 or expect not in out:
                    failures += 1
                    print(f"FAIL {name}: exit {code}, want a line with {expect!r}; got:\n{out}")
    print(f"checker: {cases - failures} passed, {failures} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
