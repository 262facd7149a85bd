"""The manual page's exit statuses against what the program does.

The page's EXIT STATUS section is read as its list of entries, a status and
what it says. Each way of ending the program below is run for real; the
status it ends with must be an entry of the page, and that entry must name
the way. Every entry must be reached by one of them, and the section holds
nothing but entries, so the page can say nothing about ending that is not
checked here.

usage: manual_test.py PROGRAM PAGE
"""

import os
import re
import resource
import signal
import subprocess
import sys
import time
import unittest

from desktop import Desktop

PROGRAM = "budget"
PAGE = "budget.1"
TITLE = "Расчёт бюджета семьи"
EXIT = (368 + 50, 576 + 15)  # the «Выход» button, at the layout's own coordinates


def plain(roff):
    """The words of roff source: requests' arguments kept, escapes as text."""
    words = []
    for line in roff.splitlines():
        if line.startswith(".") and not re.match(r"\.(B|I|BR|IR|RB|RI)\b", line):
            continue
        line = re.sub(r"^\.\w+\s*", "", line)
        line = line.replace(r"\(lq", "“").replace(r"\(rq", "”").replace(r"\-", "-")
        words.append(line)
    return " ".join(" ".join(words).split())


def exit_statuses(page):
    """{status: what the page says of it}, from the EXIT STATUS section,
    which must consist of .TP entries whose tags are numbers."""
    with open(page, encoding="utf-8") as source:
        text = source.read()
    found = re.search(r"^\.SH EXIT STATUS\n(.*?)(?=^\.SH )", text, re.M | re.S)
    if not found:
        raise AssertionError("the page has no EXIT STATUS section")
    section = found.group(1)
    if not section.startswith(".TP\n"):
        raise AssertionError(f"EXIT STATUS does not start with an entry: {section[:60]!r}")
    entries = {}
    for entry in section.split(".TP\n")[1:]:
        tag, _, body = entry.partition("\n")
        status = re.fullmatch(r"\.B (\d+)", tag)
        if not status:
            raise AssertionError(f"an EXIT STATUS entry is tagged {tag!r}, not with a status")
        if re.search(r"^\.(PP|P|LP|IP|RS)\b", body, re.M):
            raise AssertionError(f"EXIT STATUS {status.group(1)} is followed by text that is no entry")
        entries[int(status.group(1))] = plain(body)
    return entries


def run_without_display():
    env = {name: value for name, value in os.environ.items()
           if name not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    done = subprocess.run([PROGRAM], env=env, capture_output=True, text=True, timeout=30)
    assert done.stderr.count("\n") == 1, f"not one line on standard error: {done.stderr!r}"
    return done.returncode


def run_with_small_stack():
    def limit():
        resource.setrlimit(resource.RLIMIT_STACK, (32 * 1024,) * 2)
    done = subprocess.run([PROGRAM], capture_output=True, text=True, timeout=30,
                          preexec_fn=limit)
    assert done.stderr.count("\n") == 1, f"not one line on standard error: {done.stderr!r}"
    return done.returncode


def run_until_the_x_server_ends(desktop_env):
    """On an X server of its own, which is killed under the window."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp"],
                              pass_fds=[write_end], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as number:
        env = dict(desktop_env, DISPLAY=":" + number.readline().strip())
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("QT_QPA_PLATFORM", None)
    program = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    try:
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$"], env=env,
                capture_output=True, text=True).stdout.strip():
            time.sleep(0.05)
        server.kill()
        server.wait()
        _, stderr = program.communicate(timeout=10)
    finally:
        for process in (program, server):
            if process.poll() is None:
                process.kill()
                process.wait()
    assert stderr.count("\n") == 1, f"not one line on standard error: {stderr!r}"
    return program.returncode


class ManualPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.entries = exit_statuses(PAGE)
        cls.desktop = Desktop().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)

    def on_desktop(self, end):
        process = subprocess.Popen([PROGRAM], env=self.desktop.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = self.desktop.wait_window(TITLE)
            end(process, window)
            return process.wait(10)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()

    def test_each_way_of_ending_is_on_the_page(self):
        d = self.desktop
        # How the program is ended, and the words of the page's entry that name it.
        ways = [
            ("no display", run_without_display, "no display can be reached"),
            ("a stack limit of 32 KiB", run_with_small_stack, "the stack"),
            ("the X server gone", lambda: run_until_the_x_server_ends(d.env),
             "the display goes away"),
            ("«Выход»", lambda: self.on_desktop(lambda p, w: d.click(w, *EXIT)), "“Выход”"),
            ("the window manager's close",
             lambda: self.on_desktop(lambda p, w: d.run("wmctrl", "-i", "-c", hex(w))),
             "closing its window"),
            ("SIGTERM", lambda: self.on_desktop(lambda p, w: p.send_signal(signal.SIGTERM)),
             "SIGTERM"),
        ]
        reached = set()
        for way, run, words in ways:
            with self.subTest(way):
                status = run()
                self.assertIn(status, self.entries, f"{way} ends with {status}, not on the page")
                self.assertIn(words, self.entries[status], f"the page's {status} omits {way}")
                reached.add(status)
        self.assertEqual(reached, set(self.entries), "an exit status on the page is never reached")


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    PAGE = sys.argv.pop(1)
    unittest.main(verbosity=2)
