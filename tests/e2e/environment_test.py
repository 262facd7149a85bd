"""The real program on desktops that lack something or get something wrong.

One table, one row per environment: no display, a display with no server,
a malformed one, Wayland asked for or a Wayland session with no compositor;
a session bus that takes connections and never answers, also with a session
end before the window is up; a small address space; no session bus at all,
with and without a runtime folder; a desktop with a screen reader; standard
error into a closed pipe; a right-to-left quotation in the failure box;
Enter held on Calculate; an input method hung before the start or under
the window, and the compose key; no process to spare, a small stack, an
image of the window too large for the address space; the X server killed
under the window.

Every row runs the program with a home, temporary folder, runtime folder
and working folder of its own, and checks three things: the exit code, what
is left behind (no file in those folders, no process started from the run),
and what the user sees (the window or the one line on standard error, the
box and what it says).
"""

import contextlib
import json
import multiprocessing
import os
import queue
import re
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import unittest
import uuid

from desktop import Desktop

PROGRAM = os.environ.get("BUDGET_PROGRAM", "budget")
TITLE = "Расчёт бюджета семьи"
APP_TITLE = "budget"
FIELDS = ["Доход", "Продукты", "Одежда", "Учёба", "Развлечения", "Остаток", "Вывод"]
ARABIC = "\u0645\u0631\u062d\u0628\u0627"  # "hello" in Arabic letters
NOT_VALID = "' is not a valid integer value."
# The sanitizers reserve terabytes of address space: no address-space limit
# can hold them.
SANITIZED = bool(os.environ.get("BUDGET_SANITIZED"))
# pyatspi is Debian's, for Debian's own Python.
SYSTEM_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
SCREEN_READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "screen_reader.py")
NO_DISPLAY_LINE = r"^budget: the window cannot be shown: {}\.\n$"
# Under ulimit -u 1 as root, whose processes the kernel never counts, the
# run is one of a user with no other process: one of this test's own, so
# that two tests at once do not share it.
LONE_USER = 3000000 + os.getpid() % 1000000


def free_display(cleanup):
    """A display number no X server has, held for the row by an X lock file
    of its own (which X servers honour), so that neither another row running
    beside it nor a server started meanwhile takes it."""
    number = 90
    while True:
        lock = f"/tmp/.X{number}-lock"
        if not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            try:
                descriptor = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
            except FileExistsError:
                pass
            else:
                with os.fdopen(descriptor, "w") as held:
                    held.write(f"{os.getpid():10d}\n")
                cleanup.callback(os.unlink, lock)
                return f":{number}"
        number += 1


class PrivateBus:
    """A session bus daemon of the test's own; it can be stopped (SIGSTOP) so
    that it takes connections and never answers."""

    def __init__(self, env):
        # In a process group of its own, with the services it starts.
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            start_new_session=True)
        self.address = self.process.stdout.readline().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon did not start")

    def stop(self):
        self.process.send_signal(signal.SIGSTOP)

    def close(self, desktop):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        self.process.stdout.close()
        # Its accessibility bus launcher put that bus's address on the root
        # window, where Qt looks first; killed, it leaves it there, and the
        # next row's program would try that dead address.
        desktop.run("xprop", "-root", "-remove", "AT_SPI_BUS", check=False)


