#!/usr/bin/python3
"""TaVi on Wayland, with no X server: a headless sway (pixman renderer,
XWayland off) run by an unprivileged user of the test's own (sway refuses to
run as root; as root the test makes the user `tavi-test`), the program
copied to a temporary prefix that user can read, grim for the screen and
`swaymsg seat - cursor` for the pointer. Then the fall-back: a Wayland
display whose compositor offers no layer-shell (a stand-in that answers
only the globals question) beside an X server standing in for XWayland.

    wayland_test.py BUILD_DIR

Screenshots are left in the working directory: gtk_wayland_screen.png (the
paused cat on its layer surface), gtk_wayland_drag.png (held by the
pointer), gtk_wayland_menu.png (its right-click menu),
gtk_wayland_capabilities-en.png / -fa.png (the settings page's
desktop card on native Wayland) and gtk_wayland_fallback.png (the
fall-back's X screen, with its desktop card), gtk_wayland_scale2.png (the cat
on an output of scale 2).
"""
import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_test import Failure, check, roam_only, wait_for  # noqa: E402
from xvfb import Xvfb  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = HERE  # where the test user finds the stand-ins; see install()
SETTINGS_TITLE = "TaVi \u2014 kestrovani"
W, H = 1280, 800
USER = "tavi-test"


