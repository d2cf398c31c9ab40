#!/usr/bin/python3
"""The whole program on desktops that differ from the plain one:

  - two monitors side by side (Xorg with the dummy driver, tests/gtk/xorg.py):
    the cat starts on the primary, moves home when dropped on the other one,
    remembers it at the next start, goes to the primary when its monitor is
    switched off and comes back when it returns;
  - a window manager (openbox) and a window made full screen with wmctrl:
    the cat hides and comes back where it was;
  - openbox and a real xterm: the first start shows the settings window in
    the locale's language beside the cat, not over it; with "keepToFloor" a
    cat dropped above the xterm lands on its top edge, rides along when it
    moves, and falls to the bottom when it closes;
  - the settings window scrolled to "What this desktop can do" (screenshots
    only; what the panel says is checked by the page's and the backend's
    tests): in English without a compositor always, and also in Persian and
    with a compositor when $TAVI_SHOTS_DIR asks for the screenshots.

    desktop_test.py path/to/bin/tavi

Screenshots go to $TAVI_SHOTS_DIR (default: the working directory).
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_test import Failure, Session, check, wait_for  # noqa: E402
from xorg import XorgDummy  # noqa: E402
from xvfb import Xvfb  # noqa: E402

SETTINGS_TITLE = "^TaVi \u2014 "
SHOTS = os.environ.get("TAVI_SHOTS_DIR", os.getcwd())
ALL_SHOTS = "TAVI_SHOTS_DIR" in os.environ
STEPS = int(os.environ.get("TAVI_SCROLL_STEPS", "10"))


def roam_only(language="en"):
    return {"language": language, "sound": False, "volume": 55, "size": 48, "mischief": "playful",
            "min": 3, "max": 3, "follow": 8, "enabled": {"roam": True}}


class Run(Session):
    """One run of the program; the home directory outlives it when given."""

    def __init__(self, x, tavi, home=None, settings=None, lang="C.UTF-8"):
        super().__init__(x, tavi, settings, home, lang)

    def screenshot(self, name):
        path = os.path.join(SHOTS, name)
        super().screenshot(path)
        print("     screenshot " + path, flush=True)


def paused_without_settings(r):
    """Started (settings shown, cat paused), then F2 twice: paused, settings hidden."""
    wait_for(lambda: r.windows(SETTINGS_TITLE), 60, "the settings window opens")
    wait_for(lambda: r.cat(), 10, "the cat is shown")
    r.key("F2")
    wait_for(lambda: not r.windows(SETTINGS_TITLE), 10, "F2 hides the settings window")
    r.key("F2")
    time.sleep(0.5)


def inside(cat, left, top, width, height):
    x, y, w, h = cat
    return left <= x and x + w <= left + width and top <= y and y + h <= top + height


def drag_cat(r, to_x, to_y):
    x, y, w, h = r.cat()
    cx, cy = x + w // 2, y + h * 3 // 4
    r.tool("xdotool", "mousemove", "--sync", str(cx), str(cy), "mousedown", "1")
    for i in range(1, 11):
        r.tool("xdotool", "mousemove", "--sync", str(cx + (to_x - cx) * i // 10), str(cy + (to_y - cy) * i // 10))
        time.sleep(0.05)
    r.tool("xdotool", "mouseup", "1")


# Left DUMMY0 1024 x 768, primary; right DUMMY1 1280 x 720. X11 coordinates.
LEFT = (0, 0, 1024, 768)
RIGHT = (1024, 0, 1280, 720)


def run_two_monitors(tavi):
    home = tempfile.mkdtemp(prefix="tavi-desktop-")
    try:
        with XorgDummy([(1024, 768), (1280, 720)], primary=0) as x:
            # A coloured desk, so the screenshot shows where the monitors are.
            subprocess.run(["xsetroot", "-solid", "#5b7a99"], env=x.env(), timeout=30)
            r = Run(x, tavi, home, roam_only())
            try:
                paused_without_settings(r)
                check(inside(r.cat(), *LEFT), "the cat starts on the primary monitor (%s)" % (r.cat(),))
                drag_cat(r, 1024 + 700, 300)
                wait_for(lambda: r.cat() and inside(r.cat(), *RIGHT), 10,
                         "dropped on the other monitor, the cat stays there (%s)" % (r.cat(),))
                r.key("F2")
                time.sleep(3)
                check(inside(r.cat(), *RIGHT), "its walks stay on that monitor (%s)" % (r.cat(),))
                r.key("F2")
                time.sleep(0.5)
                r.screenshot("issue17-cat-on-second-monitor.png")
                with open(os.path.join(home, ".config", "TaVi", "desktop.json")) as f:
                    prefs = json.load(f)
                check(prefs.get("catMonitor", "").startswith("DUMMY1 1280x720"),
                      "the desktop preferences remember the monitor (%r)" % prefs.get("catMonitor"))
                check(r.end() == 0, "SIGTERM quits with status 0")
            finally:
                r.kill()

            r = Run(x, tavi, home)
            try:
                wait_for(lambda: r.windows(SETTINGS_TITLE), 60, "started again")
                expect = (1024 + int(0.65 * 1280), 720 - 48, 48, 48)
                wait_for(lambda: r.cat() == expect, 10, "the cat starts on the monitor it was dropped on %s" % (expect,))
                r.key("F2")
                wait_for(lambda: not r.windows(SETTINGS_TITLE), 10, "F2 hides the settings")
                x.switch_off(1)
                wait_for(lambda: r.cat() and inside(r.cat(), 0, 0, 1024, 768), 10,
                         "its monitor switched off, the cat goes to the primary")
                x.switch_on(1)
                wait_for(lambda: r.cat() and inside(r.cat(), *RIGHT), 10,
                         "its monitor back, the cat returns to it")
                check(r.end() == 0, "SIGTERM quits with status 0")
            finally:
                r.kill()
    finally:
        shutil.rmtree(home, ignore_errors=True)


def run_full_screen(tavi):
    with Xvfb(1280, 800) as x:
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=x.env(), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, start_new_session=True)
        film = None
        r = None
        try:
            wait_for(lambda: subprocess.run(["wmctrl", "-m"], env=x.env(), capture_output=True,
                                            timeout=30).returncode == 0, 20, "the window manager runs")
            r = Run(x, tavi, settings=roam_only())
            paused_without_settings(r)
            before = r.cat()
            film = subprocess.Popen(["xmessage", "-title", "film", "-geometry", "600x400+100+100",
                                     "A film, full screen"], env=x.env(), start_new_session=True)
            wait_for(lambda: r.tool("wmctrl", "-l").find("film") >= 0 or r.windows("^film$"), 10, "a window opens")
            r.tool("wmctrl", "-r", "film", "-b", "add,fullscreen")
            r.tool("wmctrl", "-a", "film")
            wait_for(lambda: r.cat() is None, 10, "the active window full screen, the cat hides")
            r.screenshot("issue17-full-screen-no-cat.png")
            time.sleep(1)
            check(r.cat() is None, "... and stays hidden")
            r.tool("wmctrl", "-r", "film", "-b", "remove,fullscreen")
            wait_for(lambda: r.cat() == before, 10, "full screen ends: the cat is back where it was %s" % (before,))
            r.tool("wmctrl", "-r", "film", "-b", "add,fullscreen")
            wait_for(lambda: r.cat() is None, 10, "full screen again, hidden again")
            film.terminate()
            film.wait(10)
            film = None
            wait_for(lambda: r.cat() == before, 10, "the full-screen window closes: the cat is back")
            check(r.end() == 0, "SIGTERM quits with status 0")
        finally:
            if film:
                film.terminate()
                film.wait(10)
            if r:
                r.kill()
            wm.terminate()
            wm.wait(10)


def frame_of(r, window):
    """The window's frame (decorations included), X11 coordinates."""
    info = {}
    for line in r.tool("xwininfo", "-id", window).splitlines():
        k, _, v = line.strip().partition(":")
        info[k] = v.strip()
    x, y = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
    w, h = int(info["Width"]), int(info["Height"])
    extents = r.tool("xprop", "-id", window, "_NET_FRAME_EXTENTS")
    left = right = top = bottom = 0
    if "=" in extents:
        left, right, top, bottom = [int(v) for v in extents.split("=")[1].split(",")]
    return (x - left, y - top, w + left + right, h + top + bottom)


def overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


def run_floor_and_first_start(tavi):
    with Xvfb(1280, 800) as x:
        subprocess.run(["xsetroot", "-solid", "#5b7a99"], env=x.env(), timeout=30)
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=x.env(), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, start_new_session=True)
        term = None
        r = None
        try:
            wait_for(lambda: subprocess.run(["wmctrl", "-m"], env=x.env(), capture_output=True,
                                            timeout=30).returncode == 0, 20, "the window manager runs")
            # The very first start, in an English locale.
            # (A locale this machine lacks: GTK falls back on C and sets no
            # legacy window name, so the window is found by its EWMH name.)
            r = Run(x, tavi, lang="en_US.UTF-8")

            def settings_window():
                return [line.split()[0] for line in r.tool("wmctrl", "-l").splitlines() if "kestrovani" in line]
            window = wait_for(settings_window, 60, "the settings window opens")[0]
            wait_for(lambda: r.cat(), 10, "the cat is shown")
            time.sleep(4)  # the page loads; the window manager has placed the window
            settings = frame_of(r, window)
            check(not overlap(r.cat(), settings),
                  "the settings window %s does not cover the cat %s" % (settings, r.cat()))
            check(inside(r.cat(), 0, 0, 1280, 800), "the cat is on the screen (%s)" % (r.cat(),))
            r.screenshot("issue24-first-start-en.png")
            check(not os.path.exists(os.path.join(r.home, ".config", "TaVi", "settings.json")),
                  "the first start writes no settings")
            check(r.end() == 0, "SIGTERM quits with status 0")
            r.kill()
            r = None

            # Keeping to the floor, with an xterm to stand on.
            home = tempfile.mkdtemp(prefix="tavi-floor-")
            folder = os.path.join(home, ".config", "TaVi")
            os.makedirs(folder, mode=0o700)
            with open(os.path.join(folder, "desktop.json"), "w") as f:
                json.dump({"keepToFloor": True, "openSettingsAtStart": False}, f)
            groom = roam_only()
            groom["enabled"] = {"groom": True}
            r = Run(x, tavi, home, groom)
            r.owns_home = True
            term = subprocess.Popen(["xterm", "-title", "desk", "-geometry", "60x15+300+400"], env=x.env(),
                                    start_new_session=True)
            desk = wait_for(lambda: r.windows("^desk$"), 20, "the xterm opens")[0]
            wait_for(lambda: r.cat(), 20, "the cat is shown")
            time.sleep(1)
            wait_for(lambda: r.cat()[1] + 48 == 800, 10, "the cat stands on the bottom")
            top = frame_of(r, desk)
            drag_cat(r, top[0] + 100, 150)
            lands = lambda: frame_of(r, desk)[1]  # noqa: E731
            wait_for(lambda: r.cat() and r.cat()[1] + 48 == lands(), 10,
                     "dropped above the xterm, the cat lands on its top edge")
            time.sleep(0.5)
            r.screenshot("issue24-cat-on-xterm.png")
            r.tool("wmctrl", "-r", "desk", "-e", "0,200,300,-1,-1")
            wait_for(lambda: frame_of(r, desk)[1] < 400, 10, "the xterm moves")
            wait_for(lambda: r.cat() and r.cat()[1] + 48 == lands(), 10, "the cat rides along with the xterm")
            term.terminate()
            term.wait(10)
            term = None
            wait_for(lambda: r.cat() and r.cat()[1] + 48 == 800, 10, "the xterm closed, the cat falls to the bottom")
            check(r.end() == 0, "SIGTERM quits with status 0")
        finally:
            if term:
                term.terminate()
                term.wait(10)
            if r:
                r.kill()
            wm.terminate()
            wm.wait(10)