class Scratch:
    """The folders of one run, and a mark in its environment by which every
    process started from the run can be found."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="budget-env-")
        self.folders = {name: os.path.join(self.root, name) for name in ("home", "tmp", "run", "cwd")}
        for path in self.folders.values():
            os.mkdir(path, 0o700)
        self.mark = f"BUDGET_E2E_RUN={uuid.uuid4().hex}"
        self.program = PROGRAM

    def env(self):
        name, value = self.mark.split("=")
        return {"HOME": self.folders["home"], "TMPDIR": self.folders["tmp"],
                "XDG_RUNTIME_DIR": self.folders["run"], name: value}

    def files_left(self):
        left = []
        for name in ("home", "tmp", "cwd"):
            for top, dirs, files in os.walk(self.folders[name]):
                left += [os.path.join(top, entry) for entry in dirs + files]
        return left

    def processes_left(self):
        mark = self.mark.encode() + b"\0"
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/environ", "rb") as environ:
                    if mark in environ.read():
                        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                            found.append(cmdline.read().replace(b"\0", b" ").decode())
            except OSError:
                pass
        return found

    def end_processes(self):
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/environ", "rb") as environ:
                    if self.mark.encode() + b"\0" in environ.read():
                        os.kill(int(pid), signal.SIGKILL)
            except OSError:
                pass

    def hand_to(self, uid):
        """Gives the run's folders to another user, whom the run becomes,
        and a copy of the program that user can reach: the build tree may
        lie in a folder only its owner may enter (root's home)."""
        if os.geteuid() == 0:
            for path in [self.root, *self.folders.values()]:
                os.chown(path, uid, uid)
            self.program = os.path.join(self.root, os.path.basename(PROGRAM))
            shutil.copy(PROGRAM, self.program)
            os.chmod(self.program, 0o755)
        return {}

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Row:
    """One environment: how the program is started in it, and what the user
    does there. `env` values of None remove the variable. With no `stderr`
    pattern the program writes nothing there."""

    def __init__(self, name, env=None, exit_code=0, stderr=None, window=True, bus=None,
                 limit_address_space=False, closed_stderr=False, then=None, skip=None,
                 setup=None, closed_standard=False, descriptors=None, argv0=None, seconds=15,
                 stack=None, one_process=False):
        self.name, self.env, self.exit_code, self.stderr = name, env or {}, exit_code, stderr
        self.window, self.bus, self.then, self.skip = window, bus, then, skip
        self.limit_address_space, self.closed_stderr = limit_address_space, closed_stderr
        # setup(test, scratch, cleanup) returns more of the environment.
        self.setup, self.closed_standard = setup, closed_standard
        self.descriptors, self.argv0 = descriptors, argv0
        self.seconds = seconds  # how long the program has to end
        # The stack limit as (soft, hard) bytes; one_process: ulimit -u 1.
        self.stack, self.one_process = stack, one_process


class Run:
    """The program started for one row."""

    def __init__(self, test, row, scratch, bus, extra_env):
        self.test, self.desktop = test, test.desktop
        env = dict(self.desktop.env, **scratch.env())
        for variable in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                         "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_QPA_PLATFORM",
                         "XDG_SESSION_TYPE"):
            env.pop(variable, None)
        if bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        for name, value in dict(row.env, **extra_env).items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        self.env, self.bus = env, bus

        def limits():
            resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY,) * 2)
            if row.limit_address_space:
                resource.setrlimit(resource.RLIMIT_AS, (100000 * 1024,) * 2)
            if row.descriptors:
                resource.setrlimit(resource.RLIMIT_NOFILE, (row.descriptors,) * 2)
            if row.stack:
                resource.setrlimit(resource.RLIMIT_STACK, row.stack)
            if row.one_process:
                resource.setrlimit(resource.RLIMIT_NPROC, (1, 1))
                if os.geteuid() == 0:
                    # The kernel counts no process of root's against the
                    # limit: the run is a user's of its own.
                    os.setgroups([])
                    os.setgid(LONE_USER)
                    os.setuid(LONE_USER)
            if row.closed_standard:
                for descriptor in (0, 1, 2):
                    os.close(descriptor)

        stderr = subprocess.PIPE
        if row.closed_stderr:
            read_end, stderr = os.pipe()
            os.close(read_end)
        self.process = subprocess.Popen([row.argv0 or scratch.program], executable=scratch.program,
                                        env=env,
                                        cwd=scratch.folders["cwd"],
                                        stdout=subprocess.DEVNULL, stderr=stderr,
                                        preexec_fn=limits)
        if row.closed_stderr:
            os.close(stderr)
        self.started = time.monotonic()
        self.window = None

    def wait_window(self, seconds=10):
        self.window = self.desktop.wait_window(TITLE, seconds)
        return self.window

    def focus(self):
        d = self.desktop
        d.activate(self.window)
        d.wait_for(lambda: d.active_window() == self.window, 5, "the main window to be active")

    def typed_text(self):
        """The focused field's text, read through the clipboard by the keys
        a user would press: keys held anywhere hold this too."""
        self.desktop.clear_clipboard()
        self.desktop.key("ctrl+a", "ctrl+c")
        time.sleep(0.2)
        return self.desktop.clipboard()

    def close(self):
        """Closes the window as a user does, through the window manager."""
        self.desktop.run("wmctrl", "-i", "-c", hex(self.window))

    def screen_reader(self, *arguments):
        done = subprocess.run([SYSTEM_PYTHON, SCREEN_READER, *arguments], env=self.env,
                              capture_output=True, text=True, timeout=30)
        self.test.assertEqual(done.returncode, 0, done.stderr)
        return json.loads(done.stdout) if done.stdout.strip() else None

    def box(self):
        return self.desktop.wait_window(APP_TITLE, 10)


# What the user does in a row, once the window is up.
def close_window(test, run):
    run.close()


def waits_in_queue(address):
    """Whether a connection to the bus at `address` (unix:path=) waits in
    its queue, not yet taken: the kernel lists it under the bus's path
    beside the bus's own socket."""
    path = address.removeprefix("unix:path=").split(",")[0]
    with open("/proc/net/unix") as sockets:
        return sum(line.rstrip("\n").endswith(" " + path) for line in sockets) > 1


def end_session_before_window(test, run):
    # The bus check holds start-up for two seconds: the window is not up
    # yet. The program is in it once its connection waits on the stopped
    # bus (a fixed pause was outrun by the sanitizer build's start on two
    # busy cores, which had not yet taken SIGTERM for its own).
    test.desktop.wait_for(lambda: waits_in_queue(run.bus.address), 10,
                          "the program's connection to the session bus")
    test.assertFalse(run.desktop.find_windows(TITLE))
    run.process.send_signal(signal.SIGTERM)
    # At once: not after some grace time, and not only once the window is up.
    try:
        run.process.wait(0.5)
    except subprocess.TimeoutExpired:
        test.fail("SIGTERM did not end the program at once")


def fields_announced(test, run):
    objects = run.screen_reader("tree")
    test.assertEqual([name for role, name in objects if role == "text"], FIELDS)
    run.close()


def right_to_left_quotation(test, run):
    d = run.desktop
    run.screen_reader("set-text", FIELDS[0], ARABIC)
    run.focus()
    d.key(*["Tab"] * 7, "Return")  # from the income field to Calculate
    box = run.box()
    # The box's text as a screen reader gets it: the sentence held left to
    # right, the quotation isolated with its own direction.
    test.assertEqual(run.screen_reader("box"),
                     ["\u200e'\u2068" + ARABIC + "\u2069" + NOT_VALID])
    d.wait_for(lambda: d.active_window() == box, 5, "the box to take the focus")
    d.clear_clipboard()
    d.key("ctrl+c")
    # With a screen reader listening, Qt's bridge hands each key on only
    # once the reader's registry has seen it, which on a busy machine takes
    # longer than any fixed pause: the copy is waited for.
    copied = d.wait_for(d.clipboard, 5, "the box's text on the clipboard")
    test.assertIn("\n'" + ARABIC + NOT_VALID + "\n", copied)
    test.assertFalse(set(copied) & {"\u200e", "\u2068", "\u2069"}, "marks in the copy")
    d.key("Return")
    d.wait_for(lambda: not d.find_windows(APP_TITLE), 5, "the box to close")
    run.close()


