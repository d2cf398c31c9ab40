#!/usr/bin/python3
"""A private X server with several monitors side by side, for one test.

Xvfb's extra monitors (xrandr --setmonitor) have no output, and GTK ignores
them; Xorg with the dummy video driver has real RandR outputs (DUMMY0,
DUMMY1, ...) that xrandr switches on, places and makes primary, as on a
desk with two screens. No window manager, no compositor, no input devices
(xdotool's XTEST devices still move the pointer and press keys).

    with XorgDummy([(1024, 768), (1024, 768)], primary=1) as x:
        ... x.env() ...; x.switch_off(0); x.switch_on(0)
"""
import os
import shutil
import subprocess
import tempfile

from xvfb import start_server, stop_server

CONFIG = """
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "AllowMouseOpenFail" "true"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 131072
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual %d %d
  EndSubSection
EndSection
"""


class XorgDummy:
    def __init__(self, monitors, primary=0):
        self.monitors = list(monitors)  # (width, height), left to right
        self.primary = primary
        self.proc = None
        self.display = None
        self.folder = None

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="tavi-xorg-")
        config = os.path.join(self.folder, "xorg.conf")
        width = sum(w for w, _ in self.monitors)
        height = max(h for _, h in self.monitors)
        with open(config, "w") as f:
            f.write(CONFIG % (width, height))
        os.mkdir(os.path.join(self.folder, "conf.d"))
        args = ["Xorg", "-displayfd", "{fd}", "-config", config, "-configdir",
                os.path.join(self.folder, "conf.d"), "-logfile", os.path.join(self.folder, "Xorg.log"),
                "-noreset", "-nolisten", "tcp", "-keeptty", "-novtswitch"]
        self.proc, self.display = start_server(args, 30)
        if self.display is None:
            log = self.log()
            self.__exit__(None, None, None)
            raise RuntimeError("Xorg with the dummy driver did not start:\n" + log)
        self.on = set(range(len(self.monitors)))
        self.arrange()
        return self

    def __exit__(self, *exc):
        stop_server(self.proc, 10)
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)
        return False

    def log(self):
        try:
            with open(os.path.join(self.folder, "Xorg.log")) as f:
                return f.read()[-3000:]
        except OSError:
            return ""

    def env(self, base=None):
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = self.display
        env.pop("WAYLAND_DISPLAY", None)
        env["NO_AT_BRIDGE"] = "1"
        return env

    def xrandr(self, *args):
        out = subprocess.run(["xrandr"] + list(args), env=self.env(), capture_output=True, text=True, timeout=30)
        if out.returncode != 0:
            raise RuntimeError("xrandr %s: %s" % (" ".join(args), out.stderr.strip()))
        return out.stdout

    def arrange(self):
        """Every monitor that is on at its place in the row, the others off;
        the screen keeps its full size, as the desk does."""
        width = sum(w for w, _ in self.monitors)
        height = max(h for _, h in self.monitors)
        query = self.xrandr("--query")
        args = ["--fb", "%dx%d" % (width, height)]
        x = 0
        for index, (w, h) in enumerate(self.monitors):
            name, mode = "DUMMY%d" % index, "%dx%d" % (w, h)
            if index not in self.on:
                args += ["--output", name, "--off"]
            else:
                modes = query.split(name + " ", 1)[1].split("DUMMY", 1)[0].split()
                if mode not in modes:
                    self.xrandr("--addmode", name, mode)
                args += ["--output", name, "--mode", mode, "--pos", "%dx0" % x]
                if index == self.primary:
                    args.append("--primary")
            x += w
        self.xrandr(*args)
        # Polls the outputs: the server's cached state (which GTK reads) still
        # calls an output disconnected until someone asks it to look again.
        self.xrandr("--query")

    def switch_on(self, index):
        self.on.add(index)
        self.arrange()

    def switch_off(self, index):
        self.on.discard(index)
        self.arrange()
