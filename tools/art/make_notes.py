#!/usr/bin/python3
"""Turns notes.txt into resources/assets/notes.json: an array of strings,
each the Persian line and the English line joined by a line break.

The note card sets its paragraph right-to-left, where the full stop at the
end of an English line would jump to the line's left end. A left-to-right
mark after the English line keeps that punctuation where it belongs; it is
invisible otherwise."""

import argparse
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LRM = "\u200e"


def read_notes(path):
    notes, block = [], []
    with open(path, encoding="utf-8") as f:
        for raw in f.read().split("\n") + [""]:
            line = raw.strip()
            if line.startswith("#"):
                continue
            if line:
                block.append(line)
            elif block:
                if len(block) != 2:
                    sys.exit(f"{path}: a note needs a Persian and an English line: {block}")
                notes.append(block[0] + "\n" + block[1] + LRM)
                block = []
    return notes


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--out", default=os.path.join(HERE, "..", "..", "resources"))
    args = ap.parse_args()
    notes = read_notes(os.path.join(HERE, "notes.txt"))
    path = os.path.join(args.out, "assets", "notes.json")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        # Written as an escape, so the invisible mark can be seen in the file.
        f.write(json.dumps(notes, ensure_ascii=False, indent=2).replace(LRM, "\\u200e") + "\n")
    print(f"wrote {len(notes)} notes to {os.path.abspath(path)}")


if __name__ == "__main__":
    main()
