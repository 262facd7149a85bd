"""What a screen reader reads of the program, through the accessibility bus.

Run with the system's Python (pyatspi comes from Debian's python3-pyatspi)
and DBUS_SESSION_BUS_ADDRESS naming the session bus. Commands:

  enable              tell the desktop a screen reader runs (org.a11y.Status)
  tree                print the program's accessible objects as JSON
  set-text NAME TEXT  set the text of the entry field named NAME
  box                 print the names of the failure box's labels as JSON

Each waits up to ten seconds for what it needs, then fails.
"""

import json
import os
import sys
import time

PROGRAM = "budget"


def session_bus():
    from gi.repository import Gio
    return Gio.DBusConnection.new_for_address_sync(
        os.environ["DBUS_SESSION_BUS_ADDRESS"],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


def enable():
    from gi.repository import Gio, GLib
    session_bus().call_sync(
        "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))),
        None, Gio.DBusCallFlags.NONE, 10000, None)


def wait_for(find, what):
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            found = find()
        except Exception:  # an object gone while it was read: look again
            found = None
        if found:
            return found
        time.sleep(0.1)
    sys.exit(f"no {what} on the accessibility bus")


def program():
    import pyatspi
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == PROGRAM:
            return app
    return None


def descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def tree():
    def objects():
        app = program()
        found = [[node.getRoleName(), node.name] for node in descendants(app)] if app else []
        return found if any(role == "text" for role, _ in found) else None
    print(json.dumps(wait_for(objects, "window"), ensure_ascii=False))


def set_text(name, text):
    def field():
        app = program()
        return app and next((node for node in descendants(app)
                             if node.getRoleName() == "text" and node.name == name), None)
    wait_for(field, f"field {name!r}").queryEditableText().setTextContents(text)


def box():
    def labels():
        app = program()
        if not app:
            return None
        for node in descendants(app):
            if node.getRoleName() == "alert":
                return [child.name for child in descendants(node)
                        if child.getRoleName() == "label" and child.name]
        return None
    print(json.dumps(wait_for(labels, "failure box"), ensure_ascii=False))


if __name__ == "__main__":
    command, arguments = sys.argv[1], sys.argv[2:]
    {"enable": enable, "tree": tree, "set-text": set_text, "box": box}[command](*arguments)
