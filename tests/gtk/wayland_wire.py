#!/usr/bin/python3
"""Just enough of the Wayland wire protocol for the Wayland test's two
helpers, each run as a program of its own:

    wayland_wire.py pointer
        A client that gives the compositor's seat a (virtual) pointer and
        stays connected until killed: a headless sway has no input devices,
        so its seat offers no pointer to clients and `swaymsg seat - cursor`
        would move a pointer nobody hears. Prints "ready" once the device
        exists.

    wayland_wire.py compositor SOCKET
        A stand-in for a compositor without layer-shell, as GNOME's is:
        it answers the globals question of any client (one wl_compositor and
        one wl_shm, no zwlr_layer_shell_v1) and counts the clients that
        asked, one line "asked" each on standard output.

Messages: the object id, then the size (high 16 bits) and opcode (low 16),
then the arguments, each padded to 4 bytes; strings carry their length with
the NUL.
"""
import os
import socket
import struct
import sys
import time


def message(obj, opcode, *args):
    body = b""
    for a in args:
        if isinstance(a, str):
            data = a.encode() + b"\0"
            body += struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)
        else:
            body += struct.pack("=I", a)
    return struct.pack("=II", obj, (8 + len(body)) << 16 | opcode) + body


def read_messages(sock, buffer):
    """The complete messages in `buffer` plus what `sock` has now, and the rest."""
    chunk = sock.recv(65536)
    if not chunk:
        return None, buffer
    buffer += chunk
    out = []
    while len(buffer) >= 8:
        obj, word = struct.unpack_from("=II", buffer)
        size = word >> 16
        if len(buffer) < size:
            break
        out.append((obj, word & 0xFFFF, buffer[8:size]))
        buffer = buffer[size:]
    return out, buffer


def string_at(body, offset):
    (n,) = struct.unpack_from("=I", body, offset)
    return body[offset + 4:offset + 4 + n - 1].decode(), offset + 4 + n + (-n % 4)


def pointer():
    path = os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ.get("WAYLAND_DISPLAY", "wayland-0"))
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.connect(path)
    sock.sendall(message(1, 1, 2) + message(1, 0, 3))  # get_registry(2), sync(3)
    globals_, buffer, done = {}, b"", False
    while not done:
        msgs, buffer = read_messages(sock, buffer)
        if msgs is None:
            raise SystemExit("the compositor went away")
        for obj, opcode, body in msgs:
            if obj == 2 and opcode == 0:  # wl_registry.global(name, interface, version)
                (name,) = struct.unpack_from("=I", body)
                interface, offset = string_at(body, 4)
                (version,) = struct.unpack_from("=I", body, offset)
                globals_[interface] = (name, version)
            elif obj == 3 and opcode == 0:  # wl_callback.done
                done = True
    if "zwlr_virtual_pointer_manager_v1" not in globals_ or "wl_seat" not in globals_:
        raise SystemExit("the compositor offers no virtual pointer")
    seat, manager = globals_["wl_seat"], globals_["zwlr_virtual_pointer_manager_v1"]
    # wl_registry.bind(name, interface, version, id): seat 4, manager 5;
    # then the manager's create_virtual_pointer(seat, id 6) and a sync (7).
    sock.sendall(message(2, 0, seat[0], "wl_seat", 1, 4) +
                 message(2, 0, manager[0], "zwlr_virtual_pointer_manager_v1", 1, 5) +
                 message(5, 0, 4, 6) + message(1, 0, 7))
    done = False
    while not done:
        msgs, buffer = read_messages(sock, buffer)
        if msgs is None:
            raise SystemExit("the compositor went away")
        done = any(obj == 7 for obj, _, _ in msgs)
    print("ready", flush=True)
    # Lines on standard input drive the device: "move DX DY" (relative, in
    # pixels), "press" and "release" (the left button); each one a frame.
    # The compositor's events are read and dropped.
    import selectors
    sel = selectors.DefaultSelector()
    sel.register(sock, selectors.EVENT_READ, "compositor")
    sel.register(sys.stdin, selectors.EVENT_READ, "commands")
    while True:
        for key, _ in sel.select():
            if key.data == "compositor":
                msgs, buffer = read_messages(sock, buffer)
                if msgs is None:
                    return 0
                continue
            line = sys.stdin.readline()
            if not line:
                return 0
            words = line.split()
            now = int(time.monotonic() * 1000) & 0xFFFFFFFF
            if words[:1] == ["move"]:
                # motion(time, dx, dy) in 24.8 fixed point
                dx, dy = (int(float(v) * 256) & 0xFFFFFFFF for v in words[1:3])
                sock.sendall(message(6, 0, now, dx, dy) + message(6, 4))
            elif words[:1] in (["press"], ["release"]):
                # button(time, BTN_LEFT, state)
                sock.sendall(message(6, 2, now, 0x110, 1 if words[0] == "press" else 0) + message(6, 4))
            sock.sendall(message(1, 0, 8))  # a sync, so the line is done when "done" is printed
            while True:
                msgs, buffer = read_messages(sock, buffer)
                if msgs is None:
                    return 0
                if any(obj == 8 for obj, _, _ in msgs):
                    break
            print("done", flush=True)


def compositor(path):
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(8)
    print("listening", flush=True)
    while True:
        conn, _ = server.accept()
        buffer = b""
        try:
            while True:
                msgs, buffer = read_messages(conn, buffer)
                if msgs is None:
                    break
                for obj, opcode, body in msgs:
                    (new_id,) = struct.unpack_from("=I", body) if len(body) >= 4 else (0,)
                    if obj == 1 and opcode == 1:  # get_registry
                        print("asked", flush=True)
                        conn.sendall(message(new_id, 0, 1, "wl_compositor", 4) + message(new_id, 0, 2, "wl_shm", 1))
                    elif obj == 1 and opcode == 0:  # sync: done, then the id is free again
                        conn.sendall(message(new_id, 0, int(time.monotonic() * 1000) & 0xFFFFFFFF) +
                                     message(1, 1, new_id))
        except OSError:
            pass
        conn.close()


if __name__ == "__main__":
    if sys.argv[1:2] == ["pointer"]:
        sys.exit(pointer())
    if sys.argv[1:2] == ["compositor"] and len(sys.argv) == 3:
        sys.exit(compositor(sys.argv[2]))
    print(__doc__, file=sys.stderr)
    sys.exit(2)
