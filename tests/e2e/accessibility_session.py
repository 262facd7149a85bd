"""A private X desktop with its own session bus and accessibility bus, as a
screen reader's user has: Xvfb and openbox (desktop.py), a dbus-daemon in a
runtime folder of the session's own, and the accessibility bus that
at-spi2-core's launcher starts from it.

Nothing is shared with other runs on the machine: the display is found by
Xvfb itself, both buses live in the session's runtime folder, and the bus
launcher is started without a display, so it writes no address on any X
root window. Programs find the accessibility bus as on a desktop, by asking
the session bus; this process, through libatspi, by AT_SPI_BUS_ADDRESS.
"""

import os
import re
import subprocess
import shutil
import tempfile

from desktop import Desktop
from processes import end_with_parent, stop_processes, wait_for
from wayland_session import Session

__all__ = ["AccessibilitySession", "wait_for", "window_of"]


def window_of(desktop, pid, title, seconds=10):
    """The shown window of that title that the process `pid` made: runs side
    by side in one session have windows of the same title."""
    found = desktop.wait_for(lambda: desktop.run(
        "xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name",
        f"^{re.escape(title)}$", check=False).split(), seconds, f"the window {title!r}")
    return int(found[0])


class AccessibilitySession(Session):
    def __init__(self, width=1280, height=1024):
        self.desktop = Desktop(width, height)
        self._processes = []

    def _start(self):
        self.desktop.__enter__()
        self.runtime = tempfile.mkdtemp(prefix="budget-a11y-")  # mode 0700
        bus_env = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                "AT_SPI_BUS_ADDRESS", "XAUTHORITY")}
        bus_env.update(XDG_RUNTIME_DIR=self.runtime, LC_ALL="C.UTF-8")
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                f"--address=unix:path={self.runtime}/bus", "--print-address=1"],
                               env=bus_env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               preexec_fn=end_with_parent)
        self._processes.append(bus)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise RuntimeError("the session bus did not start")
        bus_env["DBUS_SESSION_BUS_ADDRESS"] = address
        a11y = subprocess.run(["dbus-send", "--session", "--print-reply=literal",
                               "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                              env=bus_env, check=True, capture_output=True, text=True,
                              timeout=20).stdout.strip()
        # A screen reader runs: Qt's bridge and GTK's follow this switch.
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                        "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                        "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true"],
                       env=bus_env, check=True, stdout=subprocess.DEVNULL, timeout=20)
        self.env = dict(self.desktop.env, XDG_RUNTIME_DIR=self.runtime,
                        DBUS_SESSION_BUS_ADDRESS=address)
        self.a11y_address = a11y
        for variable in ("AT_SPI_BUS_ADDRESS", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "NO_AT_BRIDGE",
                         "XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORMTHEME", "QT_SCALE_FACTOR"):
            self.env.pop(variable, None)
        # This process reads the accessibility tree through the same buses;
        # libatspi reads these when it is first imported.
        for name in ("DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "DISPLAY"):
            os.environ[name] = self.env[name]
        os.environ["AT_SPI_BUS_ADDRESS"] = a11y

    def __exit__(self, *exc):
        # The session bus's end also ends the accessibility bus it started.
        stop_processes(self._processes)
        self.desktop.__exit__(None, None, None)
        shutil.rmtree(getattr(self, "runtime", ""), ignore_errors=True)
