"""Pasting from other programs, and leaving the clipboard at the end, with
owners and clipboard managers that misbehave.

The program runs on a private X desktop with its own buses
(accessibility_session.py); keys and clicks go through xdotool, the amount
field's text is read through AT-SPI. The other program is selection_party
(selection_party.cpp): an owner of the clipboard and the X selection that
never answers, one that stalls half way through a long text, one that
answers late, one that serves 100 MB, a clipboard manager that saves the text and one that never answers.
Each row measures what the user feels: how long until the paste (or the key
typed right after it) shows, whether the window answers its window
manager's pings meanwhile, the lines on standard error, the exit code and
how long the program takes to end, its peak memory against a window that
holds the same line without a paste (an idle one, for a short line).
"""

import os
import re
import subprocess
import sys
import time
import unittest

import atspi_program
import desktop
from accessibility_session import AccessibilitySession, wait_for, window_of
from desktop import TITLE

PARTY = os.environ.get("BUDGET_SELECTION_PARTY", "selection_party")
INCOME = "Доход"
# A field keeps this much of a line.
FIELD_LIMIT = 32767
HUGE = 100 * 1024 * 1024
# An owner that never answers is given up after a second; the user sees the
# key typed after the paste within this.
PASTE_BOUND = 1.6
# The window answers its window manager's ping within this throughout.
PING_BOUND_MS = 300
# How long the program waits on an owner that never answers before it
# gives up (NO_ANSWER).
OWNER_BOUND_MS = 1000
# From «Выход» or the window manager's close to the process's end.
EXIT_BOUND = 2.0
SANITIZED = bool(os.environ.get("BUDGET_SANITIZED"))

NO_ANSWER = ("budget: the program owning the {} did not give its text within 1 s; "
             "nothing is pasted from it.\n")
NO_CLIPBOARD_ANSWER = NO_ANSWER.format("clipboard (CLIPBOARD)")
NO_PRIMARY_ANSWER = NO_ANSWER.format("X selection (PRIMARY)")
MANAGER_SILENT = ("budget: the clipboard manager did not take the copied text within 1 s; "
                  "the clipboard is empty once the program has ended.\n")

pyatspi = None