def run_capability_panel(tavi, language, composited):
    # Tall enough for the settings window's full height, so the whole panel
    # fits between its header and its Save bar in either language.
    with Xvfb(1280, 900) as x:
        compositor = None
        if composited:
            compositor = subprocess.Popen(["xcompmgr"], env=x.env(), stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)
            time.sleep(1)
        r = Run(x, tavi, settings=roam_only(language))
        try:
            window = wait_for(lambda: r.windows(SETTINGS_TITLE), 60, "the settings window opens")[0]
            time.sleep(4)  # the page loads and asks for the capabilities
            wx, wy, ww, wh = r.geometry(window)
            r.tool("xdotool", "mousemove", "--sync", str(wx + ww // 2), str(wy + wh // 2))
            # Down to the panel (the end of the settings tab), with time for
            # the web view to paint between steps.
            for _ in range(STEPS):
                r.tool("xdotool", "click", "--repeat", "3", "--delay", "40", "5")
                time.sleep(0.4)
            r.tool("xdotool", "mousemove", "--sync", str(wx + 20), str(wy + 60))
            time.sleep(2)
            r.screenshot("issue17-capabilities-%s-%s.png" % (language, "compositor" if composited else "no-compositor"))
            check(r.end() == 0, "SIGTERM quits with status 0")
        finally:
            r.kill()
            if compositor:
                compositor.terminate()
                compositor.wait(10)


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    tavi = os.path.abspath(argv[0])
    try:
        run_floor_and_first_start(tavi)
        run_full_screen(tavi)
        run_two_monitors(tavi)
        for composited in (False, True):
            for language in ("en", "fa"):
                if ALL_SHOTS or (language, composited) == ("en", False):
                    run_capability_panel(tavi, language, composited)
    except Failure as failure:
        print("FAIL " + str(failure), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
