"""The real program on desktops that lack something or get something wrong.

One table, one row per environment: no display, a display with no server,
a malformed one, Wayland asked for or a Wayland session with no compositor;
a session bus that takes connections and never answers, also with a session
end before the window is up; a small address space; no session bus at all,
with and without a runtime folder; a desktop with a screen reader; standard
error into a closed pipe; a right-to-left quotation in the failure box;
Enter held on Calculate.

Every row runs the program with a home, temporary folder, runtime folder
and working folder of its own, and checks three things: the exit code, what
is left behind (no file in those folders, no process started from the run),
and what the user sees (the window or the one line on standard error, the
box and what it says).
"""

import contextlib
import json
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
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


def free_display():
    number = 90
    while os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
        number += 1
    return f":{number}"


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

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Row:
    """One environment: how the program is started in it, and what the user
    does there. `env` values of None remove the variable. With no `stderr`
    pattern the program writes nothing there."""

    def __init__(self, name, env=None, exit_code=0, stderr=None, window=True, bus=None,
                 limit_address_space=False, closed_stderr=False, then=None, skip=None):
        self.name, self.env, self.exit_code, self.stderr = name, env or {}, exit_code, stderr
        self.window, self.bus, self.then, self.skip = window, bus, then, skip
        self.limit_address_space, self.closed_stderr = limit_address_space, closed_stderr


class Run:
    """The program started for one row."""

    def __init__(self, test, row, scratch, bus):
        self.test, self.desktop = test, test.desktop
        env = dict(self.desktop.env, **scratch.env())
        for variable in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                         "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_QPA_PLATFORM",
                         "XDG_SESSION_TYPE"):
            env.pop(variable, None)
        if bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        for name, value in row.env.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        self.env, self.bus = env, bus

        def limits():
            resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY,) * 2)
            if row.limit_address_space:
                resource.setrlimit(resource.RLIMIT_AS, (100000 * 1024,) * 2)

        stderr = subprocess.PIPE
        if row.closed_stderr:
            read_end, stderr = os.pipe()
            os.close(read_end)
        self.process = subprocess.Popen([PROGRAM], env=env, cwd=scratch.folders["cwd"],
                                        stdout=subprocess.DEVNULL, stderr=stderr,
                                        preexec_fn=limits)
        if row.closed_stderr:
            os.close(stderr)
        self.window = None

    def wait_window(self, seconds=10):
        self.window = self.desktop.wait_window(TITLE, seconds)
        return self.window

    def focus(self):
        d = self.desktop
        d.activate(self.window)
        d.wait_for(lambda: d.active_window() == self.window, 5, "the main window to be active")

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


def end_session_before_window(test, run):
    # The bus check holds start-up for two seconds: the window is not up yet.
    time.sleep(0.5)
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
    time.sleep(0.2)
    copied = d.clipboard()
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
    Row("session bus that never answers", bus="stopped", then=close_window),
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
]


class EnvironmentTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)

    def test_environments(self):
        for row in ROWS:
            with self.subTest(row.name):
                if row.skip:
                    self.skipTest(row.skip)
                self.run_row(row)

    def run_row(self, row):
        # What one row starts ends with the row, before the next one starts.
        with contextlib.ExitStack() as cleanup:
            self.run_row_in(row, cleanup)

    def run_row_in(self, row, cleanup):
        scratch = Scratch()
        cleanup.callback(scratch.remove)
        cleanup.callback(scratch.end_processes)
        if row.env.get("DISPLAY") == "DEAD":
            row.env["DISPLAY"] = free_display()
        bus = None
        if row.bus:
            # Its accessibility bus keeps its socket in the runtime folder:
            # one of the row's own, so that no earlier row's is found there.
            bus_env = {k: v for k, v in self.desktop.env.items()
                       if k not in ("DBUS_SESSION_BUS_ADDRESS",)}
            bus_env["XDG_RUNTIME_DIR"] = scratch.folders["run"]
            bus = PrivateBus(bus_env)
            cleanup.callback(bus.close, self.desktop)
            if row.bus == "stopped":
                bus.stop()
            elif row.bus == "screen reader":
                done = subprocess.run([SYSTEM_PYTHON, SCREEN_READER, "enable"],
                                      env=dict(bus_env, DBUS_SESSION_BUS_ADDRESS=bus.address),
                                      capture_output=True, text=True, timeout=30)
                self.assertEqual(done.returncode, 0, done.stderr)

        run = Run(self, row, scratch, bus)
        try:
            if row.window:
                # A bus that never answers holds start-up for two seconds.
                run.wait_window(10)
            if row.then:
                row.then(self, run)
            code = run.process.wait(15)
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
