#!/usr/bin/python3
"""The whole program on a private 1280 x 800 X server (no window manager, no
compositor), driven like a user would: xdotool for keys and window queries,
ImageMagick for a look at the screen.

    program_test.py path/to/bin/tavi

Every wait has a deadline; a failure prints what was expected and ends the
run with status 1. The screenshots are left in the working directory:
gtk_program_screen.png (no compositor) and, when xcompmgr is installed,
gtk_program_screen_composited.png.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb import Xvfb  # noqa: E402

SETTINGS_TITLE = "^TaVi \u2014 kestrovani$"
CAT_TITLE = "^TaVi cat$"
SCREEN_W, SCREEN_H = 1280, 800


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)
    print("ok   " + what, flush=True)


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while True:
        value = predicate()
        if value:
            print("ok   " + what, flush=True)
            return value
        if time.monotonic() > deadline:
            raise Failure(what + " (waited %gs)" % seconds)
        time.sleep(0.1)


class Session:
    """One run of the program with its own home directory, or with the one
    given, which then outlives the run."""

    def __init__(self, x, tavi, settings=None, home=None, lang="C.UTF-8"):
        self.x = x
        self.owns_home = home is None
        self.home = home or tempfile.mkdtemp(prefix="tavi-gtk-")
        self.env = x.env({"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
                          "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                          "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
                          "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
                          "LANG": lang})
        if settings is not None:
            folder = os.path.join(self.home, ".config", "TaVi")
            os.makedirs(folder, mode=0o700, exist_ok=True)
            with open(os.path.join(folder, "settings.json"), "w") as f:
                json.dump(settings, f)
        self.tavi = tavi
        self.log = open(os.path.join(self.home, "output-%d.log" % time.monotonic_ns()), "w+")
        self.proc = subprocess.Popen([tavi], env=self.env, stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True)

    def tool(self, *args):
        out = subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=30)
        return out.stdout.strip()

    def windows(self, title):
        out = self.tool("xdotool", "search", "--onlyvisible", "--name", title)
        return [w for w in out.split() if w]

    def geometry(self, window):
        g = {}
        for line in self.tool("xdotool", "getwindowgeometry", "--shell", window).splitlines():
            k, _, v = line.partition("=")
            g[k] = int(v) if v.lstrip("-").isdigit() else v
        return (g.get("X"), g.get("Y"), g.get("WIDTH"), g.get("HEIGHT"))

    def cat(self):
        found = self.windows(CAT_TITLE)
        return self.geometry(found[0]) if len(found) == 1 else None

    def key(self, name):
        self.tool("xdotool", "key", name)

    def screenshot(self, path):
        subprocess.run(["import", "-silent", "-window", "root", path], env=self.env, timeout=30, check=True)

    def pixel(self, path, x, y):
        out = subprocess.run(["convert", path, "-crop", "1x1+%d+%d" % (x, y), "txt:-"], capture_output=True,
                             text=True, timeout=30).stdout
        return out[out.rfind("#"):][:7]

    def end(self, how=signal.SIGTERM, seconds=20):
        if how is not None:
            self.proc.send_signal(how)
        try:
            code = self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
            raise Failure("the program did not end within %gs" % seconds)
        return code

    def kill(self):
        """Ends the run whatever happened, and shows what the program said."""
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        self.log.seek(0)
        said = self.log.read()
        self.log.close()
        if said:
            print("---- the program's output\n" + said.rstrip() + "\n----", flush=True)
        if self.owns_home:
            shutil.rmtree(self.home, ignore_errors=True)


def roam_only(size=48):
    return {"language": "en", "sound": False, "volume": 55, "size": size, "mischief": "playful",
            "min": 3, "max": 3, "follow": 8, "enabled": {"roam": True}}


def stable(session, seconds):
    first = session.cat()
    time.sleep(seconds)
    return first is not None and session.cat() == first


def start_paused_with_settings(s, size):
    wait_for(lambda: s.windows(SETTINGS_TITLE), 60, "the settings window opens with its exact title")
    side = size
    expect = (int(0.65 * SCREEN_W), SCREEN_H - side, side, side)
    wait_for(lambda: s.cat() == expect, 10, "the cat is %dx%d at x %d on the bottom edge" % (side, side, expect[0]))


def look_at_the_cat(s, name):
    """The cat's transparent corners show the desktop beside it: no box."""
    shot = os.path.abspath(name)
    s.screenshot(shot)
    cx, cy, w, h = s.cat()
    desktop = s.pixel(shot, cx - 4, cy + h - 1)
    corners = [s.pixel(shot, cx + dx, cy + dy) for dx in (0, w - 1) for dy in (0, h - 1)]
    check(corners == [desktop] * 4, "no box around the cat: its corners show the desktop %s (%s)"
          % (desktop, ", ".join(corners)))
    middle = s.pixel(shot, cx + w // 2, cy + h - h // 6)
    check(middle != desktop, "the cat itself is drawn (%s)" % middle)


def run_default_size(tavi):
    with Xvfb(SCREEN_W, SCREEN_H) as x:
        s = Session(x, tavi, roam_only())
        try:
            start_paused_with_settings(s, 48)

            s.key("F2")
            wait_for(lambda: not s.windows(SETTINGS_TITLE), 10, "F2 hides the settings window")
            start = s.cat()
            wait_for(lambda: s.cat() and s.cat()[:2] != start[:2], 10, "the cat starts to move")

            # A second launch shows the running program's settings and ends.
            second = subprocess.run([tavi], env=s.env, capture_output=True, timeout=30)
            check(second.returncode == 0, "a second launch ends with status 0")
            wait_for(lambda: s.windows(SETTINGS_TITLE), 10, "... and the first shows its settings")
            check(stable(s, 1.0), "showing the settings pauses the cat")

            s.key("F2")
            wait_for(lambda: not s.windows(SETTINGS_TITLE), 10, "F2 resumes and hides the settings again")
            start = s.cat()
            wait_for(lambda: s.cat() and s.cat()[:2] != start[:2], 10, "the cat moves again")
            s.key("F2")
            time.sleep(0.5)
            check(stable(s, 1.5), "a second F2 pauses it where it is")

            look_at_the_cat(s, "gtk_program_screen.png")

            code = s.end(signal.SIGTERM)
            check(code == 0, "SIGTERM quits with status 0 (got %s)" % code)
        finally:
            s.kill()


def run_size_64_and_quit_from_menu(tavi):
    with Xvfb(SCREEN_W, SCREEN_H) as x:
        s = Session(x, tavi, roam_only(64))
        try:
            start_paused_with_settings(s, 64)
            window = s.windows(SETTINGS_TITLE)[0]
            s.tool("xdotool", "windowfocus", "--sync", window)
            s.key("ctrl+q")
            code = s.end(None)
            check(code == 0, "Ctrl+Q in the settings window quits with status 0 (got %s)" % code)
        finally:
            s.kill()


def run_with_compositor(tavi):
    """With a compositor the panels blend through their alpha channel."""
    with Xvfb(SCREEN_W, SCREEN_H) as x:
        compositor = subprocess.Popen(["xcompmgr"], env=x.env(), stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
        s = None
        try:
            time.sleep(1)
            s = Session(x, tavi, roam_only())
            start_paused_with_settings(s, 48)
            s.key("F2")
            wait_for(lambda: not s.windows(SETTINGS_TITLE), 10, "F2 hides the settings window")
            time.sleep(1)
            s.key("F2")
            time.sleep(0.5)
            look_at_the_cat(s, "gtk_program_screen_composited.png")
            check(s.end(signal.SIGTERM) == 0, "SIGTERM quits with status 0")
        finally:
            if s:
                s.kill()
            compositor.terminate()
            compositor.wait(10)


def run_without_display(tavi):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": tempfile.gettempdir()}
    out = subprocess.run([tavi], env=env, capture_output=True, text=True, timeout=30)
    lines = out.stderr.splitlines()
    check(out.returncode == 0 and len(lines) == 1 and "display" in lines[0],
          "without a display: one line on standard error and status 0 (%r)" % out.stderr)


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    tavi = os.path.abspath(argv[0])
    try:
        run_without_display(tavi)
        run_default_size(tavi)
        run_size_64_and_quit_from_menu(tavi)
        if shutil.which("xcompmgr"):
            run_with_compositor(tavi)
        else:
            print("skip the composited run: xcompmgr is not installed")
    except Failure as failure:
        print("FAIL " + str(failure), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
