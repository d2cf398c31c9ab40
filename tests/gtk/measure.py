#!/usr/bin/python3
"""CPU and memory of the running program beside Debian's oneko, on one
private X server (1280 x 800, no window manager, no compositor). Not a test:
run it by hand and read the table.

    measure.py path/to/bin/tavi [seconds]      (default 60 s per phase)

Phase 1: the cat roams (only "roam" enabled, resumed with F2) while oneko
chases a pointer that moves every half second (oneko -time 40000: 25 moves a
second, the same rate as the cat's timer). Phase 2: the cat is paused (F2
again). CPU is the share of one core from /proc/<pid>/stat; memory is PSS
from /proc/<pid>/smaps_rollup, for the program and each WebKit process.
"""
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb import Xvfb  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def pss_kb(pid):
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    return 0


def descendants(pid):
    out = []
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                for child in f.read().split():
                    out.append(int(child))
                    out.extend(descendants(int(child)))
    except FileNotFoundError:
        pass
    return out


def name(pid):
    with open("/proc/%d/comm" % pid) as f:
        return f.read().strip()


def sample(pids, seconds, while_waiting=None):
    before = {p: cpu_seconds(p) for p in pids}
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        if while_waiting:
            while_waiting()
        time.sleep(0.5)
    wall = time.monotonic() - start
    return {p: 100.0 * (cpu_seconds(p) - before[p]) / wall for p in pids}


def main(argv):
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    tavi = os.path.abspath(argv[0])
    seconds = float(argv[1]) if len(argv) > 1 else 60.0
    home = tempfile.mkdtemp(prefix="tavi-measure-")
    folder = os.path.join(home, ".config", "TaVi")
    os.makedirs(folder, mode=0o700)
    with open(os.path.join(folder, "settings.json"), "w") as f:
        json.dump({"language": "en", "sound": False, "volume": 55, "size": 48, "mischief": "extra",
                   "min": 3, "max": 3, "follow": 8, "enabled": {"roam": True}}, f)
    procs = []
    try:
        with Xvfb(1280, 800) as x:
            env = x.env({"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
                         "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                         "XDG_CACHE_HOME": os.path.join(home, ".cache"),
                         "XDG_DATA_HOME": os.path.join(home, ".local", "share"), "LANG": "C.UTF-8"})
            cat = subprocess.Popen([tavi], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            procs.append(cat)
            time.sleep(8)  # the settings page loads
            subprocess.run(["xdotool", "key", "F2"], env=env, check=True)
            neko = subprocess.Popen(["/usr/games/oneko", "-time", "40000"], env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            procs.append(neko)
            time.sleep(2)

            rng = random.Random(1)

            def move_pointer():
                subprocess.run(["xdotool", "mousemove", str(rng.randrange(100, 1180)), str(rng.randrange(100, 700))],
                               env=env)

            web = descendants(cat.pid)
            pids = [cat.pid, neko.pid] + web
            roaming = sample(pids, seconds, move_pointer)
            memory = {p: pss_kb(p) for p in pids}
            subprocess.run(["xdotool", "key", "F2"], env=env, check=True)
            time.sleep(2)
            paused = sample(pids, seconds)

            print("%-18s %8s %12s %12s" % ("process", "PSS MB", "roaming %", "paused %"))
            for p in pids:
                label = "oneko" if p == neko.pid else ("tavi" if p == cat.pid else name(p))
                print("%-18s %8.1f %12.2f %12.2f" % (label, memory[p] / 1024, roaming[p], paused[p]))
            total = sum(memory[p] for p in [cat.pid] + web)
            print("%-18s %8.1f" % ("tavi, all", total / 1024))
            if roaming[neko.pid] > 0:
                print("roaming CPU, tavi / oneko: %.2f" % (roaming[cat.pid] / roaming[neko.pid]))
    finally:
        for p in procs:
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(home, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