def account():
    """The uid and gid sway and the program run as."""
    if os.geteuid() != 0:
        return os.getuid(), os.getgid()
    try:
        entry = pwd.getpwnam(USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", USER], check=True, timeout=60)
        entry = pwd.getpwnam(USER)
    return entry.pw_uid, entry.pw_gid


def install(build):
    """The program's files (bin/ and share/tavi, as the build lays them out)
    in a prefix everyone may read: the build tree may be in a home the test
    user cannot enter."""
    global TOOLS
    prefix = tempfile.mkdtemp(prefix="tavi-wl-")
    shutil.copytree(os.path.join(build, "bin"), os.path.join(prefix, "bin"))
    shutil.copytree(os.path.join(build, "share", "tavi"), os.path.join(prefix, "share", "tavi"))
    # The stand-ins the test user runs, which the source tree may hide too.
    TOOLS = os.path.join(prefix, "test-tools")
    os.mkdir(TOOLS)
    for name in ("wayland_wire.py", "fake_portal.py"):
        shutil.copy(os.path.join(HERE, name), TOOLS)
    for root, dirs, files in os.walk(prefix):
        os.chmod(root, 0o755)
        for f in files:
            path = os.path.join(root, f)
            os.chmod(path, 0o755 if os.access(path, os.X_OK) else 0o644)
    return prefix


class User:
    """Runs programs as the test's user, in a private home and runtime
    directory."""

    def __init__(self, uid, gid):
        self.uid, self.gid = uid, gid
        self.home = tempfile.mkdtemp(prefix="tavi-wl-home-")
        self.runtime = tempfile.mkdtemp(prefix="tavi-wl-run-")
        for d in (self.home, self.runtime):
            os.chown(d, uid, gid)
            os.chmod(d, 0o700)
        self.base = {"PATH": "/usr/bin:/bin", "HOME": self.home, "LANG": "C.UTF-8", "XDG_RUNTIME_DIR": self.runtime,
                     "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                     "XDG_CACHE_HOME": os.path.join(self.home, ".cache"), "NO_AT_BRIDGE": "1"}

    def popen(self, args, env, **kw):
        kw.setdefault("stdout", subprocess.DEVNULL)
        kw.setdefault("stderr", subprocess.STDOUT)
        own = os.geteuid() != 0
        return subprocess.Popen(args, env=env, start_new_session=True, cwd=self.home,
                                user=None if own else self.uid, group=None if own else self.gid,
                                extra_groups=None if own else [], **kw)

    def run(self, args, env):
        p = self.popen(args, env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        out, err = p.communicate(timeout=30)
        return p.returncode, out, err

    def write(self, relative, text):
        path = os.path.join(self.home, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        for root, dirs, files in os.walk(self.home):
            for name in dirs + files:
                os.chown(os.path.join(root, name), self.uid, self.gid)
        return path

    def cleanup(self):
        shutil.rmtree(self.home, ignore_errors=True)
        shutil.rmtree(self.runtime, ignore_errors=True)


class Sway:
    def __init__(self, user):
        self.user = user
        config = user.write("sway.conf", "xwayland disable\n"
                            "output HEADLESS-1 mode --custom %dx%d position 0 0 bg #ffffff solid_color\n"
                            "default_border none\n" % (W, H))
        env = dict(user.base, WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1")
        self.log = open(os.path.join(user.home, "sway.log"), "w+")
        self.proc = user.popen(["sway", "-c", config], env, stdout=self.log)
        sockets = wait_for(lambda: self.sockets(), 20, "sway starts headless, as %s" % pwd.getpwuid(user.uid).pw_name)
        self.env = dict(user.base, WAYLAND_DISPLAY=sockets[0], SWAYSOCK=sockets[1])
        self.pointer = user.popen(["/usr/bin/python3", os.path.join(TOOLS, "wayland_wire.py"), "pointer"], self.env,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        check(self.pointer.stdout.readline().strip() == "ready", "the seat has a (virtual) pointer")

    def sockets(self):
        names = os.listdir(self.user.runtime)
        display = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
        ipc = [os.path.join(self.user.runtime, n) for n in names if n.startswith("sway-ipc")]
        return (display[0], ipc[0]) if display and ipc else None

    def msg(self, *args):
        code, out, err = self.user.run(["swaymsg"] + list(args), self.env)
        return out

    def tree(self):
        return json.loads(self.msg("-t", "get_tree") or "{}")

    def toplevels(self):
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("name") is not None and node.get("pid"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.tree())
        return found

    def settings(self):
        return [n for n in self.toplevels() if n.get("name") == SETTINGS_TITLE]

    def device(self, command):
        """The virtual pointer: sway 1.7 passes no `swaymsg seat - cursor
        move` on to a client while a button is held, a device's moves it
        does."""
        self.pointer.stdin.write(command + "\n")
        self.pointer.stdin.flush()
        if self.pointer.stdout.readline().strip() != "done":
            raise Failure("the virtual pointer did not take %r" % command)

    def cursor(self, *args):
        # "--": a negative move is no option of swaymsg's.
        self.msg("--", "seat", "-", "cursor", *args)

    def screenshot(self, name):
        path = os.path.join(self.user.home, "shot.png")
        code, out, err = self.user.run(["grim", path], self.env)
        if code != 0:
            raise Failure("grim: " + err)
        shutil.copyfile(path, name)
        return read_png(name)

    def stop(self):
        for p in (self.pointer, self.proc):
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGTERM)
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
                    p.wait()


def read_png(path):
    from PIL import Image  # Debian's python3-pil
    image = Image.open(path).convert("RGB")
    return image


def bounds(image, background, box=None):
    """The box (x, y, w, h) around every pixel unlike `background`."""
    x0, y0, x1, y1 = box or (0, 0, image.width, image.height)
    px = image.load()
    xs, ys = [], []
    for y in range(y0, y1):
        for x in range(x0, x1):
            if max(abs(a - b) for a, b in zip(px[x, y], background)) > 24:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def opaque_point(image, background, box):
    """A pixel of the cat itself near the middle of its box."""
    x, y, w, h = box
    px = image.load()
    cx, cy = x + w // 2, y + h // 2
    best = None
    for yy in range(y, y + h):
        for xx in range(x, x + w):
            if max(abs(a - b) for a, b in zip(px[xx, yy], background)) > 24:
                d = (xx - cx) ** 2 + (yy - cy) ** 2
                if best is None or d < best[0]:
                    best = (d, xx, yy)
    return best[1], best[2]


class Program:
    def __init__(self, user, env, tavi, settings):
        user.write(".config/TaVi/settings.json", json.dumps(settings))
        self.log = open(os.path.join(user.home, "tavi-%d.log" % time.monotonic_ns()), "w+")
        self.proc = user.popen([tavi], env, stdout=self.log)

    def end(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(20)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
            return None

    def said(self):
        if self.log.closed:
            return
        self.log.seek(0)
        text = self.log.read().rstrip()
        self.log.close()
        if text:
            print("---- the program's output\n" + text + "\n----", flush=True)


WHITE = (255, 255, 255)
# The headless output draws the cursor into the picture: parked in the top
# left corner, and left out of the searches for the cat.
PARK = ("5", "5")
BELOW_CURSOR = (0, 60, W, H)


class Portal:
    """A private session bus with a desktop portal that offers
    GlobalShortcuts (fake_portal.py)."""

    def __init__(self, user):
        bus = os.path.join(user.runtime, "bus")
        user.base["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + bus
        self.bus = user.popen(["dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus], user.base)
        wait_for(lambda: os.path.exists(bus), 10, "a private session bus")
        self.proc = user.popen(["/usr/bin/python3", os.path.join(TOOLS, "fake_portal.py")], user.base,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        check(self.proc.stdout.readline().strip() == "ready", "a desktop portal with GlobalShortcuts")

    def press(self):
        self.proc.stdin.write("press\n")
        self.proc.stdin.flush()

    def stop(self):
        for p in (self.proc, self.bus):
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()


def run_native(prefix, uid, gid):
    user = User(uid, gid)
    portal = Portal(user)
    sway = Sway(user)
    program = None
    code = None
    try:
        env = dict(sway.env)
        env.pop("SWAYSOCK")
        program = Program(user, env, os.path.join(prefix, "bin", "tavi"), roam_only())
        settings = wait_for(sway.settings, 60, "the settings window is a toplevel of sway's")
        check(portal.proc.stdout.readline().strip() == "bound toggle F2",
              "the portal's GlobalShortcuts binds the toggle to F2")
        check(settings[0].get("app_id") == "app.tavi.TaVi" and settings[0].get("shell") == "xdg_shell",
              "... a native one (app_id %r, shell %r)" % (settings[0].get("app_id"), settings[0].get("shell")))
        time.sleep(1)
        sway.msg('[title="^%s$"]' % SETTINGS_TITLE, "kill")
        wait_for(lambda: not sway.settings(), 10, "closing it hides the settings window")
        sway.cursor("set", *PARK)
        time.sleep(1)

        def cat():
            shot = sway.screenshot("gtk_wayland_screen.png")
            return bounds(shot, WHITE, BELOW_CURSOR)
        box = wait_for(cat, 10, "the cat is drawn on the output")
        x, y, w, h = box
        check(y + h >= H - 6 and y + h <= H and 20 <= w <= 60 and 20 <= h <= 60,
              "the paused cat stands on the bottom edge of the output (%s)" % (box,))
        check(abs((x + w / 2) - 0.65 * W - 24) <= 30, "... at about 0.65 of the width (%s)" % (box,))
        time.sleep(1.5)
        check(bounds(sway.screenshot("gtk_wayland_screen.png"), WHITE, BELOW_CURSOR) == box, "... and stays there, paused")
        first = box

        # The portal's key, pressed: the cat walks; pressed again: it stops.
        portal.press()
        wait_for(lambda: bounds(sway.screenshot("gtk_wayland_walk.png"), WHITE, BELOW_CURSOR) != box, 10,
                 "the portal's shortcut resumes the cat: it moves")
        portal.press()
        time.sleep(1)
        box = bounds(sway.screenshot("gtk_wayland_paused.png"), WHITE, BELOW_CURSOR)
        time.sleep(1.5)
        check(box is not None and bounds(sway.screenshot("gtk_wayland_paused.png"), WHITE, BELOW_CURSOR) == box,
              "... and pauses it again where it is (%s)" % (box,))
        x, y, w, h = box

        # A press on the cat's own pixels picks it up; the pointer carries it.
        shot = read_png("gtk_wayland_paused.png")
        px, py = opaque_point(shot, WHITE, box)
        sway.cursor("set", str(px), str(py))
        time.sleep(0.3)
        sway.device("press")
        time.sleep(0.3)
        tx, ty = px - 300, py - 250
        for _ in range(10):
            sway.device("move -30 -25")
            time.sleep(0.08)
        time.sleep(0.8)
        shot = sway.screenshot("gtk_wayland_drag.png")
        held = bounds(shot, WHITE, (tx - 60, ty - 60, tx + 60, ty + 60))
        check(held is not None and bounds(shot, WHITE, (x - 20, y - 20, x + w + 20, H)) is None,
              "dragged, the cat follows the pointer to (%d, %d): %s" % (tx, ty, held))
        sway.device("release")
        sway.cursor("set", *PARK)
        time.sleep(1)
        dropped = bounds(sway.screenshot("gtk_wayland_dropped.png"), WHITE, BELOW_CURSOR)
        check(dropped is not None and abs(dropped[0] - (held[0])) <= 12,
              "dropped, the cat stays where it was carried: %s" % (dropped,))

        # A right click opens the menu beside the cat (a popup of its
        # surface); a click elsewhere closes it.
        shot = read_png("gtk_wayland_dropped.png")
        px, py = opaque_point(shot, WHITE, dropped)
        sway.cursor("set", str(px), str(py))
        time.sleep(0.3)
        sway.cursor("press", "button3")
        sway.cursor("release", "button3")
        menu = wait_for(lambda: (lambda b: b if b and (b[2] > 100 or b[3] > 100) else None)(
            bounds(sway.screenshot("gtk_wayland_menu.png"), WHITE, BELOW_CURSOR)), 10,
            "a right click on the cat opens its menu")
        sway.cursor("set", *PARK)
        sway.cursor("press", "button1")
        sway.cursor("release", "button1")
        wait_for(lambda: bounds(sway.screenshot("gtk_wayland_paused.png"), WHITE, BELOW_CURSOR) == dropped, 10,
                 "a click elsewhere closes the menu (%s)" % (menu,))

        # A second click right after the first shows the settings.
        sway.cursor("set", str(px), str(py))
        time.sleep(0.5)
        for _ in range(2):
            sway.cursor("press", "button1")
            sway.cursor("release", "button1")
        wait_for(sway.settings, 10, "a double click on the cat shows the settings window again")
        capability_shots(sway, program, user, env, prefix)
        program = scaled(sway, portal, user, env, prefix, first)
    finally:
        if program:
            code = program.end()
            program.said()
        sway.stop()
        portal.stop()
        user.cleanup()
    check(code == 0, "SIGTERM quits with status 0 (got %s)" % code)


def scaled(sway, portal, user, env, prefix, box):
    """On an output of scale 2 the cat stands at the same place of the
    output, twice as many pixels each way, pixel for pixel. The cat keeps to
    the floor here: natively on Wayland no other window is seen, so it is
    the work area's bottom, where the paused cat already stands."""
    sway.msg("output", "HEADLESS-1", "scale", "2")
    user.write(".config/TaVi/desktop.json", json.dumps({"keepToFloor": True}))
    program = Program(user, env, os.path.join(prefix, "bin", "tavi"), roam_only())
    wait_for(sway.settings, 60, "the settings window opens on the output of scale 2")
    time.sleep(1)
    sway.msg('[title="^%s$"]' % SETTINGS_TITLE, "kill")
    wait_for(lambda: not sway.settings(), 10, "... and closes")
    sway.cursor("set", *PARK)
    time.sleep(1)
    big = bounds(sway.screenshot("gtk_wayland_scale2.png"), WHITE, BELOW_CURSOR)
    # Its panel starts at 0.65 of the width either way; within the panel
    # every offset doubles.
    left = int(0.65 * W)
    check(big is not None and big[1] + big[3] >= H - 6 and abs((big[0] - left) - 2 * (box[0] - left)) <= 3
          and abs(big[2] - 2 * box[2]) <= 3 and abs(big[3] - 2 * box[3]) <= 3,
          "at scale 2 the cat stands where it stood, twice the size (%s, was %s)" % (big, box))
    portal.press()
    wait_for(lambda: bounds(sway.screenshot("gtk_wayland_scale2_walk.png"), WHITE, BELOW_CURSOR) != big, 10,
             "resumed, the cat keeping to the floor walks")
    time.sleep(2)
    check(program.proc.poll() is None, "... and its program goes on")
    return program


def capability_shots(sway, program, user, env, prefix):
    """The desktop card at the end of the settings tab, in both languages."""
    for language in ("en", "fa"):
        if language == "fa":
            program.end()
            program.said()
            program = Program(user, env, os.path.join(prefix, "bin", "tavi"), dict(roam_only(), language="fa"))
            wait_for(sway.settings, 60, "the settings window opens (%s)" % language)
        time.sleep(4)  # the page loads and asks for the capabilities
        node = sway.settings()[0]
        r = node["rect"]
        sway.cursor("set", str(r["x"] + r["width"] // 2), str(r["y"] + r["height"] // 2))
        for _ in range(40):
            sway.cursor("press", "button5")
            sway.cursor("release", "button5")
            time.sleep(0.05)
        time.sleep(2)
        sway.screenshot("gtk_wayland_capabilities-%s.png" % language)
    check(True, "the desktop card's screenshots are taken")
    program.end()
    program.said()


def run_fallback(prefix, build):
    """A compositor without layer-shell: X11, through the X server at DISPLAY."""
    runtime = tempfile.mkdtemp(prefix="tavi-wl-fake-")
    socket_path = os.path.join(runtime, "wayland-fake")
    fake = subprocess.Popen(["/usr/bin/python3", os.path.join(TOOLS, "wayland_wire.py"), "compositor", socket_path],
                            stdout=subprocess.PIPE, text=True, start_new_session=True)
    s = None
    try:
        check(fake.stdout.readline().strip() == "listening", "a compositor without layer-shell listens")
        with Xvfb(W, H) as x:
            from program_test import Session
            # The session's environment, with the Wayland display beside the X one.
            x_env = x.env
            x.env = lambda base=None: dict(x_env(base), WAYLAND_DISPLAY="wayland-fake", XDG_RUNTIME_DIR=runtime)
            s = Session(x, os.path.join(prefix, "bin", "tavi"), roam_only())
            check(fake.stdout.readline().strip() == "asked", "TaVi asks the Wayland compositor what it offers")
            wait_for(lambda: s.windows("^%s$" % SETTINGS_TITLE), 60, "... and opens its settings on X11")
            wait_for(lambda: s.cat() is not None, 10, "the cat is an X11 window: TaVi fell back")
            # The settings page's desktop card, at the end of its tab, says why.
            window = s.windows("^%s$" % SETTINGS_TITLE)[0]
            time.sleep(4)
            wx, wy, ww, wh = s.geometry(window)
            s.tool("xdotool", "mousemove", "--sync", str(wx + ww // 2), str(wy + wh // 2))
            for _ in range(12):
                s.tool("xdotool", "click", "--repeat", "3", "--delay", "40", "5")
                time.sleep(0.3)
            time.sleep(1.5)
            s.screenshot("gtk_wayland_fallback.png")
            check(s.end(signal.SIGTERM) == 0, "SIGTERM quits with status 0")
    finally:
        if s:
            s.kill()
        fake.kill()
        fake.wait()
        shutil.rmtree(runtime, ignore_errors=True)


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(argv[0])
    for tool in ("sway", "swaymsg", "grim"):
        if not shutil.which(tool):
            print("FAIL %s is not installed (tools/deps/wayland.apt)" % tool, file=sys.stderr)
            return 1
    prefix = None
    try:
        prefix = install(build)
        uid, gid = account()
        run_native(prefix, uid, gid)
        run_fallback(prefix, build)
    except Failure as failure:
        print("FAIL " + str(failure), file=sys.stderr)
        return 1
    finally:
        if prefix:
            shutil.rmtree(prefix, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
