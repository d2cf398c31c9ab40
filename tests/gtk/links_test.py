#!/usr/bin/python3
"""The cat's program shows its settings through tavi-settings and links none
of the web engine: its dynamic section names no WebKit, JavaScriptCore or
libsoup, while tavi-settings, built beside it, does.

    links_test.py path/to/bin/tavi
"""
import os
import subprocess
import sys

WEB = ("libwebkit2gtk", "libjavascriptcoregtk", "libsoup")


def needed(path):
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, timeout=30, check=True).stdout
    return [line.split("[", 1)[1].rstrip("]") for line in out.splitlines() if "(NEEDED)" in line]


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    tavi = os.path.abspath(argv[0])
    helper = os.path.join(os.path.dirname(tavi), "tavi-settings")
    failures = []
    libs = needed(tavi)
    web = [n for n in libs if n.startswith(WEB)]
    if not libs:
        failures.append("readelf lists nothing that %s needs" % tavi)
    if web:
        failures.append("%s needs %s" % (os.path.basename(tavi), ", ".join(web)))
    if not os.access(helper, os.X_OK):
        failures.append("no tavi-settings beside it")
    elif not any(n.startswith("libwebkit2gtk") for n in needed(helper)):
        failures.append("tavi-settings does not show pages with WebKit (the check reads the wrong file)")
    for f in failures:
        print("FAIL " + f, file=sys.stderr)
    if not failures:
        print("ok   %s needs: %s" % (os.path.basename(tavi), ", ".join(libs)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