class Party:
    """selection_party in one of its parts, owning what it owns once started."""

    def __init__(self, session, *arguments):
        self.process = subprocess.Popen([PARTY, *arguments], env=session.env,
                                        stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            raise RuntimeError(f"selection_party {arguments} did not start")

    def said(self):
        """What it says on standard output once it has ended."""
        if self.process.poll() is None:
            self.process.kill()
        said = self.process.stdout.read()
        self.stop()
        return said

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        if not self.process.stdout.closed and self.process.stdout.readable():
            self.process.stdout.close()


class Pinger:
    """The window manager's ping, sent again and again for `milliseconds`."""

    def __init__(self, session, window, milliseconds):
        self.process = subprocess.Popen([PARTY, "ping", str(window), str(milliseconds)],
                                        env=session.env, stdout=subprocess.PIPE, text=True)

    def longest(self):
        """The longest the window took to answer, in milliseconds."""
        out, _ = self.process.communicate(timeout=30)
        return int(out)


# The ways of pasting, each from the clipboard or the X selection.
def ctrl_v(test, run):
    run.desktop.key("ctrl+v")


def shift_insert(test, run):
    run.desktop.key("shift+Insert")


def ctrl_shift_insert(test, run):
    run.desktop.key("ctrl+shift+Insert")


def middle_button(test, run):
    run.click_field(2)


def shown_popups(desktop):
    """How many override-redirect windows (a menu, a tooltip) are on screen."""
    children = desktop.run("xwininfo", "-root", "-children")
    count = 0
    for window in re.findall(r"^\s+(0x[0-9a-f]+) ", children, re.M):
        info = desktop.run("xwininfo", "-id", window, check=False)
        if "Override Redirect State: yes" in info and "Map State: IsViewable" in info:
            count += 1
    return count


def open_menu(run):
    """Right-clicks the income field and waits for its menu to be on screen."""
    before = shown_popups(run.desktop)
    run.click_field(3)
    wait_for(lambda: shown_popups(run.desktop) > before, 10, "the field's menu")


def menu_paste(test, run):
    # The menu opens at once, whatever the owner does; «Вставить» is chosen
    # by its underlined letter, с in Qt's Russian caption, once the menu is
    # there to take it, at its place on the Russian layout (the row's).
    open_menu(run)
    chosen = time.monotonic()
    run.desktop.key("Cyrillic_es")
    return chosen


def ctrl_v_twice(test, run):
    run.desktop.key("ctrl+v")
    time.sleep(1.3)
    run.desktop.key("ctrl+v")


WAYS = {"Ctrl+V": (ctrl_v, "clipboard"), "Shift+Insert": (shift_insert, "clipboard"),
        "Ctrl+Shift+Insert": (ctrl_shift_insert, "primary"),
        "the middle button": (middle_button, "primary"), "«Вставить»": (menu_paste, "clipboard")}


class Row:
    def __init__(self, name, owner, way, field, stderr="", typed="5", seconds=PASTE_BOUND,
                 layout="us"):
        self.name, self.owner, self.way, self.field = name, owner, way, field
        self.stderr, self.typed, self.seconds = stderr, typed, seconds
        # The keyboard layout the row types on. A key not on the layout is
        # one xdotool maps to a spare key for a moment; a program that reads
        # the keymap after xdotool has put it back sees no key at all.
        self.layout = layout


def paste_rows():
    rows = []
    for name, (way, selection) in WAYS.items():
        silent = NO_PRIMARY_ANSWER if selection == "primary" else NO_CLIPBOARD_ANSWER
        layout = "ru" if way is menu_paste else "us"
        rows.append(Row(f"{name}, owner never answers", ["silent"], way, "5", silent,
                        layout=layout))
        rows.append(Row(f"{name}, owner that answers", ("xclip", selection, "1000\n2000"), way,
                        "10005", layout=layout))
        if name in ("Ctrl+V", "the middle button"):
            rows.append(Row(f"{name}, owner stalls a long text", ["stall"], way, "5", silent))
    rows += [
        # The key typed right after Ctrl+V waits for the paste, then follows it.
        Row("Ctrl+V, owner answers after half a second", ["late"], ctrl_v, "10005"),
        Row("the middle button, owner answers after half a second", ["late"], middle_button,
            "10005"),
        Row("Ctrl+V twice, owner never answers: said once", ["silent"], ctrl_v_twice, "5",
            NO_CLIPBOARD_ANSWER, seconds=PASTE_BOUND + 1.3),
        Row("Ctrl+V, 100 MB after a first line", ["serve", str(HUGE), "1000"], ctrl_v, "10005"),
        Row("Ctrl+V, 100 MB on one line: the field's limit", ["serve", str(HUGE), "-"], ctrl_v,
            "7" * FIELD_LIMIT),
        Row("the middle button, 100 MB on one line", ["serve", str(HUGE), "-"], middle_button,
            "7" * FIELD_LIMIT),
    ]
    return rows


class Run(atspi_program.Program):
    def __init__(self, session):
        super().__init__(session)
        self.desktop = session.desktop
        self.x_window = window_of(self.desktop, self.process.pid, TITLE)
        self.desktop.activate(self.x_window)
        wait_for(lambda: self.desktop.active_window() == self.x_window, 5,
                 "the window to be active")

    def click_field(self, button):
        x, y, width, height = self.field(INCOME).queryComponent().getExtents(
            pyatspi.DESKTOP_COORDS)
        self.desktop.run("xdotool", "mousemove", str(x + width // 2),
                         str(y + height // 2), "click", str(button))

    def peak_memory_kib(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            return int(re.search(r"^VmHWM:\s+(\d+) kB", status.read(), re.M).group(1))

    def end(self, close):
        """Closes the window as `close` says; the exit code and the seconds
        the process took to end after it."""
        close(self)
        started = time.monotonic()
        code = self.wait_exit(10)
        return code, time.monotonic() - started


def close_by_window_manager(run):
    run.desktop.run("wmctrl", "-i", "-c", hex(run.x_window))


def close_by_exit_button(run):
    run.press("Выход")


class ClipboardTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        global pyatspi
        cls.session = AccessibilitySession().__enter__()
        pyatspi, _ = atspi_program.load()

    @classmethod
    def tearDownClass(cls):
        cls.session.__exit__(None, None, None)

    def start_owner(self, owner):
        if owner[0] == "xclip":
            _, selection, text = owner
            self.session.desktop.set_clipboard(text, selection)
            return None
        party = Party(self.session, *owner)
        self.addCleanup(party.stop)
        return party

    def start(self):
        run = Run(self.session)
        self.addCleanup(run.stop)
        return run

    def peak_memory_holding(self, text):
        """The peak memory of a window whose field was given `text` through
        AT-SPI, with no clipboard read: what the field itself costs."""
        held = getattr(ClipboardTest, "_held", {})
        if text not in held:
            run = self.start()
            run.type(INCOME, text)
            wait_for(lambda: run.text(INCOME) == text, 5, "the text")
            held[text] = run.peak_memory_kib()
            run.end(close_by_window_manager)
            ClipboardTest._held = held
        return held[text]

    def test_paste(self):
        for row in paste_rows():
            with self.subTest(row.name):
                self.paste_row(row)

    def paste_row(self, row):
        if row.layout != "us":
            self.session.desktop.keyboard_layout(row.layout)
        try:
            self.paste_on_layout(row)
        finally:
            if row.layout != "us":
                self.session.desktop.keyboard_layout("us")

    def paste_on_layout(self, row):
        self.start_owner(row.owner)
        run = self.start()
        pinger = Pinger(self.session, run.x_window, int(row.seconds * 1000))
        time.sleep(0.1)
        started = time.monotonic()
        # A way that asks for the paste only after a step of its own (the
        # menu, opened and then chosen from) says when the user asked.
        started = row.way(self, run) or started
        run.desktop.type(row.typed)
        # The paste, or the key after a paste given up, within the bound:
        # nothing from the owner that did not answer.
        try:
            wait_for(lambda: run.text(INCOME) == row.field, 10, "the field")
        except TimeoutError:
            self.fail(f"the field reads {run.text(INCOME)[:20]!r}, not {row.field[:20]!r}; "
                      f"the program said {run.stderr()!r}")
        waited = time.monotonic() - started
        if row.owner[0] == "serve" and not SANITIZED:
            # 100 MB pasted costs no more than the line the field keeps: 10%
            # over a window given that line without a paste, which for a
            # short line is an idle window. (AddressSanitizer keeps freed
            # memory aside, so its peaks measure nothing of the kind.)
            self.assertLess(run.peak_memory_kib(), 1.1 * self.peak_memory_holding(row.field),
                            "the paste read more than the field keeps")
        self.assertLess(waited, row.seconds, "the paste held the field")
        self.assertLess(pinger.longest(), PING_BOUND_MS, "the window stopped answering")
        code, seconds = run.end(close_by_window_manager)
        self.assertEqual(code, 0)
        self.assertLess(seconds, EXIT_BOUND)
        self.assertEqual(run.stderr(), row.stderr)

    def test_menu_opens_at_once(self):
        """The context menu asks no owner anything as it opens."""
        owner = self.start_owner(["silent"])
        run = self.start()
        pinger = Pinger(self.session, run.x_window, 1500)
        open_menu(run)
        longest = pinger.longest()
        asked = owner.said()
        run.desktop.key("Escape")
        code, _ = run.end(close_by_window_manager)
        # Asked nothing, as the owner itself says; and so the window never
        # waited on it, which would have held it for the program's bound on
        # an owner. The menu's own making is work, not a wait: the first
        # menu of the sanitizer build on a busy machine took over 300 ms.
        self.assertEqual(asked, "", "the menu asked the owner")
        self.assertLess(longest, OWNER_BOUND_MS, "the menu held the window")
        self.assertEqual(code, 0)
        self.assertEqual(run.stderr(), "")

    def test_clipboard_manager(self):
        for manager in ("manager", "silent-manager"):
            for close_name, close in (("«Выход»", close_by_exit_button),
                                      ("the window manager's close", close_by_window_manager)):
                with self.subTest(f"{manager}, {close_name}"):
                    self.manager_row(manager, close)

    def manager_row(self, manager, close):
        party = Party(self.session, manager)
        self.addCleanup(party.stop)
        run = self.start()
        d = self.session.desktop
        d.type("1000")
        d.key("ctrl+a", "ctrl+c")
        wait_for(lambda: d.clipboard() == "1000", 5, "the copy")
        code, seconds = run.end(close)
        self.assertEqual(code, 0)
        self.assertLess(seconds, EXIT_BOUND, "the clipboard manager held the end")
        if manager == "manager":
            # What was copied outlives the program.
            self.assertEqual(run.stderr(), "")
            wait_for(lambda: d.clipboard() == "1000", 5, "the manager's copy")
            self.assertEqual(party.said(), "saved 1000\nholding\n")
        else:
            self.assertEqual(run.stderr(), MANAGER_SILENT)


if __name__ == "__main__":
    # The program file, then selection_party's.
    if len(sys.argv) > 2:
        PARTY = os.path.abspath(sys.argv.pop(2))
    desktop.take_program_argument()
    unittest.main(verbosity=2)