def held_enter(test, run):
    d = run.desktop
    run.focus()
    d.type("abc")
    d.key(*["Tab"] * 7)  # to Calculate
    d.run("xdotool", "keydown", "Return")
    try:
        box = run.box()
        # Past the X server's repeat delay (660 ms), with repeats coming.
        time.sleep(1.5)
        test.assertEqual(d.find_windows(APP_TITLE), [box], "the held key closed the box")
    finally:
        d.run("xdotool", "keyup", "Return")
    time.sleep(0.3)
    test.assertEqual(d.find_windows(APP_TITLE), [box])
    d.key("Return")  # a fresh press closes it
    d.wait_for(lambda: not d.find_windows(APP_TITLE), 5, "the box to close")
    run.close()


def end_by_sigterm(test, run):
    run.process.send_signal(signal.SIGTERM)


def end_by_sigint(test, run):
    run.process.send_signal(signal.SIGINT)


def silent_socket(scratch, cleanup, name):
    """A unix socket that takes connections and never says a word."""
    path = os.path.join(scratch.folders["run"], name)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(16)
    cleanup.callback(listener.close)
    return path


def hello_then_stall(scratch, cleanup):
    """A bus that authenticates the client, answers its Hello, and then says
    nothing more."""
    path = os.path.join(scratch.folders["run"], "stalling-bus")
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(16)
    # A method return to serial 1 (Hello) naming the client ":1.1".
    reply = bytes([0x6c, 2, 0, 1, 9, 0, 0, 0, 1, 0, 0, 0, 15, 0, 0, 0,
                   5, 1, 0x75, 0, 1, 0, 0, 0, 8, 1, 0x67, 0, 1, 0x73, 0, 0,
                   4, 0, 0, 0]) + b":1.1\0"
    clients = []

    def serve():
        while True:
            try:
                client, _ = listener.accept()
            except OSError:
                return
            clients.append(client)
            heard = b""
            try:
                while b"BEGIN\r\n" not in heard:
                    got = client.recv(512)
                    if not got:
                        break
                    if b"AUTH " in got:
                        client.sendall(b"OK 0123456789abcdef0123456789abcdef\r\n")
                    if b"NEGOTIATE_UNIX_FD" in got:
                        client.sendall(b"AGREE_UNIX_FD\r\n")
                    heard += got
                client.sendall(reply)
            except OSError:
                pass

    thread = threading.Thread(target=serve, daemon=True)
    thread.start()

    def stop():
        listener.shutdown(socket.SHUT_RDWR)
        listener.close()
        for client in clients:
            client.close()
    cleanup.callback(stop)
    return {"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + path}


def silent_accessibility_bus(test, scratch, cleanup):
    return {"AT_SPI_BUS_ADDRESS": "unix:path=" + silent_socket(scratch, cleanup, "a11y-bus")}


def silent_bus_on_root_window(test, scratch, cleanup):
    address = "unix:path=" + silent_socket(scratch, cleanup, "a11y-bus")
    test.desktop.run("xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS", address)
    cleanup.callback(test.desktop.run, "xprop", "-root", "-remove", "AT_SPI_BUS", check=False)
    return {}


def silent_x_server(test, scratch, cleanup):
    display = free_display(cleanup)
    path = f"/tmp/.X11-unix/X{display[1:]}"
    os.makedirs("/tmp/.X11-unix", mode=0o1777, exist_ok=True)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(16)

    def stop():
        listener.close()
        os.unlink(path)
    cleanup.callback(stop)
    return {"DISPLAY": display}


def silent_compositor(test, scratch, cleanup):
    silent_socket(scratch, cleanup, "wayland-silent")
    return {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "wayland-silent"}


def forward(source, sink, delay=0.0):
    """Passes what `source` says on to `sink`, the first of it `delay`
    seconds late, until either end closes; with the descriptors that come
    with it (Qt hands the X server its window images' shared memory so)."""
    try:
        while True:
            data, descriptors, _, _ = socket.recv_fds(source, 65536, 16)
            if not data:
                break
            time.sleep(delay)
            delay = 0.0
            try:
                sent = socket.send_fds(sink, [data], descriptors) if descriptors else 0
                sink.sendall(data[sent:])
            finally:
                for descriptor in descriptors:
                    os.close(descriptor)
    except OSError:
        pass
    for end in (source, sink):
        with contextlib.suppress(OSError):
            end.shutdown(socket.SHUT_RDWR)


def x_proxy(test, cleanup, answer):
    """A display that passes each client on to the test's X server:
    `answer(n)` for the n-th client (from 0) is how many seconds late the
    server's first words reach it, or None for a client that gets no word."""
    display = free_display(cleanup)
    path = f"/tmp/.X11-unix/X{display[1:]}"
    real = f"/tmp/.X11-unix/X{test.desktop.env['DISPLAY'][1:]}"
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(16)
    held = []

    def serve():
        clients = 0
        while True:
            try:
                client, _ = listener.accept()
            except OSError:
                return
            held.append(client)
            delay = answer(clients)
            clients += 1
            if delay is None:
                continue
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.connect(real)
            held.append(server)
            threading.Thread(target=forward, args=(client, server), daemon=True).start()
            threading.Thread(target=forward, args=(server, client, delay), daemon=True).start()

    threading.Thread(target=serve, daemon=True).start()

    def stop():
        listener.shutdown(socket.SHUT_RDWR)
        listener.close()
        os.unlink(path)
        for end in held:
            end.close()
    cleanup.callback(stop)
    return {"DISPLAY": display}


def x_server_that_stops_answering(test, scratch, cleanup):
    """A display that answers the first client (the program's proof) and
    takes the next connection (Qt's) without a word: the watchdog's case."""
    return x_proxy(test, cleanup, lambda client: 0.0 if client == 0 else None)


def slow_x_server(test, scratch, cleanup):
    """A slow remote display: every client hears its first answer three
    seconds late, longer than the session bus's bound but within the
    display's."""
    return x_proxy(test, cleanup, lambda client: 3.0)


def own_accessibility_launcher(test, cleanup, code, *args):
    """Runs `code`, which takes org.a11y.Bus on the row's session bus and
    prints "owned", and waits for it; the process goes with the row."""
    env = dict(test.desktop.env, DBUS_SESSION_BUS_ADDRESS=test.current_bus.address)
    launcher = subprocess.Popen([SYSTEM_PYTHON, "-c", code, *args], env=env,
                                stdout=subprocess.PIPE, text=True)

    def stop():
        launcher.kill()
        launcher.wait()
        launcher.stdout.close()
    cleanup.callback(stop)
    test.assertEqual(launcher.stdout.readline().strip(), "owned")
    return launcher


def launcher_that_never_answers(test, scratch, cleanup):
    """org.a11y.Bus owned on the session bus by a process that never answers
    what it is asked: a hung accessibility bus launcher."""
    code = ("import os, sys, time\n"
            "from gi.repository import Gio\n"
            "c = Gio.DBusConnection.new_for_address_sync(os.environ['DBUS_SESSION_BUS_ADDRESS'],"
            " Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |"
            " Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)\n"
            "from gi.repository import GLib\n"
            "c.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',"
            " 'RequestName', GLib.Variant('(su)', ('org.a11y.Bus', 4)), None, 0, 5000, None)\n"
            "print('owned', flush=True)\n"
            "time.sleep(600)\n")
    launcher = own_accessibility_launcher(test, cleanup, code)
    # Stopped, so that not even its library's own answers come.
    launcher.send_signal(signal.SIGSTOP)
    return {}


def launcher_naming_a_silent_bus(test, scratch, cleanup):
    """org.a11y.Bus owned on the session bus by a launcher that says
    accessibility is on and names a bus that takes the connection and never
    answers."""
    address = "unix:path=" + silent_socket(scratch, cleanup, "a11y-bus")
    code = ("import os, sys\n"
            "from gi.repository import Gio, GLib\n"
            "node = Gio.DBusNodeInfo.new_for_xml('<node><interface name=\"org.a11y.Bus\">"
            "<method name=\"GetAddress\"><arg type=\"s\" direction=\"out\"/></method>"
            "</interface><interface name=\"org.freedesktop.DBus.Properties\">"
            "<method name=\"Get\"><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"s\" direction=\"in\"/><arg type=\"v\" direction=\"out\"/>"
            "</method></interface></node>')\n"
            "def answer(c, sender, path, interface, method, args, call):\n"
            "    if method == 'GetAddress':\n"
            "        call.return_value(GLib.Variant('(s)', (sys.argv[1],)))\n"
            "    else:\n"
            "        call.return_value(GLib.Variant('(v)', (GLib.Variant('b', True),)))\n"
            "c = Gio.DBusConnection.new_for_address_sync(os.environ['DBUS_SESSION_BUS_ADDRESS'],"
            " Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |"
            " Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)\n"
            "for interface in node.interfaces:\n"
            "    c.register_object('/org/a11y/bus', interface, answer, None, None)\n"
            "c.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',"
            " 'RequestName', GLib.Variant('(su)', ('org.a11y.Bus', 4)), None, 0, 5000, None)\n"
            "print('owned', flush=True)\n"
            "GLib.MainLoop().run()\n")
    own_accessibility_launcher(test, cleanup, code, address)
    return {}


def compositor(test, scratch, cleanup):
    """A Weston of the row's own, which the row stops under the program."""
    log = os.path.join(scratch.folders["run"], "weston.log")
    env = dict(test.desktop.env, XDG_RUNTIME_DIR=scratch.folders["run"])
    weston = subprocess.Popen(["weston", "--backend=headless-backend.so", "--socket=wayland-row",
                               "--no-config", "--idle-time=0", "--debug",
                               "--logger-scopes=log,proto", f"--log={log}"],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop():
        weston.kill()
        weston.wait()
    cleanup.callback(stop)
    test.desktop.wait_for(lambda: os.path.exists(os.path.join(scratch.folders["run"],
                                                              "wayland-row")),
                          10, "the compositor's socket")
    test.compositor, test.compositor_log = weston, log
    return {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "wayland-row"}


def compositor_gone(test, run):
    def titled():
        with open(test.compositor_log, errors="replace") as log:
            return "set_title" in log.read()
    test.desktop.wait_for(titled, 10, "the window on the compositor")
    test.compositor.kill()


class InputMethod:
    """An input method server of the row's own (ibus-daemon or fcitx5),
    with a home of its own and the row's session bus, which the row stops
    (SIGSTOP) before the program starts or while its window is up."""

    def __init__(self, test, scratch, cleanup, kind):
        home = os.path.join(scratch.root, "input-method-home")
        os.mkdir(home, 0o700)
        env = dict(test.desktop.env, HOME=home,
                   DBUS_SESSION_BUS_ADDRESS=test.current_bus.address)
        if kind == "ibus":
            command = ["ibus-daemon", "--single", "--panel=disable", "--config=disable",
                       "--emoji-extension=disable", "--cache=none"]
        else:
            command = ["fcitx5", "--replace"]
        # In a process group of its own, with the helpers it starts.
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        cleanup.callback(self.end)
        self.env = {"QT_IM_MODULE": "ibus" if kind == "ibus" else "fcitx"}
        if kind == "ibus":
            # Qt's ibus plugin finds the daemon's own bus where the daemon
            # wrote its address, in the desktop's configuration folder.
            config = os.path.join(home, ".config")
            folder = os.path.join(config, "ibus", "bus")
            test.desktop.wait_for(lambda: os.path.isdir(folder) and os.listdir(folder), 10,
                                  "ibus-daemon's address")
            self.env["XDG_CONFIG_HOME"] = config
        else:
            def on_bus():
                done = subprocess.run(
                    ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                     "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                     "string:org.fcitx.Fcitx5"], env=env, capture_output=True, text=True,
                    timeout=10)
                return "boolean true" in done.stdout
            test.desktop.wait_for(on_bus, 10, "fcitx5 on the session bus")
        test.input_method = self

    def stop(self):
        os.killpg(self.process.pid, signal.SIGSTOP)

    def end(self):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()


def input_method(kind, hung_before_start):
    def setup(test, scratch, cleanup):
        method = InputMethod(test, scratch, cleanup, kind)
        if hung_before_start:
            method.stop()
        return method.env
    return setup


def keys_show_at_once(test, run, hang=None):
    """The window came with no wait on the input method, and keys typed show
    within a second, the input method hung before or while they are typed."""
    test.assertLess(time.monotonic() - run.started, 3, "the window waited")
    run.focus()
    run.desktop.type("1")
    if hang:
        time.sleep(0.3)
        hang()
    run.desktop.type("23")
    time.sleep(0.8)
    test.assertEqual(run.typed_text(), "123")
    run.close()


def keys_with_input_method_hung_mid_run(test, run):
    keys_show_at_once(test, run, hang=test.input_method.stop)


def compose_key_and_dvorak(test, run):
    """The compose key and the layout's own keys, with an input method asked
    for: Qt's compose input context, and the keys at Dvorak's places."""
    d = run.desktop
    # The compose key on the keymap itself (right Alt): a key xdotool has to
    # map for a moment of its own is lost when the program reads the keymap
    # after xdotool has put it back.
    d.run("setxkbmap", "-layout", "us", "-variant", "dvorak", "-option", "compose:ralt")
    try:
        run.focus()
        # Compose ' e, then the keys at QWERTY's R and E: p and a full stop.
        d.key("Multi_key", "apostrophe", "e", "27", "26")
        time.sleep(0.3)
        test.assertEqual(run.typed_text(), "\u00e9p.")
    finally:
        d.run("setxkbmap", "-option", "")
        d.keyboard_layout("us")
    run.close()


class RowDisplay:
    """An X server of the row's own, which the row kills under the window."""

    def __init__(self, test, cleanup):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x700x24",
             "-nolisten", "tcp"], pass_fds=[write_end], stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as number:
            self.display = ":" + number.readline().strip()
        cleanup.callback(self.end)
        if self.display == ":":
            raise RuntimeError(f"the row's X server did not start ({self.server.wait()})")
        test.row_display = self

    def window_shown(self):
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$"],
                              env=dict(os.environ, DISPLAY=self.display), capture_output=True,
                              text=True, timeout=10)
        return done.stdout.strip()

    def end(self):
        if self.server.poll() is None:
            self.server.kill()
        self.server.wait()


