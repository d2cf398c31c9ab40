#!/usr/bin/python3
"""What the desktop tests need from X11 that xdotool does not do, through
libX11 and ctypes (no packages beyond Debian's python3):

  x11.py hold-key KEYSYM SECONDS   grab KEYSYM on the root window, print
                                   "held", keep the grab for SECONDS
  x11.py close WINDOW              ask WINDOW to close as a window manager's
                                   close button does (WM_DELETE_WINDOW)
"""
import ctypes
import sys
import time


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


def xlib():
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XStringToKeysym.restype = ctypes.c_ulong
    x.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x.XKeysymToKeycode.restype = ctypes.c_ubyte
    x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                           ctypes.c_int, ctypes.c_int]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(XEvent)]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    return x


def main(argv):
    x = xlib()
    display = x.XOpenDisplay(None)
    if not display:
        print("x11.py: cannot open display", file=sys.stderr)
        return 1
    if len(argv) == 3 and argv[0] == "hold-key":
        code = x.XKeysymToKeycode(display, x.XStringToKeysym(argv[1].encode()))
        x.XGrabKey(display, code, 0, x.XDefaultRootWindow(display), 0, 1, 1)
        x.XSync(display, 0)
        print("held", flush=True)
        time.sleep(float(argv[2]))
        return 0
    if len(argv) == 2 and argv[0] == "close":
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = int(argv[1], 0)
        event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.l[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.l[1] = 0  # CurrentTime
        x.XSendEvent(display, event.xclient.window, 0, 0, ctypes.byref(event))
        x.XSync(display, 0)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
