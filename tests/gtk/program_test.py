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
import select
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


def helpers(tavi_pid):
    """The settings window's programs that `tavi_pid` started."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.find("(") + 1:stat.rfind(")")]
        fields = stat[stat.rfind(")") + 2:].split()
        if name == "tavi-settings" and fields[0] != "Z" and int(fields[1]) == tavi_pid:
            found.append(int(entry))
    return found


def run_settings_program_killed(tavi):
    """kill -9 of the settings window's program, shown and hidden: the cat
    goes on and the settings come back on the next asking."""
    with Xvfb(SCREEN_W, SCREEN_H) as x:
        s = Session(x, tavi, roam_only())
        try:
            start_paused_with_settings(s, 48)
            first = wait_for(lambda: helpers(s.proc.pid), 10, "the settings window is another program's")
            os.kill(first[0], signal.SIGKILL)
            wait_for(lambda: not s.windows(SETTINGS_TITLE), 10, "killed while shown: its window goes")
            time.sleep(1)
            check(s.proc.poll() is None and s.cat() is not None, "... and the cat stays")
            second = subprocess.run([tavi, "--settings"], env=s.env, capture_output=True, timeout=30)
            check(second.returncode == 0, "tavi --settings ends with status 0")
            wait_for(lambda: s.windows(SETTINGS_TITLE), 20, "... and the settings show again")
            again = wait_for(lambda: helpers(s.proc.pid), 10, "a new settings program runs")
            check(again != first, "... not the killed one")

            s.key("F2")
            wait_for(lambda: not s.windows(SETTINGS_TITLE), 10, "F2 hides the settings")
            start = s.cat()
            os.kill(again[0], signal.SIGKILL)
            # One reading per try: the cat may be between two places when read.
            wait_for(lambda: (lambda now: now and now[:2] != start[:2])(s.cat()), 10,
                     "killed while hidden: the cat roams on")
            wait_for(lambda: not helpers(s.proc.pid), 10, "... and the killed program is reaped")
            cx, cy, w, h = s.cat()
            s.key("F2")  # pause, so the cat stays under the pointer
            time.sleep(0.5)
            cx, cy, w, h = s.cat()
            s.tool("xdotool", "mousemove", str(cx + w // 2), str(cy + h // 2), "click", "--repeat", "2",
                   "--delay", "80", "1")
            wait_for(lambda: s.windows(SETTINGS_TITLE), 20, "a double-click on the cat shows the settings again")
            last = wait_for(lambda: helpers(s.proc.pid), 10, "a settings program runs")
            check(s.end(signal.SIGTERM) == 0, "SIGTERM quits with status 0")
            wait_for(lambda: not os.path.exists("/proc/%d" % last[0]), 10, "the settings program ends with the cat's")
        finally:
            s.kill()


RED = "E04848"  # the studio palette's red, as the editor draws it


def red_in_editor(s, path):
    """How many pixels of the studio's editor are the palette's red."""
    s.screenshot(path)
    out = subprocess.run(["convert", path, "-crop", "380x300+380+400", "+repage", "-format", "%c",
                          "histogram:info:-"], capture_output=True, text=True, timeout=30).stdout
    return sum(int(line.split(":")[0]) for line in out.splitlines() if RED in line.upper())


def dark_text(s, path, crop):
    """Whether the region `crop` of the screen holds dark text."""
    s.screenshot(path)
    out = subprocess.run(["convert", path, "-crop", crop, "+repage", "-threshold", "50%", "-format",
                          "%c", "histogram:info:-"], capture_output=True, text=True, timeout=30).stdout
    return sum(int(line.split(":")[0]) for line in out.splitlines() if "#000000" in line.upper()) > 20


def page_ready(s, path):
    """The English page has run its scripts: its header's name and tag line
    are drawn at the top left."""
    return dark_text(s, path, "130x40+180+40")


def read_line(proc, seconds):
    """The next line `proc` prints, or "" when none comes within `seconds`."""
    ready, _, _ = select.select([proc.stdout], [], [], seconds)
    return proc.stdout.readline().strip() if ready else ""


def drop_foreign_file(s):
    """Drags a local HTML file from another program onto the studio's editor
    and lets go, as a user dropping a file from a file manager would."""
    foreign = os.path.join(s.home, "foreign.html")
    with open(foreign, "w") as f:
        f.write("<!doctype html><title>foreign</title><body style='background:#fff'>"
                "<script>window.webkit&&webkit.messageHandlers.tavi.postMessage("
                "JSON.stringify({command:'save',config:{}}))</script>")
    source = subprocess.Popen(["/usr/bin/python3", os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                 "drag_source.py"), "0", str(SCREEN_H - 100),
                               "file://" + foreign], env=s.env, stdout=subprocess.PIPE, text=True)
    try:
        check(read_line(source, 20) == "ready", "the drag source is shown")
        began = False
        # A loaded machine may miss the press before the first move: try again.
        for _ in range(3):
            time.sleep(0.5)
            s.tool("xdotool", "mousemove", "40", str(SCREEN_H - 60), "mousedown", "1", "sleep", "0.3",
                   "mousemove", "80", str(SCREEN_H - 80), "sleep", "0.3", "mousemove", "300", "500", "sleep",
                   "0.3", "mousemove", "560", "480", "sleep", "0.3", "mousemove", "565", "485", "sleep", "0.5",
                   "mouseup", "1")
            if read_line(source, 10) == "begin":
                began = True
                break
        check(began, "a drag began from the source")
        time.sleep(1.5)
    finally:
        source.kill()
        source.wait()


def run_page_comes_back_as_it_was(tavi):
    """Unsaved studio work, hidden until the settings program ends: shown
    again, the studio is as it was left, its undo included."""
    with Xvfb(SCREEN_W, SCREEN_H) as x:
        s = Session(x, tavi, roam_only())
        try:
            start_paused_with_settings(s, 48)
            wait_for(lambda: page_ready(s, "gtk_program_page.png"), 60, "the page is ready")
            click = lambda px, py: s.tool("xdotool", "mousemove", str(px), str(py), "click", "1")  # noqa: E731
            # The studio's tab, until the studio's frame strip ("Frames") shows.
            def studio_tab():
                click(320, 129)
                time.sleep(0.5)
                return dark_text(s, "gtk_program_page.png", "60x20+129+184")
            wait_for(studio_tab, 30, "the studio's tab opens")
            click(608, 270)  # frame 7
            time.sleep(0.5)

            def red_chosen():
                click(1135, 523)
                time.sleep(0.5)
                s.screenshot("gtk_program_page.png")
                return s.pixel("gtk_program_page.png", 949, 403).upper() == "#" + RED
            wait_for(red_chosen, 30, "the red is chosen")

            def stroke():
                s.tool("xdotool", "mousemove", "420", "450", "mousedown", "1", "sleep", "0.2", "mousemove", "560", "500",
                       "sleep", "0.2", "mousemove", "700", "520", "sleep", "0.2", "mouseup", "1", "mousemove", "1000",
                       "700")
                # Once the page has drawn all of it (it may lag behind the pointer).
                last = -1
                for _ in range(20):
                    time.sleep(0.7)
                    now = red_in_editor(s, "gtk_program_studio_before.png")
                    if now == last:
                        return now
                    last = now
                return 0
            drawn = wait_for(stroke, 30, "a red stroke is drawn in the studio")
            drop_foreign_file(s)
            wait_for(lambda: abs(red_in_editor(s, "gtk_program_studio_dropped.png") - drawn) < 10, 10,
                     "a file dropped on the settings window leaves the page and its unsaved stroke in place")
            first = helpers(s.proc.pid)
            s.key("F2")
            wait_for(lambda: not helpers(s.proc.pid), 40, "hidden with unsaved work, the settings program ends")
            subprocess.run([tavi, "--settings"], env=s.env, capture_output=True, timeout=30)
            wait_for(lambda: s.windows(SETTINGS_TITLE), 20, "tavi --settings shows them again")
            check(helpers(s.proc.pid) != first, "... from a new settings program")
            wait_for(lambda: abs(red_in_editor(s, "gtk_program_studio_again.png") - drawn) < 10, 60,
                     "the studio shows the unsaved stroke as it was")
            s.tool("xdotool", "key", "ctrl+z")
            wait_for(lambda: red_in_editor(s, "gtk_program_studio_undone.png") < drawn // 4, 10,
                     "... and Ctrl+Z takes it back: the undo history came along")
            check(s.end(signal.SIGTERM) == 0, "SIGTERM quits with status 0")
        finally:
            s.kill()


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
        run_settings_program_killed(tavi)
        run_page_comes_back_as_it_was(tavi)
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