def own_x_server(test, scratch, cleanup):
    return {"DISPLAY": RowDisplay(test, cleanup).display}


def x_server_killed(test, run):
    row_display = test.row_display
    # How soon the window comes is other rows' question; on a loaded machine
    # it may take longer than they allow, up to the program's own watchdog.
    try:
        test.desktop.wait_for(lambda: run.process.poll() is not None or row_display.window_shown(),
                              20, "the window on the row's display")
    except TimeoutError:
        pass
    if not row_display.window_shown():
        ended = run.process.poll()
        run.process.kill()
        run.process.wait()
        server = "running" if row_display.server.poll() is None else "gone"
        test.fail(f"no window on the row's display {row_display.display} (its server "
                  f"{server}) within 20 s; the program "
                  f"{'was still running' if ended is None else f'ended with {ended}'}, "
                  f"and said {run.process.stderr.read().decode()!r}")
    row_display.server.kill()
    killed = time.monotonic()
    run.process.wait(5)
    test.assertLess(time.monotonic() - killed, 1, "the end took longer than a second")


def runtime_folder(kind):
    """XDG_RUNTIME_DIR naming a folder Qt does not take: one open to others,
    a file, one that is not there."""
    def setup(test, scratch, cleanup):
        if kind == "missing":
            return {"XDG_RUNTIME_DIR": os.path.join(scratch.folders["tmp"], "missing")}
        path = os.path.join(scratch.folders["run"], kind)
        if kind == "open to others":
            os.mkdir(path, 0o755)
            os.chmod(path, 0o755)
        else:
            open(path, "w").close()
        return {"XDG_RUNTIME_DIR": path}
    return setup


