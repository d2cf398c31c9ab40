#!/usr/bin/python3
"""What TaVi costs, side by side with Debian's oneko on one private X server
(1280 x 800, no window manager). Not a test: `make measure` runs it and
prints one table; read it, do not assert on it.

    measure.py TAVI [--bare PATH] [--bare-web PATH] [--bench PATH] [--runs N] [--seconds S]
               [--growth-minutes M | --long]

Every process TaVi starts is counted (the program, its settings window's
program tavi-settings, and the WebKit web and network processes that one
spawns), found through /proc, every thread read twice a
second: CPU from the threads' run times (/proc/<pid>/task/*/schedstat, in
nanoseconds, where the clock ticks of /proc/<pid>/stat would see a 20 s phase
only in 0.05 % steps), wakeups from their voluntary and involuntary context
switches, memory as PSS and USS from /proc/<pid>/smaps_rollup.

One run: start-up to the cat's window being mapped, against a bare GTK
window (--bare) on the same server, whose PSS is also taken while it runs
alone (the goal compares the whole program's PSS with the settings hidden a
while against it); the settings page shown by a bare WebKitGTK program
(--bare-web) from a cold start, the yardstick for showing the settings first
(counted from the cat's mapping) and again, each both when its window maps
and when the page has painted into it (a row of pixels across the page's
header turns from one colour into many: the same test for the bare program
and the settings window, whose placeholder is one flat colour there); memory
with the settings window shown;
then, beside `oneko -time 40000` (25 moves a second, the cat's own rate)
chasing a pointer that moves every half second, the cat roaming and paused
(the first roaming phase from 5 s after the settings hide),
without and then with a compositor (xcompmgr), each phase S seconds; memory
with the settings hidden, and again once they have been hidden for more than
a minute; how long showing the settings again takes. The run is done --runs
times (default 3) and the table gives every run and the median; a last
table sets each goal beside its median, with the load average.

Then one long session with cards: roam, notes and photos enabled, the cat
running for M minutes (default 3; --long is 30) with cards coming and going;
memory every 10 s from the settings page's release on, the first and the
last stretch compared with as many cards on screen, and what one card on
screen adds (the samples with one card beside those with none). Then what
one note card adds to the whole program's PSS, the settings' program ended:
read every second beside the cards on screen. Last, the studio benchmark (--bench) gives the longest
stretch a 2 MB studio save holds the main thread.
"""
import argparse
import ctypes
import json
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11 import xlib  # noqa: E402
from xvfb import Xvfb  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
ONEKO = "/usr/games/oneko"
SETTINGS_WORD = "kestrovani"
CARD_WORD = "TaVi \u00b7"


# ---------------------------------------------------------------- /proc

