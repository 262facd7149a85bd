"""The real program, driven as a user drives it, under a window manager."""

import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import desktop
from desktop import APP_TITLE, DEFICIT, SURPLUS, TITLE, Desktop

# Where the buttons are in the window, at the layout's own coordinates.
EXIT = (368 + 50, 576 + 15)
RESET = (392 + 37, 296 + 12)
FOOD = (104 + 60, 197 + 10)


def read_line(stream, seconds):
    """One line from a child's output, or "" should none come in time."""
    ready, _, _ = select.select([stream], [], [], seconds)
    return stream.readline() if ready else ""


def locale_path(locale, folder):
    """The locale's LOCPATH: none for a locale the system has, else a folder
    in which the locale is made from glibc's sources (the locales package)."""
    have = subprocess.run(["locale", "-a"], capture_output=True, text=True, check=True).stdout
    wanted = locale.replace("UTF-8", "utf8")
    if locale in ("C", "POSIX") or wanted in have.split() or locale in have.split():
        return {}
    made = os.path.join(folder, "locales")
    os.makedirs(made, exist_ok=True)
    language, charset = locale.split(".")
    subprocess.run(["localedef", "-i", language, "-f", charset, os.path.join(made, locale)],
                   check=True, capture_output=True)
    return {"LOCPATH": made}


class Program(desktop.Program):
    """One run of the program on the desktop."""

    def __init__(self, desktop, program=None, **env):
        super().__init__(dict(desktop.env, **env), program)
        self.desktop = desktop
        self.window = desktop.wait_window(TITLE)

    def focus(self):
        self.desktop.activate(self.window)
        self.desktop.wait_for(lambda: self.desktop.active_window() == self.window, 5,
                              "the main window to be active")

    def calculate_by_keyboard(self, *amounts):
        """Types the five amounts from the income field on, then presses Enter
        on Calculate, which keeps the focus."""
        for amount in amounts:
            self.desktop.type(amount)
            self.desktop.key("Tab")
        self.desktop.key("Tab", "Tab", "Return")  # past the two result fields

    def copy_focused(self):
        """The text of the focused field, read through the clipboard."""
        self.desktop.clear_clipboard()
        self.desktop.key("ctrl+a", "ctrl+c")
        return self.desktop.copied()


class ProgramTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)

    def start(self, program=None, **env):
        program = Program(self.desktop, program, **env)
        self.addCleanup(program.stop)
        return program

    def assertEnds(self, program, code=0):
        self.assertEqual(program.wait_exit(), code)
        self.assertFalse(self.desktop.find_windows(TITLE))

    def box(self):
        return self.desktop.wait_window(APP_TITLE, 10)

    def test_window_as_it_opens(self):
        program = self.start()
        d = self.desktop
        self.assertEqual(d.title(program.window), TITLE)
        self.assertEqual(d.size(program.window), (568, 729))
        self.assertIn(f'"{APP_TITLE}"', d.prop(program.window, "WM_CLASS"))
        self.assertIn("Icon (32 x 32)", d.prop(program.window, "_NET_WM_ICON"))
        # Minimised, the window goes by the application title.
        self.assertEqual(d.text(program.window, "WM_ICON_NAME"), APP_TITLE)
        self.assertEqual(d.text(program.window, "_NET_WM_ICON_NAME"), APP_TITLE)
        program.focus()
        d.screenshot(os.path.join(os.environ.get("BUDGET_ARTIFACTS", "/tmp"), "budget-window.png"))
        # The caret is in the income field: typing goes there.
        d.type("1000")
        self.assertEqual(program.copy_focused(), "1000")

    def test_calculate_by_keyboard(self):
        program = self.start()
        program.focus()
        d = self.desktop
        program.calculate_by_keyboard("1000", "200", "300", "100", "400")
        d.key("shift+Tab")
        self.assertEqual(program.copy_focused(), DEFICIT)
        d.key("shift+Tab")
        self.assertEqual(program.copy_focused(), "0")
        # Reset with the mouse empties every field.
        d.click(program.window, *RESET)
        d.key("Tab", "Tab", "Tab", "Tab")  # Reset -> Edit1 ... Edit4
        self.assertEqual(program.copy_focused(), "")

    def test_failure_box_and_focus_after_it(self):
        program = self.start()
        program.focus()
        d = self.desktop
        program.calculate_by_keyboard("1000", "100", "100", "100", "100")
        d.key("Tab", "Tab", "Tab", "Tab", "Tab")  # Button1 -> Button2, Button3, Edit1, Edit2, Edit3
        d.type("<b>1</b>")
        d.key("Tab", "Tab", "Tab", "Tab", "Tab")  # Edit3 -> Edit4 ... Edit7, Button1
        d.key("space")
        box = self.box()
        self.assertEqual(d.title(box), APP_TITLE)
        d.wait_for(lambda: d.active_window() == box, 5, "the box to take the focus")
        d.clear_clipboard()
        d.key("ctrl+c")  # a message box copies its text
        self.assertIn("'<b>1</b>' is not a valid integer value.", d.copied())
        # The window takes no close request while the box is open.
        d.run("wmctrl", "-i", "-c", hex(program.window))
        time.sleep(0.3)
        self.assertIsNone(program.process.poll())
        self.assertTrue(d.find_windows(APP_TITLE))
        d.key("Return")
        d.wait_for(lambda: not d.find_windows(APP_TITLE), 5, "the box to close")
        d.wait_for(lambda: d.active_window() == program.window, 5, "the window to come back")
        # Focus is back on Calculate and the old results are still there.
        d.key("shift+Tab")
        self.assertEqual(program.copy_focused(), SURPLUS)
        d.key("shift+Tab")
        self.assertEqual(program.copy_focused(), "600")

    def test_russian_layout_alone(self):
        """With the layout ru and no Latin group, Ctrl+V, Ctrl+A, Ctrl+C and
        Ctrl+Z are the keys at those letters' places (Ctrl+М, Ctrl+Ф, Ctrl+С,
        Ctrl+Я); a paste, by key or by the middle button or of the X
        selection by Ctrl+Shift+Insert, keeps the first line of what was
        copied."""
        d = self.desktop
        d.keyboard_layout("ru")
        self.addCleanup(d.keyboard_layout, "us")
        program = self.start()
        program.focus()

        def copy_focused():
            d.clear_clipboard()
            d.key("ctrl+Cyrillic_ef", "ctrl+Cyrillic_es")
            return d.copied()

        d.set_clipboard("1000\r\n")
        d.key("ctrl+Cyrillic_em")
        d.set_clipboard("100\n200", selection="primary")
        d.middle_click(program.window, *FOOD)
        d.key("Tab")
        d.set_clipboard("100\r\n", selection="primary")
        d.key("ctrl+shift+Insert")  # the X selection too, on X11
        d.key("Tab")
        program.calculate_by_keyboard("100", "100")
        d.key("shift+Tab")
        self.assertEqual(copy_focused(), SURPLUS)
        d.key("shift+Tab")
        self.assertEqual(copy_focused(), "600")
        d.key(*["shift+Tab"] * 3)  # Edit6 -> Edit5, Edit4, Edit3
        self.assertEqual(copy_focused(), "100")
        d.key("shift+Tab")
        self.assertEqual(copy_focused(), "100")
        d.key("shift+Tab")
        self.assertEqual(copy_focused(), "1000")
        # The paste is one step to undo and to redo.
        d.key("ctrl+Cyrillic_ya")
        self.assertEqual(copy_focused(), "")
        d.key("ctrl+shift+Cyrillic_YA")
        self.assertEqual(copy_focused(), "1000")

    def test_program_file_with_leading_dot_has_empty_title(self):
        folder = tempfile.mkdtemp(prefix="budget-e2e-")
        self.addCleanup(shutil.rmtree, folder, True)
        hidden = os.path.join(folder, ".hidden")
        shutil.copy(desktop.PROGRAM, hidden)
        program = self.start(hidden)
        program.focus()
        d = self.desktop
        self.assertEqual(d.title(program.window), TITLE)
        self.assertEqual(d.text(program.window, "WM_ICON_NAME"), "")
        program.calculate_by_keyboard("x", "0", "0", "0", "0")
        box = d.wait_for(lambda: (lambda w: w if w not in (None, program.window) else None)(
            d.active_window()), 10, "the failure box")
        self.assertEqual(d.title(box), "")
        self.assertEqual(d.text(box, "WM_NAME"), "")
        d.key("Return")
        d.wait_for(lambda: d.active_window() == program.window, 5, "the window to come back")
        program.process.terminate()
        self.assertEnds(program, 0)

    def test_drop_as_the_program_it_comes_from_is_told(self):
        # A Qt program drags a text onto the food field, as a Qt or KDE
        # editor moves or copies its selection out; what it is told is what
        # it acts on (told "move", it deletes its text).
        source_program = os.environ.get("BUDGET_DRAG_SOURCE")
        if not source_program:
            self.skipTest("BUDGET_DRAG_SOURCE names no drag source program")
        d = self.desktop
        program = self.start()
        food_end = (FOOD[0] + 50, FOOD[1])  # past the end of the field's text
        rows = [("\n99", "move", "ignore", "55"), ("\n99", "copy", "ignore", "55"),
                ("\r\n99", "move", "ignore", "55"), ("12\n99", "move", "move", "5512"),
                ("12\n99", "copy", "copy", "5512"), ("12", "move", "move", "5512")]
        for dragged, offered, told, kept in rows:
            with self.subTest(dragged=dragged, offered=offered):
                program.focus()
                d.click(program.window, *FOOD)
                d.key("ctrl+a")
                d.type("55")
                source = subprocess.Popen([source_program, dragged, offered], env=d.env,
                                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                          text=True)
                try:
                    window = int(d.wait_for(lambda: d.run(
                        "xdotool", "search", "--onlyvisible", "--pid", str(source.pid),
                        check=False).split(), 10, "the drag source")[0])
                    d.wait_for(lambda: d.origin(window) != d.origin(program.window), 5,
                               "the drag source placed")
                    self.drag(window, (100, 50), program.window, food_end)
                    said = read_line(source.stdout, 10)
                    # The drop is delivered after the source was told.
                    time.sleep(0.5)
                finally:
                    source.kill()
                    source.wait()
                    source.stdout.close()
                self.assertEqual(said.strip(), told)
                program.focus()
                # Not where the row starts: xdotool's --sync waits for a move.
                d.click(program.window, FOOD[0] - 30, FOOD[1])
                self.assertEqual(program.copy_focused(), kept)
        program.process.terminate()
        self.assertEnds(program, 0)

    def drag(self, source, start, target, end):
        """Presses the left button in `source` at `start` and moves the
        pointer in steps to `end` in `target`, where it lets go, as a hand
        does: each step gives the drop's target its say."""
        d = self.desktop
        (sx, sy), (tx, ty) = d.origin(source), d.origin(target)
        x0, y0, x1, y1 = sx + start[0], sy + start[1], tx + end[0], ty + end[1]
        d.run("xdotool", "mousemove", str(x0), str(y0))
        time.sleep(0.1)
        d.run("xdotool", "mousedown", "1")
        steps = 12
        for i in range(1, steps + 1):
            d.run("xdotool", "mousemove", str(x0 + (x1 - x0) * i // steps),
                  str(y0 + (y1 - y0) * i // steps))
            time.sleep(0.05)
        time.sleep(0.2)
        d.run("xdotool", "mousemove", str(x1 + 1), str(y1), "mouseup", "1")

    def test_classic_titles_in_every_locale(self):
        # The classic title and icon name, read as their type says, are the
        # window's and the box's, whatever the locale's character set; a
        # program file named in Cyrillic makes the box's caption Cyrillic too.
        folder = tempfile.mkdtemp(prefix="budget-e2e-")
        self.addCleanup(shutil.rmtree, folder, True)
        named = os.path.join(folder, "бюджет")
        shutil.copy(desktop.PROGRAM, named)
        d = self.desktop
        for locale in ("C", "POSIX", "ru_RU.CP1251", "C.UTF-8"):
            with self.subTest(LANG=locale):
                env = {k: v for k, v in d.env.items() if not k.startswith("LC_") and k != "LANG"}
                env.update(LANG=locale, **locale_path(locale, folder))
                program = desktop.Program(env, named)
                try:
                    window = d.wait_for(lambda: d.run(
                        "xdotool", "search", "--onlyvisible", "--pid", str(program.process.pid),
                        check=False).split(), 10, "the window")[0]
                    window = int(window)
                    self.assertEqual(d.title(window), TITLE)
                    self.assertEqual(d.classic_text(window, "WM_NAME"), TITLE)
                    self.assertEqual(d.classic_text(window, "WM_ICON_NAME"), "бюджет")
                    # What finds windows by the classic title finds this one.
                    self.assertEqual(d.find_windows(TITLE), [window])
                    d.activate(window)
                    d.wait_for(lambda: d.active_window() == window, 5, "the window to be active")
                    d.key("Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Return")
                    box = d.wait_for(lambda: (lambda w: w if w not in (None, window) else None)(
                        d.active_window()), 10, "the failure box")
                    self.assertEqual(d.classic_text(box, "WM_NAME"), "бюджет")
                    d.key("Return")
                    program.process.terminate()
                    self.assertEqual(program.wait_exit(), 0)
                finally:
                    program.stop()

    def test_sigterm_with_box_open_ends_cleanly(self):
        program = self.start()
        program.focus()
        self.desktop.key("Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Return")
        self.box()
        program.process.send_signal(signal.SIGTERM)
        self.assertEnds(program, 0)

    def test_every_way_of_closing_exits_with_zero(self):
        ways = {
            "Exit button": lambda p: self.desktop.click(p.window, *EXIT),
            "Enter on Exit": lambda p: self.desktop.key(*["Tab"] * 8, "Return"),
            "window manager close": lambda p: self.desktop.run("wmctrl", "-i", "-c", hex(p.window)),
            "Alt+F4": lambda p: self.desktop.key("alt+F4"),
            "SIGTERM": lambda p: p.process.send_signal(signal.SIGTERM),
            "SIGHUP": lambda p: p.process.send_signal(signal.SIGHUP),
        }
        for way, close in ways.items():
            with self.subTest(way):
                program = self.start()
                program.focus()
                close(program)
                self.assertEnds(program, 0)

    def test_minimise_and_restore(self):
        program = self.start()
        program.focus()
        d = self.desktop
        d.type("42")
        d.run("xdotool", "windowminimize", "--sync", str(program.window))
        d.wait_for(lambda: "Iconic" in d.prop(program.window, "WM_STATE"), 5, "minimised")
        d.activate(program.window)
        d.wait_for(lambda: "Normal" in d.prop(program.window, "WM_STATE"), 5, "restored")
        program.focus()
        self.assertEqual(d.size(program.window), (568, 729))
        # The field and the caret are as they were left.
        self.assertEqual(program.copy_focused(), "42")
        program.process.terminate()
        self.assertEnds(program, 0)

    def test_show_values(self):
        d = self.desktop
        program = self.start(STARTUP_SHOW_WINDOW="3")
        d.wait_for(lambda: "MAXIMIZED_HORZ" in d.prop(program.window, "_NET_WM_STATE"), 5,
                   "maximised")
        program.stop()
        d.wait_for(lambda: not d.find_windows(TITLE), 5, "the window to go")

        process = subprocess.Popen([desktop.PROGRAM], env=dict(d.env, STARTUP_SHOW_WINDOW="7"),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(process.kill)
        window = d.wait_for(lambda: [int(w) for w in d.run(
            "xdotool", "search", "--name", f"^{TITLE}$", check=False).split()
            if "Iconic" in d.prop(int(w), "WM_STATE")] or None, 10, "an iconic window")[0]
        self.assertIn("HIDDEN", d.prop(window, "_NET_WM_STATE"))
        d.activate(window)
        d.wait_for(lambda: "Normal" in d.prop(window, "WM_STATE"), 5, "restored")
        self.assertEqual(d.size(window), (568, 729))
        self.assertNotIn("MAXIMIZED", d.prop(window, "_NET_WM_STATE"))
        process.terminate()
        self.assertEqual(process.wait(10), 0)

        # Only the digit alone counts: no space around it, no leading zero,
        # sign or other base.
        for value in ("1", "2", "6", "10", "junk", " 3", "3 ", "03", "+3", "0x7", " 7", "07"):
            with self.subTest(show=value):
                program = self.start(STARTUP_SHOW_WINDOW=value)
                shown = d.prop(program.window, "WM_STATE")
                state = d.prop(program.window, "_NET_WM_STATE")
                # Ended first, so that a window left open cannot stand in
                # for the next row's.
                program.process.terminate()
                self.assertEnds(program, 0)
                self.assertIn("Normal", shown)
                self.assertNotIn("MAXIMIZED", state)
                self.assertNotIn("HIDDEN", state)


if __name__ == "__main__":
    desktop.take_program_argument()
    unittest.main(verbosity=2)