def unusable_runtime_rows():
    return [Row(f"runtime folder {kind}", setup=runtime_folder(kind), then=close_window,
                stderr=QT_RUNTIME_WARNINGS)
            for kind in ("open to others", "a file", "missing")]


# Qt 6.4's own words on a runtime folder it does not take, and nothing else.
QT_RUNTIME_WARNINGS = r"\A(QStandardPaths: [^\n]*\n)*\Z"
LEFT_OUT_SESSION = r"^budget: the session bus \(DBUS_SESSION_BUS_ADDRESS .*\) is left out for this run, and accessibility with it: {}\.\n"
LEFT_OUT_ACCESSIBILITY = r"^budget: accessibility is left out for this run: {}\.\n"


ROWS = [
    Row("no display", env={"DISPLAY": None}, exit_code=1, window=False,
        stderr=NO_DISPLAY_LINE.format(re.escape("no X display is named (DISPLAY is not set)"))),
    Row("display with no server", env={"DISPLAY": "DEAD"}, exit_code=1, window=False,
        stderr=NO_DISPLAY_LINE.format(r'the X display ":\d+" \(DISPLAY\) cannot be opened')),
    Row("malformed display", env={"DISPLAY": "no display:here"}, exit_code=1, window=False,
        stderr=NO_DISPLAY_LINE.format(
            re.escape('the X display "no display:here" (DISPLAY) cannot be opened'))),
    Row("Wayland asked for, no compositor",
        env={"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "budget-no-compositor"},
        exit_code=1, window=False,
        stderr=NO_DISPLAY_LINE.format(re.escape(
            'the Wayland display "budget-no-compositor" (WAYLAND_DISPLAY) cannot be opened'))),
    Row("Wayland session with no compositor and no X display",
        env={"XDG_SESSION_TYPE": "wayland", "WAYLAND_DISPLAY": "budget-no-compositor",
             "DISPLAY": None},
        exit_code=1, window=False,
        stderr=NO_DISPLAY_LINE.format(re.escape(
            'the Wayland display "budget-no-compositor" (WAYLAND_DISPLAY) cannot be opened; '
            "no X display is named (DISPLAY is not set)"))),
    Row("session bus that never answers", bus="stopped", then=close_window,
        stderr=LEFT_OUT_SESSION.format("it did not answer the handshake and Hello within 2 s")),
    Row("session bus that never answers, session end before the window", bus="stopped",
        window=False, then=end_session_before_window),
    Row("address space of 100000 KiB", bus="running", limit_address_space=True,
        then=close_window, skip="the sanitizers need more address space" if SANITIZED else None),
    Row("no session bus at all", then=close_window),
    # As over a remote X connection: Qt makes a runtime folder in the
    # temporary folder, which the program removes again. Qt 6.4 (Debian 12)
    # says so in one line, Qt 6.8 (Debian 13) does it quietly.
    Row("no session bus and no runtime folder", env={"XDG_RUNTIME_DIR": None},
        stderr=r"\A(QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '[^'\n]*'\n)?\Z",
        then=close_window),
    Row("session bus with a screen reader", bus="screen reader", then=fields_announced),
    Row("standard error into a closed pipe", closed_stderr=True, then=close_window,
        env={"XDG_RUNTIME_DIR": None}),  # Qt warns about the missing runtime folder
    Row("right-to-left quotation in the failure box", bus="screen reader",
        then=right_to_left_quotation),
    Row("Enter held on Calculate with a bad amount", then=held_enter),
    # As under a bare service manager: Qt would switch from "C" to C.UTF-8
    # and, from Qt 6.8 on, say so in four lines.
    Row("no locale named at all", env={"LC_ALL": None, "LC_CTYPE": None, "LANG": None},
        then=close_window),
    Row("standard descriptors closed, Qt warning", closed_standard=True, then=close_window,
        env={"XDG_RUNTIME_DIR": None}),  # Qt warns about the missing runtime folder
    Row("standard descriptors closed, with a bus", closed_standard=True, bus="running",
        then=close_window, env={"XDG_RUNTIME_DIR": None}),
    Row("accessibility bus that never answers", bus="running", setup=silent_accessibility_bus,
        then=end_by_sigterm,
        stderr=LEFT_OUT_ACCESSIBILITY.format(
            r'the accessibility bus \(AT_SPI_BUS_ADDRESS "unix:path=.*a11y-bus"\): '
            r"it did not answer the handshake and Hello within 2 s")),
    Row("accessibility bus on the root window that never answers", bus="running",
        setup=silent_bus_on_root_window, then=close_window,
        stderr=LEFT_OUT_ACCESSIBILITY.format(
            r"the accessibility bus \(the X root window's AT_SPI_BUS .*\): "
            r"it did not answer the handshake and Hello within 2 s")),
    Row("session bus that answers Hello, then nothing", setup=lambda t, s, c: hello_then_stall(s, c),
        then=close_window,
        stderr=LEFT_OUT_SESSION.format("it answered Hello but no call after it within 2 s")),
    Row("session bus address whose command never speaks",
        env={"DBUS_SESSION_BUS_ADDRESS": "unixexec:path=/bin/sleep,argv1=60"}, then=close_window,
        stderr=LEFT_OUT_SESSION.format("it did not answer the handshake and Hello within 2 s")),
    Row("X server that takes the connection and never answers", setup=silent_x_server,
        exit_code=1, window=False,
        stderr=NO_DISPLAY_LINE.format(
            r'the X display ":\d+" \(DISPLAY\) took the connection and did not answer within 5 s')),
    Row("Wayland compositor that takes the connection and never answers",
        setup=silent_compositor, exit_code=1, window=False,
        stderr=NO_DISPLAY_LINE.format(re.escape(
            'the Wayland display "wayland-silent" (WAYLAND_DISPLAY) took the connection '
            "and did not answer within 5 s"))),
    Row("Wayland compositor gone under the window", setup=compositor, then=compositor_gone,
        exit_code=1, window=False,
        # Said once, whichever of the program's threads notices first.
        stderr=r"(?s)\A(?:(?!The Wayland connection).)*The Wayland connection broke"
               r"(?:(?!The Wayland connection).)*\Z"),
    Row("accessibility bus launcher that never answers", bus="running",
        setup=launcher_that_never_answers, then=end_by_sigterm,
        stderr=LEFT_OUT_ACCESSIBILITY.format(re.escape(
            "the accessibility bus launcher (org.a11y.Bus on the session bus): "
            "it did not answer within 2 s"))),
    # The session bus answered long before the display: it is used, and the
    # screen reader reaches the program through it.
    Row("display that answers after 3 s, the session bus then still used",
        bus="screen reader", setup=slow_x_server, then=fields_announced),
    Row("accessibility bus named by the launcher that never answers", bus="running",
        setup=launcher_naming_a_silent_bus, then=close_window,
        stderr=LEFT_OUT_ACCESSIBILITY.format(
            r'the accessibility bus \(from org.a11y.Bus "unix:path=.*a11y-bus"\): '
            r"it did not answer the handshake and Hello within 2 s")),
    Row("display that stops answering after the first client: the watchdog",
        setup=x_server_that_stops_answering, exit_code=1, window=False, seconds=30,
        stderr=r"^budget: the window did not come within 20 s: still waiting for Qt to open "
               r"the display\.\n$"),
    Row("linuxfb with no screen", env={"QT_QPA_PLATFORM": "linuxfb",
                                       "QT_QPA_FB_DRM": None},
        exit_code=1, window=False,
        stderr=r'^budget: the window cannot be shown on the platform "linuxfb": .*no screens.*\.\n$'),
    Row("scale factor not a positive number", env={"QT_SCALE_FACTOR": "-1"}, then=close_window,
        stderr=r'^budget: QT_SCALE_FACTOR "-1" is not a positive number and is ignored'),
    Row("descriptor limit of 8", descriptors=8, exit_code=1, window=False,
        stderr=NO_DISPLAY_LINE.format(
            r'the platform "xcb" cannot start: too few file descriptors '
            r"\(the limit, ulimit -n, is 8\)")),
    Row("Ctrl+C in a terminal", env={"XDG_RUNTIME_DIR": None}, then=end_by_sigint,
        exit_code=-signal.SIGINT, stderr=QT_RUNTIME_WARNINGS),
    *unusable_runtime_rows(),
    # Input methods, hung before the start and while the window is up: the
    # window comes at once and every key shows, in order.
    *[Row(f"{kind} hung {when}", bus="running", setup=input_method(kind, when == "before the start"),
          then=keys_show_at_once if when == "before the start"
          else keys_with_input_method_hung_mid_run)
      for kind in ("ibus", "fcitx5") for when in ("before the start", "while the window is up")],
    Row("compose key and a Dvorak layout, ibus asked for", bus="running",
        setup=input_method("ibus", False), then=compose_key_and_dvorak),
    # Limits: no process or thread beside the program's own, a stack too
    # small to start with (raised where the hard limit allows), an image of
    # the window too large for the address space.
    Row("no new process or thread (ulimit -u 1)", one_process=True, exit_code=1, window=False,
        setup=lambda test, scratch, cleanup: scratch.hand_to(LONE_USER),
        stderr=NO_DISPLAY_LINE.format(re.escape(
            "no new process or thread can be started (fork: Resource temporarily unavailable; "
            "the limit on processes, ulimit -u, is 1)"))),
    # (Under about 24 KiB the loader itself may run out of stack before the
    # program's first instruction: the kernel starts the stack up to 8 KiB
    # below its top, at random.)
    *[Row(f"stack limit of {kib} KiB, hard limit unlimited", then=close_window,
          stack=(kib * 1024, resource.RLIM_INFINITY)) for kib in (64, 32)],
    *[Row(f"stack limit of {kib} KiB, hard limit too", stack=(kib * 1024,) * 2, exit_code=1,
          window=False, stderr=NO_DISPLAY_LINE.format(re.escape(
              f"the stack is limited to {kib} KiB (ulimit -s), and the program needs 256 KiB")))
      for kib in (64, 32)],
    Row("address space of 100000 KiB, the window's image four times as large",
        env={"QT_SCALE_FACTOR": "4"}, limit_address_space=True, exit_code=1, window=False,
        stderr=r"^budget: the window cannot be drawn: failed to mmap segment from X server "
               r"\(12: [^\n]*\) for size \d+; the limit on the address space, ulimit -v, "
               r"is 100000 KiB\.\n$",
        skip="the sanitizers need more address space" if SANITIZED else None),
    Row("X server killed under the window", setup=own_x_server, then=x_server_killed,
        exit_code=1, window=False,
        stderr=r'^budget: the window is gone: the connection to the X display ":\d+" '
               r"\(DISPLAY\) broke \(error 1\)\.\n$"),
    Row("program name with terminal control characters", argv0="bud\x1b]0;x\x07get",
        env={"DISPLAY": None}, exit_code=1, window=False,
        stderr=r"^bud\\x1b\]0;x\\x07get: the window cannot be shown: no X display is named"),
]


# Most rows wait on a bound (2 s, 5 s, the watchdog's 20 s): rows run side by
# side, each worker with a desktop of its own (display, window manager, root
# window, keyboard, clipboard), one row at a time.
WORKERS = 4


def row_order():
    """The rows that may take longest first, so that none is left to run
    alone at the end; the others in the table's order."""
    return sorted(range(len(ROWS)), key=lambda index: -ROWS[index].seconds)


def work(tasks, outcomes):
    """One worker: a desktop of its own and the rows it takes, one by one."""
    test = EnvironmentTest("test_environments")
    with Desktop() as desktop:
        test.desktop = desktop
        for index in iter(tasks.get, None):
            started = time.monotonic()
            outcomes.put((index, *test.outcome(ROWS[index]), time.monotonic() - started))


class EnvironmentTest(unittest.TestCase):
    def test_environments(self):
        # Forked, so that each worker has the program file the command line named.
        processes = multiprocessing.get_context("fork")
        tasks, outcomes = processes.SimpleQueue(), processes.Queue()
        for index in row_order():
            tasks.put(index)
        workers = [processes.Process(target=work, args=(tasks, outcomes))
                   for _ in range(min(WORKERS, len(ROWS)))]
        for worker in workers:
            tasks.put(None)
            worker.start()
        found = {}
        try:
            while len(found) < len(ROWS):
                try:
                    index, verdict, detail, seconds = outcomes.get(timeout=1)
                except queue.Empty:
                    if not any(worker.is_alive() for worker in workers):
                        break
                    continue
                found[index] = verdict, detail
                print(f"{ROWS[index].name}: {verdict} ({seconds:.1f} s)", flush=True)
        finally:
            for worker in workers:
                worker.join(30)
                if worker.is_alive():
                    worker.kill()
                    worker.join()
        for index, row in enumerate(ROWS):
            with self.subTest(row.name):
                verdict, detail = found.get(index, ("fail", "its worker ended before the row"))
                if verdict == "skip":
                    self.skipTest(detail)
                if verdict == "fail":
                    self.fail(detail)

    def outcome(self, row):
        """How a row went, as (verdict, what to say) a queue can carry."""
        if row.skip:
            return "skip", row.skip
        try:
            self.run_row(row)
        except unittest.SkipTest as skipped:
            return "skip", str(skipped)
        except Exception:  # pylint: disable=broad-except
            return "fail", traceback.format_exc()
        return "ok", ""

    def run_row(self, row):
        # What one row starts ends with the row, before the next one starts.
        with contextlib.ExitStack() as cleanup:
            self.run_row_in(row, cleanup)

    def run_row_in(self, row, cleanup):
        scratch = Scratch()
        cleanup.callback(scratch.remove)
        cleanup.callback(scratch.end_processes)
        if row.env.get("DISPLAY") == "DEAD":
            row.env["DISPLAY"] = free_display(cleanup)
        bus = None
        if row.bus:
            # Its accessibility bus keeps its socket in the runtime folder:
            # one of the row's own, so that no earlier row's is found there.
            bus_env = {k: v for k, v in self.desktop.env.items()
                       if k not in ("DBUS_SESSION_BUS_ADDRESS",)}
            bus_env["XDG_RUNTIME_DIR"] = scratch.folders["run"]
            bus = PrivateBus(bus_env)
            cleanup.callback(bus.close, self.desktop)
            self.current_bus = bus
            if row.bus == "stopped":
                bus.stop()
            elif row.bus == "screen reader":
                done = subprocess.run([SYSTEM_PYTHON, SCREEN_READER, "enable"],
                                      env=dict(bus_env, DBUS_SESSION_BUS_ADDRESS=bus.address),
                                      capture_output=True, text=True, timeout=30)
                self.assertEqual(done.returncode, 0, done.stderr)

        extra_env = row.setup(self, scratch, cleanup) if row.setup else {}
        run = Run(self, row, scratch, bus, extra_env)
        try:
            if row.window:
                # A bus that never answers holds start-up for two seconds.
                run.wait_window(10)
            if row.then:
                row.then(self, run)
            code = run.process.wait(row.seconds)
        finally:
            if run.process.poll() is None:
                run.process.kill()
                run.process.wait()
        stderr = run.process.stderr.read().decode() if run.process.stderr else ""
        if run.process.stderr:
            run.process.stderr.close()

        self.assertEqual(code, row.exit_code, stderr)
        if row.stderr:
            self.assertRegex(stderr, row.stderr)
            self.assertNotIn("einstall", stderr)
        else:
            self.assertEqual(stderr, "", "the program wrote to standard error")
        if not row.window:
            self.assertFalse(self.desktop.find_windows(TITLE))
        # Anything the run started would still carry its mark; give a daemon
        # that was about to start a moment to show.
        time.sleep(0.3)
        self.assertEqual(scratch.processes_left(), [])
        self.assertEqual(scratch.files_left(), [])


if __name__ == "__main__":
    if len(sys.argv) > 1:
        PROGRAM = os.path.abspath(sys.argv.pop(1))
    if os.path.basename(PROGRAM) != "budget":
        sys.exit(f"expected the program file budget, got {PROGRAM}")
    unittest.main(verbosity=2)
