#!/usr/bin/python3
"""TaVi as a person installs it: `cmake --install` into a temporary prefix,
Debian's validators on what is installed, the command line of the installed
program, and the installed program under Xvfb with a fresh home directory and
no build folder on its path: the cat and the settings window appear, the
settings window fits the screen with nothing of TaVi's over it, and the
"Start TaVi when I log in" switch round-trips through the page.

    install_test.py BUILD_DIR

Every wait has a deadline; a failure prints what was expected and ends the
run with status 1. Screenshots are left in the working directory.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "gtk"))
import program_test  # noqa: E402
from program_test import Failure, check, wait_for  # noqa: E402
from xvfb import Xvfb  # noqa: E402

APP_ID = "app.tavi.TaVi"
SETTINGS_TITLE = "^TaVi \u2014 kestrovani$"
CAT_TITLE = "^TaVi cat$"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=kw.pop("timeout", 120), **kw)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", "%s is a PNG" % os.path.basename(path))
    return struct.unpack(">II", head[16:24])


def check_layout(prefix):
    expected = ["bin/tavi", "libexec/tavi/tavi-settings", "share/tavi/index.html", "share/tavi/bundle.js", "share/tavi/assets/cat4.png",
                "share/tavi/assets/tray/hicolor/22x22/apps/tavi-tray.png",
                "share/applications/%s.desktop" % APP_ID, "share/metainfo/%s.metainfo.xml" % APP_ID,
                "share/man/man1/tavi.1.gz"]
    expected += ["share/icons/hicolor/%dx%d/apps/%s.png" % (n, n, APP_ID) for n in ICON_SIZES]
    missing = [e for e in expected if not os.path.isfile(os.path.join(prefix, e))]
    check(not missing, "the usual layout is installed (missing: %s)" % missing)
    check(os.access(os.path.join(prefix, "bin/tavi"), os.X_OK), "bin/tavi is executable")
    for n in ICON_SIZES:
        size = png_size(os.path.join(prefix, "share/icons/hicolor/%dx%d/apps/%s.png" % (n, n, APP_ID)))
        check(size == (n, n), "the %d px icon is %dx%d" % (n, size[0], size[1]))


def check_validators(prefix):
    desktop = os.path.join(prefix, "share/applications/%s.desktop" % APP_ID)
    out = run(["desktop-file-validate", desktop])
    check(out.returncode == 0 and not out.stdout.strip(),
          "desktop-file-validate passes the desktop entry (%s)" % (out.stdout + out.stderr).strip())
    out = run(["appstreamcli", "validate", "--no-net", os.path.join(prefix, "share/metainfo/%s.metainfo.xml" % APP_ID)])
    print(out.stdout.strip())
    check(out.returncode == 0, "appstreamcli validate --no-net passes the metainfo")
    env = dict(os.environ, MANWIDTH="80", LANG="C.UTF-8")
    out = run(["man", "--warnings", "-E", "UTF-8", "-l", os.path.join(prefix, "share/man/man1/tavi.1.gz")], env=env)
    check(out.returncode == 0 and "--settings" in out.stdout and not out.stderr.strip(),
          "the manual page renders without warnings (%s)" % out.stderr.strip())


def check_command_line(tavi):
    env = {"PATH": "/usr/bin:/bin", "HOME": tempfile.gettempdir()}  # no display: none is needed
    rows = [
        (["--help"], 0, "Usage: tavi", ""),
        (["-h"], 0, "Usage: tavi", ""),
        (["--version"], 0, "TaVi ", ""),
        (["--bogus"], 2, "", "Usage: tavi"),
        (["--settings", "extra"], 2, "", "Usage: tavi"),
    ]
    for args, status, stdout, stderr in rows:
        out = run([tavi] + args, env=env, timeout=30)
        check(out.returncode == status and out.stdout.startswith(stdout) and (stderr in out.stderr if stderr else
                                                                                not out.stderr),
              "tavi %s: status %d, %s" % (" ".join(args), status,
                                          "usage on standard error" if stderr else "%r on standard output" % stdout))
    out = run([tavi, "--version"], env=env, timeout=30)
    check(re.fullmatch(r"TaVi \d+\.\d+\.\d+\n", out.stdout) is not None, "--version prints one line: %r" % out.stdout)


class Session(program_test.Session):
    """A run of the installed program as a user would start it: a bare
    environment, arguments, the root folder as the working one."""

    def __init__(self, x, tavi, args=()):
        self.x = x
        self.home = tempfile.mkdtemp(prefix="tavi-install-home-")
        self.env = x.env({"PATH": "/usr/bin:/bin", "HOME": self.home, "LANG": "C.UTF-8"})
        self.tavi = tavi
        self.log = open(os.path.join(self.home, "output.log"), "w+")
        self.proc = subprocess.Popen([tavi] + list(args), env=self.env, stdout=self.log, stderr=subprocess.STDOUT,
                                     cwd="/", start_new_session=True)

    def stacking(self):
        """The root's children from bottom to top (xwininfo lists the topmost first)."""
        out = self.tool("xwininfo", "-root", "-children")
        return [int(m.group(1), 16) for m in re.finditer(r"^\s+(0x[0-9a-f]+)", out, re.M)][::-1]

    def above(self, upper, lower):
        order = self.stacking()
        a, b = int(upper), int(lower)
        return a in order and b in order and order.index(a) > order.index(b)

    def key(self, *names):
        self.tool("xdotool", "key", "--delay", "60", *names)

    def screenshot(self, path):
        subprocess.run(["import", "-silent", "-window", "root", path], env=self.env, timeout=30, check=True)

    def kill(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, 9)
            self.proc.wait()
        self.log.seek(0)
        said = self.log.read()
        self.log.close()
        if said:
            print("---- the program's output\n" + said.rstrip() + "\n----", flush=True)
        shutil.rmtree(self.home, ignore_errors=True)


