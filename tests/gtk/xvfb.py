#!/usr/bin/python3
"""A private X server for one test: Xvfb on a display number it picks itself
(so parallel tests never collide), with no window manager and no compositor.

As a program: xvfb.py [--size WxH] [--timeout S] -- command args...
runs the command with DISPLAY set and returns its exit status; a command
still running after the timeout is killed and the status is 124.
"""
import os
import signal
import subprocess
import sys
import time


def start_server(args, seconds):
    """Starts an X server that writes its display number to `-displayfd`
    (the last fd placeholder in `args` is "{fd}"); returns the process and
    the display, or the process and None when it did not start in time."""
    read_fd, write_fd = os.pipe()
    args = [str(write_fd) if a == "{fd}" else a for a in args]
    proc = subprocess.Popen(args, pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_fd)
    deadline = time.monotonic() + seconds
    data = b""
    with os.fdopen(read_fd, "rb") as pipe:
        os.set_blocking(pipe.fileno(), False)
        while not data.endswith(b"\n"):
            if time.monotonic() > deadline or proc.poll() is not None:
                return proc, None
            chunk = pipe.read()
            if chunk:
                data += chunk
            else:
                time.sleep(0.05)
    return proc, ":" + data.decode().strip()


def stop_server(proc, seconds):
    if proc and proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(seconds)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Xvfb:
    def __init__(self, width=1280, height=800, white=True):
        self.size = (width, height)
        self.white = white
        self.proc = None
        self.display = None

    def __enter__(self):
        args = ["Xvfb", "-displayfd", "{fd}", "-screen", "0",
                "%dx%dx24" % self.size, "-nolisten", "tcp", "-noreset"]
        # A white root shows any black box around a window at a glance.
        if self.white:
            args.append("-wr")
        self.proc, self.display = start_server(args, 20)
        if self.display is None:
            self.__exit__(None, None, None)
            raise RuntimeError("Xvfb did not start")
        return self

    def __exit__(self, *exc):
        stop_server(self.proc, 5)
        return False

    def env(self, base=None):
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = self.display
        env.pop("WAYLAND_DISPLAY", None)
        # No accessibility bus in a bare X server; spares a warning per start.
        env["NO_AT_BRIDGE"] = "1"
        return env


def main(argv):
    width, height, timeout = 1280, 800, 300
    args = list(argv)
    while args and args[0] != "--":
        opt = args.pop(0)
        if opt == "--size":
            width, height = (int(v) for v in args.pop(0).split("x"))
        elif opt == "--timeout":
            timeout = float(args.pop(0))
        else:
            print("usage: xvfb.py [--size WxH] [--timeout S] -- command...", file=sys.stderr)
            return 2
    command = args[1:]
    if not command:
        print("xvfb.py: no command", file=sys.stderr)
        return 2
    with Xvfb(width, height) as x:
        proc = subprocess.Popen(command, env=x.env(), start_new_session=True)
        try:
            return proc.wait(timeout)
        except subprocess.TimeoutExpired:
            print("xvfb.py: %s timed out after %gs" % (command[0], timeout), file=sys.stderr)
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            return 124


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