def cpu_seconds(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS
    except (OSError, IndexError):
        return None


def per_thread(pid, file, read):
    """read(open file) for every thread of pid, by thread id; threads that
    end meanwhile are left out; None when the process is gone."""
    out = {}
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return None
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/%s" % (pid, task, file)) as f:
                out[task] = read(f)
        except (OSError, IndexError, ValueError):
            continue
    return out


def run_times(pid):
    """Nanoseconds on a CPU per thread (schedstat)."""
    return per_thread(pid, "schedstat", lambda f: int(f.read().split()[0]))


def switches(pid):
    """Context switches per thread: each is one wakeup, or one preemption."""
    return per_thread(pid, "status", lambda f: sum(
        int(line.split()[1]) for line in f
        if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"))))


def pss_uss_kb(pid):
    """PSS, and USS (the pages no other process maps: unlike PSS, it does not
    move when other programs on the machine map the same libraries)."""
    pss = uss = 0
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                    uss += int(line.split()[1])
    except OSError:  # a process that ended meanwhile (a card's web process)
        pass
    return pss, uss


def descendants(pid):
    out = []
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                for child in f.read().split():
                    out.append(int(child))
                    out.extend(descendants(int(child)))
    except OSError:
        pass
    return out


def comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return "?"


def label(pid, main):
    if pid == main:
        return "main"
    name = comm(pid)
    if name.startswith("WebKitWebProces"):
        return "web"
    if name.startswith("WebKitNetworkPr"):
        return "network"
    if name == "tavi-settings":
        return "settings"
    return name


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


# ---------------------------------------------------------------- X11

class XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", XMapEvent), ("pad", ctypes.c_long * 24)]


# Xlib ends the process when a connection breaks, unless the handler never
# returns: the watcher's thread then just stays blocked when its server goes.
IOErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)


@IOErrorHandler
def park_forever(_display):
    while True:
        time.sleep(3600)


class MapWatcher:
    """Notes the moment each top-level window is mapped, with its name, on a
    connection of its own; blocking in XNextEvent costs nothing meanwhile."""

    def __init__(self, display):
        self.x = xlib()
        self.x.XSetIOErrorHandler.argtypes = [IOErrorHandler]
        self.x.XSetIOErrorHandler(park_forever)
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        self.d = self.x.XOpenDisplay(display.encode())
        if not self.d:
            raise RuntimeError("cannot open %s" % display)
        self.x.XSelectInput(self.d, self.x.XDefaultRootWindow(self.d), 1 << 19)  # SubstructureNotify
        self.x.XSync(self.d, 0)
        self.events = []
        self.lock = threading.Lock()
        threading.Thread(target=self.loop, daemon=True).start()

    def loop(self):
        event = XEvent()
        while True:
            self.x.XNextEvent(self.d, ctypes.byref(event))
            if event.type != 19:  # MapNotify
                continue
            at = time.monotonic()
            name = ctypes.c_char_p()
            text = ""
            if self.x.XFetchName(self.d, event.xmap.window, ctypes.byref(name)) and name.value is not None:
                text = name.value.decode("latin-1")
            with self.lock:
                self.events.append((at, event.xmap.window, text))

    def wait(self, word, since, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            with self.lock:
                for at, window, text in self.events:
                    if at >= since and word in text:
                        return at, window
            time.sleep(0.01)
        return None, None


class PaintWatcher:
    """When the page has painted into a window: one row of pixels across
    the page's header (where its title and buttons are) is read every 20 ms
    until it holds more than a handful of colours. The placeholder and an
    unpainted view are one flat colour there, so the same test serves the
    settings window and the bare program alike."""

    ROW = 65
    COLOURS = 6

    def __init__(self, display):
        self.x = xlib()
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        self.d = self.x.XOpenDisplay(display.encode())

    def width(self, window):
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not self.x.XGetGeometry(self.d, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                                   ctypes.byref(w), ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth)):
            return 0
        return w.value if h.value > self.ROW else 0

    def colours(self, window):
        w = self.width(window)
        if not w:
            return 0
        image = self.x.XGetImage(self.d, window, 0, self.ROW, w, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return 0
        # XImage: width, height, xoffset, format (4 ints), then char* data.
        data = ctypes.c_void_p.from_address(image + 16).value
        row = ctypes.string_at(data, 4 * w) if data else b""
        self.x.XDestroyImage(image)
        return len({row[i:i + 3] for i in range(0, len(row), 4)})

    def wait(self, window, timeout=30):
        """The moment the window first shows the page, or None."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.x.XSync(self.d, 0)
            if self.colours(window) > self.COLOURS:
                return time.monotonic()
            time.sleep(0.02)
        return None


def run_tool(env, *args):
    return subprocess.run(list(args), env=env, capture_output=True, text=True, timeout=30).stdout.strip()


# ---------------------------------------------------------------- sampling

def sample(main, extra, seconds, while_waiting=None):
    """CPU % of a core and wakeups/s per label over `seconds`; `extra` maps a
    label to a pid outside TaVi (oneko, the X server). Every thread is read
    twice a second, so one that ends meanwhile still counts up to its last
    reading, and one that starts counts from zero."""
    names, first, last, stat0, stat1 = {}, {}, {}, {}, {}

    def poll(initial):
        pids = {p: label(p, main) for p in [main] + descendants(main)}
        pids.update({p: name for name, p in extra.items()})
        for p, name in pids.items():
            names[p] = name
            c = cpu_seconds(p)
            if c is not None:
                stat0.setdefault(p, c if initial else 0.0)
                stat1[p] = c
            times = run_times(p) or {}
            counts = switches(p) or {}
            for t in set(times) | set(counts):
                now = (times.get(t), counts.get(t, 0))
                first.setdefault((p, t), now if initial else (0 if now[0] is not None else None, 0))
                last[(p, t)] = now

    poll(True)
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        if while_waiting:
            while_waiting()
        time.sleep(0.5)
        poll(False)
    wall = time.monotonic() - start
    cpu, wake = {}, {}
    for p, name in names.items():
        keys = [k for k in last if k[0] == p]
        ran = [last[k][0] - first[k][0] for k in keys if last[k][0] is not None and first[k][0] is not None]
        # Clock ticks only where no thread's run time could be read.
        used = sum(ran) / 1e9 if ran else stat1.get(p, 0.0) - stat0.get(p, 0.0)
        cpu[name] = cpu.get(name, 0.0) + 100.0 * used / wall
        wake[name] = wake.get(name, 0.0) + sum(last[k][1] - first[k][1] for k in keys) / wall
    cpu["all"] = sum(v for k, v in cpu.items() if k in ("main", "web", "network"))
    wake["all"] = sum(v for k, v in wake.items() if k in ("main", "web", "network"))
    return cpu, wake


def stop(proc):
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(10)


def memory(main):
    """PSS per label and in all, and "USS main" / "USS all"."""
    out = {}
    uss = {}
    for p in [main] + descendants(main):
        name = label(p, main)
        pss_kb, uss_kb = pss_uss_kb(p)
        out[name] = out.get(name, 0.0) + pss_kb / 1024.0
        uss[name] = uss.get(name, 0.0) + uss_kb / 1024.0
    out["all"] = sum(v for k, v in out.items() if k in ("main", "settings", "web", "network"))
    # Which processes there were: one that ends leaves the pages it shared
    # with the others private to them, a step that is not growth.
    out["processes"] = " ".join(sorted(label(p, main) for p in [main] + descendants(main)))
    out["USS main"] = uss.get("main", 0.0)
    out["USS all"] = sum(v for k, v in uss.items() if k in ("main", "settings", "web", "network"))
    return out


def note_memory(r, phase, main):
    for k, v in memory(main).items():
        if k == "processes":
            continue
        if k.startswith("USS "):
            r["USS %s MB, %s" % (phase, k[4:])] = v
        else:
            r["PSS %s MB, %s" % (phase, k)] = v


# ---------------------------------------------------------------- sessions

def settings_for(enabled):
    return {"language": "en", "sound": False, "volume": 55, "size": 48, "mischief": "playful",
            "min": 3, "max": 3, "follow": 8, "enabled": {k: True for k in enabled}}


class Session:
    def __init__(self, x, tavi, enabled):
        self.home = tempfile.mkdtemp(prefix="tavi-measure-")
        folder = os.path.join(self.home, ".config", "TaVi")
        os.makedirs(folder, mode=0o700)
        with open(os.path.join(folder, "settings.json"), "w") as f:
            json.dump(settings_for(enabled), f)
        self.env = x.env({"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
                          "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                          "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
                          "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
                          "XDG_RUNTIME_DIR": self.home, "LANG": "C.UTF-8"})
        self.tavi = tavi
        self.procs = []

    def start(self, args):
        p = subprocess.Popen(args, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
        self.procs.append(p)
        return p

    def key(self, name):
        run_tool(self.env, "xdotool", "key", name)

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(15)
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
                    p.wait()
        shutil.rmtree(self.home, ignore_errors=True)


def time_to_map(watch, session, args, word):
    since = time.monotonic()
    proc = session.start(args)
    at, window = watch.wait(word, since, 30)
    return proc, (None if at is None else 1000.0 * (at - since)), window


def whole_pss_mb(pid):
    """PSS of a process and everything it started, in MB."""
    return sum(pss_uss_kb(p)[0] for p in [pid] + descendants(pid)) / 1024.0


def one_run(tavi, bare, seconds, results, bare_web=None, page=None):
    r = {}
    with Xvfb(1280, 800) as x:
        watch = MapWatcher(x.display)
        paint = PaintWatcher(x.display)
        s = Session(x, tavi, ["roam"])
        xserver = x.proc.pid
        try:
            r["load at start"] = load_average()
            if bare:
                b, r["bare GTK window mapped ms"], _ = time_to_map(watch, s, [bare], "bare")
                time.sleep(1)
                # Alone on the server: PSS splits the pages that running
                # processes share, so nothing else of ours runs meanwhile.
                r["PSS bare GTK window MB"] = whole_pss_mb(b.pid)
                stop(b)
            if bare_web and page:
                # The same page from a cold start in the least WebKitGTK
                # program: the yardstick for showing the settings.
                since = time.monotonic()
                w, r["bare WebKitGTK page mapped ms"], window = time_to_map(watch, s, [bare_web, page], "bareweb")
                at = paint.wait(window) if window else None
                r["bare WebKitGTK page painted ms"] = None if at is None else 1000.0 * (at - since)
                time.sleep(3)
                r["PSS bare WebKitGTK page MB"] = whole_pss_mb(w.pid)
                stop(w)
            since = time.monotonic()
            cat, r["cat mapped ms"], _ = time_to_map(watch, s, [tavi], "TaVi cat")
            found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", SETTINGS_WORD],
                                   env=s.env, capture_output=True, text=True, timeout=60)
            ids = {int(w) for w in found.stdout.split()}
            with watch.lock:
                mapped = [at for at, window, _ in watch.events if at >= since and window in ids]
            r["settings shown first ms (from launch)"] = 1000.0 * (min(mapped) - since) if mapped else None
            at = paint.wait(min(ids)) if ids else None
            r["settings painted first ms (from launch)"] = None if at is None else 1000.0 * (at - since)
            time.sleep(8)  # the page settles
            note_memory(r, "shown", cat.pid)

            neko = s.start([ONEKO, "-time", "40000"])
            extra = {"oneko": neko.pid, "X server": xserver}
            rng = random.Random(1)

            def move_pointer():
                run_tool(s.env, "xdotool", "mousemove", str(rng.randrange(100, 1180)), str(rng.randrange(100, 700)))

            def phase(name):
                s.key("F2")  # resumes (and hides the settings the first time)
                # The first phase counts from 5 s after the hiding.
                time.sleep(5 if name == "" else 2)
                cpu, wake = sample(cat.pid, extra, seconds, move_pointer)
                for k in ("main", "web", "network", "all", "oneko", "X server"):
                    r["CPU %% roaming%s, %s" % (name, k)] = cpu.get(k, 0.0)
                r["wakeups/s roaming%s, all" % name] = wake["all"]
                if cpu.get("oneko"):
                    r["ratio roaming%s, all / oneko" % name] = cpu["all"] / cpu["oneko"]
                s.key("F2")  # pauses
                time.sleep(2)
                cpu, wake = sample(cat.pid, {}, seconds)
                for k in ("main", "web", "network", "all"):
                    r["CPU %% paused%s, %s" % (name, k)] = cpu.get(k, 0.0)
                    r["wakeups/s paused%s, %s" % (name, k)] = wake.get(k, 0.0)

            hidden_at = time.monotonic()
            phase("")
            note_memory(r, "hidden", cat.pid)
            comp = s.start(["xcompmgr"])
            time.sleep(1)
            phase(" composited")
            stop(comp)

            wait = 70 - (time.monotonic() - hidden_at)
            if wait > 0:
                time.sleep(wait)
            cpu, wake = sample(cat.pid, {}, min(seconds, 10))
            r["CPU % hidden a while, all"] = cpu["all"]
            r["wakeups/s hidden a while, all"] = wake["all"]
            note_memory(r, "hidden a while", cat.pid)

            # Roaming once the hidden page has gone, as for most of the
            # program's life (the phases above start just after the hiding,
            # when the web process is still busy settling).
            s.key("F2")
            time.sleep(2)
            cpu, wake = sample(cat.pid, extra, seconds, move_pointer)
            for k in ("main", "all", "oneko"):
                r["CPU % roaming, page released, " + k] = cpu.get(k, 0.0)
            r["wakeups/s roaming, page released, all"] = wake["all"]
            if cpu.get("oneko"):
                r["ratio roaming, page released, all / oneko"] = cpu["all"] / cpu["oneko"]
            s.key("F2")
            stop(neko)

            # Showing the settings again: a second launch hands over to the
            # first, which shows its settings (so this includes starting
            # that second process).
            # (The settings window's title is not Latin-1, so it is found by
            # xdotool, which reads the UTF-8 name; the watcher, which saw it
            # mapped, says when.)
            since = time.monotonic()
            s.start([tavi])
            found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", SETTINGS_WORD],
                                   env=s.env, capture_output=True, text=True, timeout=60)
            ids = {int(w) for w in found.stdout.split()}
            with watch.lock:
                mapped = [at for at, window, _ in watch.events if at >= since and window in ids]
            r["settings shown again ms (2nd launch)"] = 1000.0 * (min(mapped) - since) if mapped else None
            at = paint.wait(min(ids)) if ids else None
            r["settings painted again ms (2nd launch)"] = None if at is None else 1000.0 * (at - since)
            time.sleep(5)
            note_memory(r, "shown again", cat.pid)
            r["load at end"] = load_average()
        finally:
            s.close()
    results.append(r)


def card_windows(env):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", CARD_WORD], env=env,
                         capture_output=True, text=True, timeout=30).stdout
    return len(out.split())


def card_cost(tavi, seconds=120):
    """What one note card on screen adds to the whole program's PSS. Two
    sessions alike but for the notes: in each the settings are hidden and
    their program has ended; then the program's PSS is read every second,
    in the first (no notes) ten times, in the second while exactly one card
    is on screen (a note comes soon and stays a while). The medians are
    compared."""
    r = {}
    pss = {}
    for cards_wanted, enabled in ((0, ["roam"]), (1, ["roam", "notes"])):
        with Xvfb(1280, 800) as x:
            s = Session(x, tavi, enabled)
            try:
                cat = s.start([tavi])
                subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", SETTINGS_WORD],
                               env=s.env, capture_output=True, timeout=60)
                time.sleep(2)
                s.key("F2")
                time.sleep(15)  # the settings' program ends, its pages with it
                got = []
                end = time.monotonic() + seconds
                while time.monotonic() < end and len(got) < 10:
                    if card_windows(s.env) == cards_wanted:
                        got.append(whole_pss_mb(cat.pid))
                    time.sleep(1)
                r["samples with %d card(s)" % cards_wanted] = len(got)
                if got:
                    pss[cards_wanted] = statistics.median(got)
                    r["PSS MB with %d card(s) (median)" % cards_wanted] = pss[cards_wanted]
            finally:
                s.close()
    if 0 in pss and 1 in pss:
        r["PSS a note card on screen adds MB (1 card vs none, medians)"] = pss[1] - pss[0]
    r["load at end"] = load_average()
    return r


def samples_memory(samples):
    return [m for _, _, m in samples]


def growth(tavi, minutes):
    """Memory over a long session with cards coming and going. A card's web
    process lives while a card does, and the memory it shares with the
    program is counted to whichever processes map it, so samples are only
    compared with samples taken with as many cards on screen; and only from
    the settings page's release on (a minute after they were hidden), when
    the web process left is the cards' own."""
    r = {}
    step = 10.0
    with Xvfb(1280, 800) as x:
        s = Session(x, tavi, ["roam", "notes", "photos"])
        try:
            cat = s.start([tavi])
            subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", SETTINGS_WORD], env=s.env,
                           capture_output=True, timeout=60)
            time.sleep(2)
            s.key("F2")
            hidden = time.monotonic()
            time.sleep(75)
            start = time.monotonic()
            end = hidden + minutes * 60
            samples, shown, before = [], 0, 0
            while True:
                now = time.monotonic()
                cards = card_windows(s.env)
                shown += max(0, cards - before)
                before = cards
                samples.append((now - start, cards, memory(cat.pid)))
                if now >= end:
                    break
                time.sleep(max(0.0, min(step, end - now)))
            span = samples[-1][0]
            window = min(300.0, span / 3)
            first = [m for t, c, m in samples if t <= window]
            last = [m for t, c, m in samples if t >= span - window]

            def median(ms, key, cards=None):
                vals = [m.get(key, 0.0) for m in ms if cards is None or m["cards"] == cards]
                return statistics.median(vals) if vals else None

            for t, c, m in samples:
                m["cards"] = c
            r["minutes with cards"] = minutes
            r["minutes compared (after the page's release)"] = span / 60
            r["cards shown"] = shown
            r["samples"] = len(samples)
            for k in ("main", "network"):
                a, b = median(first, k), median(last, k)
                r["PSS growth MB, %s (first vs last %.0f s, medians)" % (k, window)] = b - a
            for kind, key in (("PSS", "all"), ("USS", "USS all")):
                growths = []
                for n in range(0, 4):
                    a, b = median(first, key, n), median(last, key, n)
                    if a is not None and b is not None:
                        r["%s growth MB, all, %d card(s) open" % (kind, n)] = b - a
                        growths.append(b - a)
                if growths:
                    r["%s growth MB, all (largest of the above)" % kind] = max(growths)
            # The same state (as many cards, the same processes) early and
            # late in the run, wherever it recurs: the largest rise of USS.
            states = {}
            for t, c, m in samples:
                states.setdefault((c, m["processes"]), []).append((t, m["USS all"]))
            within = [(statistics.median(v for _, v in seen[-3:]) - statistics.median(v for _, v in seen[:3]),
                       (seen[-1][0] - seen[0][0]) / 60)
                      for seen in states.values() if len(seen) >= 6]
            if within:
                rise, minutes_apart = max(within)
                r["USS growth MB, all, largest within one state (cards and processes alike)"] = rise
                r["minutes that state spans"] = minutes_apart
            # What one card on screen costs the whole program: every sample
            # with one card beside every sample with none, after the page's
            # release (the cards are drawn by the program itself).
            with_card, without = median(samples_memory(samples), "all", 1), median(samples_memory(samples), "all", 0)
            if with_card is not None and without is not None:
                r["PSS a card on screen adds MB, all (1 card vs none, medians)"] = with_card - without
            a, b = median(first, "USS main"), median(last, "USS main")
            r["USS growth MB, main (first vs last %.0f s, medians)" % window] = b - a
            r["PSS at end MB, all"] = samples[-1][2]["all"]
            r["PSS at end MB, web"] = samples[-1][2].get("web", 0.0)
            r["USS at end MB, all"] = samples[-1][2]["USS all"]
            r["load at end"] = load_average()
            print(json.dumps({"growth samples": [(round(t), c, round(m["all"], 1), round(m.get("main", 0), 1),
                                                  round(m["USS all"], 1), m["processes"])
                                                 for t, c, m in samples]}), file=sys.stderr, flush=True)
        finally:
            s.close()
    return r


def save_stretch(bench):
    out = subprocess.run([bench, "--benchmark_filter=MainThread", "--benchmark_format=json",
                          "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"],
                         capture_output=True, text=True, timeout=600).stdout
    try:
        doc = json.loads(out)
    except json.JSONDecodeError:
        return {}
    r = {}
    for b in doc.get("benchmarks", []):
        if b.get("aggregate_name") == "median":
            r["%s ms" % b["run_name"]] = b["real_time"] if b.get("time_unit") == "ms" else b["real_time"] / 1e6
    return r


def show(results, extra):
    keys = []
    for r in results:
        for k in r:
            if k not in keys:
                keys.append(k)
    width = max(len(k) for k in keys + list(extra) + ["what"]) + 2
    head = "%-*s" % (width, "what") + "".join("%10s" % ("run %d" % (i + 1)) for i in range(len(results)))
    print(head + "%10s" % "median")
    for k in keys:
        vals = [r.get(k) for r in results]
        known = [v for v in vals if v is not None]
        med = statistics.median(known) if known else None
        cells = "".join("%10s" % ("-" if v is None else "%.3f" % v) for v in vals)
        print("%-*s%s%10s" % (width, k, cells, "-" if med is None else "%.3f" % med))
    for k, v in extra.items():
        print("%-*s%s%10.3f" % (width, k, " " * 10 * len(results), v))


# The goals, each a row above (its median over the runs) and the most it may be.
GOALS = [
    ("settings hidden a while: PSS / bare GTK window", "ratio PSS hidden a while / bare GTK window", 1.3),
    ("a note card on screen adds, MB of PSS", "card: PSS a note card on screen adds MB (1 card vs none, medians)",
     15.0),
    ("cat on screen / bare GTK window", "ratio cat / bare window", 1.05),
    ("settings shown first / bare WebKitGTK", "ratio settings shown first (after the cat) / bare WebKitGTK", 1.2),
    ("settings shown again / bare WebKitGTK", "ratio settings shown again / bare WebKitGTK", 1.2),
    ("page painted first / bare WebKitGTK", "ratio settings painted first (after the cat) / bare WebKitGTK", 1.2),
    ("page painted again / bare WebKitGTK", "ratio settings painted again / bare WebKitGTK", 1.2),
    ("from 5 s after the hiding: roaming / oneko", "ratio roaming, all / oneko", 1.0),
    ("from 5 s after the hiding: paused, % of a core", "CPU % paused, all", 0.02),
    ("from 5 s after the hiding: paused, wakeups/s", "wakeups/s paused, all", 1.0),
]


def goals(results, extra):
    print()
    print("%-50s%10s%10s%8s" % ("goal", "median", "at most", "met"))
    for name, key, most in GOALS:
        if key in extra:
            value = extra[key]
        else:
            known = [r[key] for r in results if r.get(key) is not None]
            value = statistics.median(known) if known else None
        if value is None:
            print("%-50s%10s%10.3f%8s" % (name, "-", most, "-"))
        else:
            print("%-50s%10.3f%10.3f%8s" % (name, value, most, "yes" if value <= most else "no"))
    loads = [r[k] for r in results for k in ("load at start", "load at end") if r.get(k) is not None]
    if loads:
        print("load average (1 min) during the runs: %.2f to %.2f" % (min(loads), max(loads)))


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("tavi")
    ap.add_argument("--bare")
    ap.add_argument("--bare-web", help="bare_web, which shows the settings page alone")
    ap.add_argument("--bench")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=20.0)
    ap.add_argument("--growth-minutes", type=float, default=3.0)
    ap.add_argument("--long", action="store_true", help="30 minutes with cards")
    ap.add_argument("--skip", default="", help="comma list of: runs,growth,card,save")
    a = ap.parse_args(argv)
    skip = set(a.skip.split(","))
    tavi = os.path.abspath(a.tavi)
    results = []
    if "runs" not in skip:
        for i in range(a.runs):
            print("run %d of %d ..." % (i + 1, a.runs), file=sys.stderr, flush=True)
            page = os.path.join(os.path.dirname(tavi), "..", "share", "tavi", "index.html")
            one_run(tavi, a.bare and os.path.abspath(a.bare), a.seconds, results,
                    a.bare_web and os.path.abspath(a.bare_web), os.path.abspath(page))
            # Kept as it comes, so a fault later loses no run.
            print(json.dumps(results[-1]), file=sys.stderr, flush=True)
    extra = {}
    if "growth" not in skip:
        minutes = 30.0 if a.long else a.growth_minutes
        print("%g minutes with cards ..." % minutes, file=sys.stderr, flush=True)
        for k, v in growth(tavi, minutes).items():
            extra["cards: " + k] = v
    if "card" not in skip:
        print("a card on screen ...", file=sys.stderr, flush=True)
        for k, v in card_cost(tavi).items():
            extra["card: " + k] = v
    if a.bench and "save" not in skip:
        for k, v in save_stretch(a.bench).items():
            extra["studio save: " + k] = v
    for r in results:
        if r.get("cat mapped ms") and r.get("bare GTK window mapped ms"):
            r["ratio cat / bare window"] = r["cat mapped ms"] / r["bare GTK window mapped ms"]
        if r.get("PSS hidden a while MB, all") and r.get("PSS bare GTK window MB"):
            r["ratio PSS hidden a while / bare GTK window"] = (r["PSS hidden a while MB, all"]
                                                              / r["PSS bare GTK window MB"])
        # The settings at start-up come after the cat: counted from its
        # mapping; shown again includes the second launch.
        for kind, bare in (("shown", "mapped"), ("painted", "painted")):
            base = r.get("bare WebKitGTK page %s ms" % bare)
            if not base:
                continue
            first = r.get("settings %s first ms (from launch)" % kind)
            if first and r.get("cat mapped ms"):
                r["ratio settings %s first (after the cat) / bare WebKitGTK" % kind] = (first - r["cat mapped ms"]) / base
            again = r.get("settings %s again ms (2nd launch)" % kind)
            if again:
                r["ratio settings %s again / bare WebKitGTK" % kind] = again / base
    print("TaVi beside oneko on Xvfb 1280x800; CPU in %% of one core; %d run(s) of %g s per phase"
          % (len(results), a.seconds))
    show(results, extra)
    goals(results, extra)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