def check_fits(s, width, height, shot):
    settings = wait_for(lambda: s.windows(SETTINGS_TITLE), 60, "the settings window appears")[0]
    cat = wait_for(lambda: s.windows(CAT_TITLE), 20, "the cat appears")[0]
    time.sleep(1.0)
    x, y, w, h = s.geometry(settings)
    check(x >= 0 and y >= 0 and x + w <= width and y + h <= height,
          "on a %dx%d screen the settings window (%d,%d %dx%d) fits, its Save bar on screen" % (width, height, x, y, w, h))
    cx, cy, cw, ch = s.geometry(cat)
    overlaps = cx < x + w and x < cx + cw and cy < y + h and y < cy + ch
    if not overlaps:
        # A first start puts the cat beside the settings window where the
        # monitor has room for both.
        check(cx >= 0 and cy >= 0 and cx + cw <= width and cy + ch <= height,
              "the paused cat (%d,%d) waits beside the settings window, on screen" % (cx, cy))
        time.sleep(5)  # the page's texts and pictures, for the screenshot
    else:
        wait_for(lambda: s.above(settings, cat), 10,
                 "the paused cat (%d,%d), with no room beside it, is beneath the settings window" % (cx, cy))
        time.sleep(5)
        check(s.above(settings, cat), "... and stays there while the paused cat is drawn")
    s.screenshot(shot)
    return settings, cat


def check_installed_program(prefix):
    tavi = os.path.join(prefix, "bin/tavi")
    with Xvfb(1366, 768) as x:
        s = Session(x, tavi)
        try:
            check_fits(s, 1366, 768, "install_settings_1366x768.png")
        finally:
            s.kill()
    with Xvfb(1280, 800) as x:
        s = Session(x, tavi)
        try:
            settings, cat = check_fits(s, 1280, 800, "install_settings_1280x800.png")
            entry = os.path.join(s.home, ".config/autostart/%s.desktop" % APP_ID)
            check(not os.path.exists(entry), "no autostart entry at first")

            # The page's switch, reached from the keyboard backwards from the
            # Save bar's two buttons, over "What this desktop can do"'s
            # "Check again" and the four switches below it (the minutes field
            # beside "Sleep while I am away" takes no focus while that is off).
            s.tool("xdotool", "windowfocus", "--sync", settings)
            time.sleep(0.5)
            prefs = os.path.join(s.home, ".config/TaVi/desktop.json")
            check(not os.path.exists(prefs), "no desktop preferences written at first")
            s.key(*(["shift+Tab"] * 8), "space")
            wait_for(lambda: os.path.exists(entry) or os.path.exists(prefs), 10,
                     "switching it on writes the autostart entry")
            check(not os.path.exists(prefs), "the press reached the autostart switch, not another desktop preference")
            check(os.path.exists(entry), "switching it on writes the autostart entry")
            with open(entry) as f:
                text = f.read()
            check("\nExec=%s\n" % tavi in text, "the entry runs the installed program %s" % tavi)
            check(not os.path.exists(os.path.join(s.home, ".config/TaVi/settings.json")),
                  "the settings file is not written")

            # Removed by hand: the page shows the truth when the settings
            # open again, so the next press switches it on, not off.
            os.remove(entry)
            time.sleep(1.2)
            out = subprocess.run([tavi, "--settings"], env=s.env, capture_output=True, timeout=30)
            check(out.returncode == 0, "tavi --settings asks the running TaVi for its settings and ends")
            time.sleep(1.5)
            s.tool("xdotool", "windowfocus", "--sync", settings)
            s.key("space")
            wait_for(lambda: os.path.exists(entry), 10, "after removing it by hand the switch read off: on again")
            s.key("space")
            wait_for(lambda: not os.path.exists(entry), 10, "switching it off removes the entry")

            s.key("F2")
            wait_for(lambda: not s.windows(SETTINGS_TITLE), 10, "F2 hides the settings window")
            # X keeps a hidden window's place in the stack: the cat is above it again.
            wait_for(lambda: s.above(cat, settings), 10, "with the settings hidden the cat is above everything again")
            s.proc.terminate()
            check(s.proc.wait(20) == 0, "SIGTERM quits with status 0")
        finally:
            s.kill()


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(argv[0])
    root = tempfile.mkdtemp(prefix="tavi-install-")
    prefix = os.path.join(root, "usr")
    try:
        out = run(["cmake", "--install", build, "--prefix", prefix], timeout=300)
        check(out.returncode == 0, "cmake --install into a temporary prefix (%s)" % out.stderr.strip())
        check_layout(prefix)
        check_validators(prefix)
        check_command_line(os.path.join(prefix, "bin/tavi"))
        check_installed_program(prefix)
    except Failure as failure:
        print("FAIL " + str(failure), file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
