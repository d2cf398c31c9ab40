#!/usr/bin/python3
"""A window to drag a file from, as a file manager would:

    drag_source.py X Y URI

shows a small window at (X, Y) whose whole area drags URI (as a file list
and as text). Prints "ready" once shown and "begin" when a drag starts, so a
test knows the drag really happened."""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main(argv):
    x, y, uri = int(argv[0]), int(argv[1]), argv[2]
    window = Gtk.Window(title="TaVi test drag source")
    window.set_default_size(90, 90)
    window.move(x, y)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="drag"))
    window.add(box)
    targets = [Gtk.TargetEntry.new("text/uri-list", 0, 0), Gtk.TargetEntry.new("text/plain", 0, 1)]
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, targets, Gdk.DragAction.COPY)

    def data_get(_widget, _context, data, info, _time):
        if info == 0:
            data.set_uris([uri])
        else:
            data.set_text(uri, -1)

    box.connect("drag-data-get", data_get)
    box.connect("drag-begin", lambda *_: print("begin", flush=True))
    window.connect("map-event", lambda *_: print("ready", flush=True))
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main(sys.argv[1:])
