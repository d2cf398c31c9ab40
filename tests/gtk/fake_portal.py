#!/usr/bin/python3
"""A desktop portal that offers GlobalShortcuts and nothing else, on the
session bus in DBUS_SESSION_BUS_ADDRESS, for the Wayland test.

It answers CreateSession and BindShortcuts as the portal does (the call
returns the request's path, its Response signal the outcome), binds every
shortcut asked for to its preferred trigger and prints "bound ID TRIGGER".
Each line "press" on standard input emits Activated for the last shortcut
bound, as the desktop does when the user presses its key.
"""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

PATH = "/org/freedesktop/portal/desktop"
XML = """<node><interface name="org.freedesktop.portal.GlobalShortcuts">
<method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
<method name="BindShortcuts"><arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
 <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
<signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
<property name="version" type="u" access="read"/>
</interface></node>"""

bound = {}  # the session and shortcut last bound


def sender_part(sender):
    return sender.lstrip(":").replace(".", "_")


def respond(conn, sender, request, results):
    def emit():
        conn.emit_signal(sender, request, "org.freedesktop.portal.Request", "Response",
                         GLib.Variant("(ua{sv})", (0, results)))
        return False
    GLib.idle_add(emit)


def on_call(conn, sender, path, interface, method, params, invocation):
    if method == "CreateSession":
        (options,) = params.unpack()
        request = "%s/request/%s/%s" % (PATH, sender_part(sender), options["handle_token"])
        session = "%s/session/%s/%s" % (PATH, sender_part(sender), options["session_handle_token"])
        invocation.return_value(GLib.Variant("(o)", (request,)))
        respond(conn, sender, request, {"session_handle": GLib.Variant("s", session)})
    elif method == "BindShortcuts":
        session, shortcuts, parent, options = params.unpack()
        request = "%s/request/%s/%s" % (PATH, sender_part(sender), options["handle_token"])
        invocation.return_value(GLib.Variant("(o)", (request,)))
        out = []
        for shortcut_id, props in shortcuts:
            trigger = props.get("preferred_trigger", "")
            out.append((shortcut_id, {"description": GLib.Variant("s", props.get("description", "")),
                                      "trigger_description": GLib.Variant("s", trigger)}))
            bound.update(session=session, id=shortcut_id)
            print("bound %s %s" % (shortcut_id, trigger), flush=True)
        respond(conn, sender, request, {"shortcuts": GLib.Variant("a(sa{sv})", out)})
    else:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def on_property(conn, sender, path, interface, name):
    return GLib.Variant("u", 1)


def main():
    loop = GLib.MainLoop()
    conn = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    conn.register_object(PATH, info, on_call, on_property, None)

    def on_line(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        if line.strip() == "press" and bound:
            conn.emit_signal(None, PATH, "org.freedesktop.portal.GlobalShortcuts", "Activated",
                             GLib.Variant("(osta{sv})", (bound["session"], bound["id"], 0, {})))
            conn.flush_sync(None)
        return True

    def on_name(*_):
        print("ready", flush=True)

    GLib.io_add_watch(sys.stdin.fileno(), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_line)
    Gio.bus_own_name_on_connection(conn, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE, on_name,
                                   None)
    loop.run()


if __name__ == "__main__":
    main()
