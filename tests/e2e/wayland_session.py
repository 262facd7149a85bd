"""A private Wayland session: Weston's headless compositor, a session bus and
the accessibility bus, and a way to reach programs' windows through it.

Everything lives in a fresh XDG_RUNTIME_DIR, so runs side by side do not
meet: the compositor's socket, the session bus and the accessibility bus
that at-spi2-core's launcher starts there. Weston's headless back-end has no
seat, so no key or pointer reaches a client; assistive technology's way in,
AT-SPI, does: set a field's text, invoke a button's action, read texts and
states. Weston records every request its clients make (its "proto" log
scope), and with its debug extension on it describes the windows it shows,
layer by layer ("scene-graph"): what the compositor was asked for and what it
did with it, such as a window's title, app id and place, which AT-SPI does
not show.
"""

import ctypes
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time

from processes import end_with_parent, stop_processes, wait_for

SOCKET_NAME = "wayland-budget"
PR_SET_CHILD_SUBREAPER = 36


def _children():
    mine = str(os.getpid())
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[1] == mine:
            found.append(int(entry))
    return found


class Session:
    """A session started by __enter__: if it fails part way, what had
    started is ended again before the failure goes on."""

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self


class WaylandSession(Session):
    def __init__(self, width=1024, height=768):
        self.width, self.height = width, height
        self._processes = []

    def _start(self):
        # What the compositor and the buses start (Weston's keyboard and shell
        # clients, the accessibility bus and its registry) outlives them by a
        # moment; as their subreaper this process inherits and reaps them.
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1)
        self.runtime = tempfile.mkdtemp(prefix="budget-wayland-")  # mode 0700
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "STARTUP_SHOW_WINDOW",
                            "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "XAUTHORITY",
                            "XDG_SESSION_TYPE")}
        env.update(XDG_RUNTIME_DIR=self.runtime, LC_ALL="C.UTF-8")

        bus = self._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                           f"--address=unix:path={self.runtime}/bus", "--print-address=1"],
                          env, stdout=subprocess.PIPE)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise RuntimeError("the session bus did not start")
        env["DBUS_SESSION_BUS_ADDRESS"] = address

        self.log = os.path.join(self.runtime, "weston.log")
        self._spawn(["weston", "--backend=headless-backend.so", f"--socket={SOCKET_NAME}",
                     "--no-config", "--idle-time=0", "--debug", f"--width={self.width}",
                     f"--height={self.height}", "--logger-scopes=log,proto", f"--log={self.log}"],
                    env)
        wait_for(self._compositor_listens, 10, "the compositor's socket")
        env["WAYLAND_DISPLAY"] = SOCKET_NAME
        self.env = env

        # The accessibility bus is started before any program, as a desktop
        # does: Qt looks for it once, as it starts.
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                        "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                       env=env, check=True, stdout=subprocess.DEVNULL, timeout=20)
        # This process reads the accessibility tree through the same buses.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ["XDG_RUNTIME_DIR"] = self.runtime
        os.environ.pop("DISPLAY", None)
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)

    def _spawn(self, command, env, stdout=subprocess.DEVNULL):
        process = subprocess.Popen(command, env=env, stdout=stdout, stderr=subprocess.DEVNULL,
                                   preexec_fn=end_with_parent)
        self._processes.append(process)
        return process

    def _compositor_listens(self):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
            try:
                probe.connect(os.path.join(self.runtime, SOCKET_NAME))
                return True
            except OSError:
                return False

    def __exit__(self, *exc):
        # The compositor first, so that its clients see it go; the session bus
        # last, whose end also ends the accessibility bus it started.
        stop_processes(self._processes)
        self._reap()
        shutil.rmtree(getattr(self, "runtime", ""), ignore_errors=True)

    @staticmethod
    def _reap():
        """Waits for every process left to this one, killing what is still
        there after a few seconds, so nothing of the session lives on."""
        deadline = time.monotonic() + 5
        while True:
            try:
                pid, _ = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                return
            if pid:
                continue
            if time.monotonic() > deadline:
                for child in _children():
                    os.kill(child, signal.SIGKILL)
                deadline = float("inf")
            time.sleep(0.05)

    # What the compositor was asked for.
    def mark(self):
        """A place in the compositor's record; requests(since=mark) reads on from it."""
        return os.path.getsize(self.log)

    def requests(self, since=0):
        """The clients' requests, as (object, request, arguments) tuples.
        Weston 10 names the client by its address alone ("client 0x55d0 rq"),
        Weston 14 adds its process ("client 0x55d0 (PID 812) rq")."""
        with open(self.log, "rb") as log:
            log.seek(since)
            text = log.read().decode("utf-8", errors="replace")
        return re.findall(r"\]\[proto\] client \w+(?: \(PID \d+\))? rq (\w+@\d+)\.(\w+)\((.*)\)$",
                          text, re.MULTILINE)

    # What the compositor shows.
    def windows(self):
        """The top-level windows the compositor shows, topmost first, each a dict
        with pid, title, app_id, layer (its number in the scene, 0 the top)
        and box (left, top, right, bottom), frame included."""
        out = subprocess.run(["weston-debug", "scene-graph"], env=self.env, capture_output=True,
                             text=True, timeout=10, check=True).stdout
        windows = []
        layer = view = None
        for line in out.splitlines():
            found = re.match(r"Layer (\d+) ", line)
            if found:
                layer = int(found.group(1))
                continue
            if re.match(r"\s+View \d+ ", line):
                found = re.match(r"\s+View \d+ \(role xdg_toplevel, PID (\d+), .*top-level window "
                                 r"'(.*)' of (\S+), 0x\w+\):$", line)
                view = found and dict(pid=int(found.group(1)), title=found.group(2),
                                      app_id=found.group(3), layer=layer)
                if view:
                    windows.append(view)
                continue
            found = re.match(r"\s+position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)", line)
            if found and view:
                view["box"] = tuple(int(n) for n in found.groups())
        return windows
