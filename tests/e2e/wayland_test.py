"""The real program as a native Wayland client under Weston, driven and read
through the accessibility bus, as assistive technology reaches it."""

import os
import signal
import sys
import unittest

import atspi_program
import desktop
from desktop import AMOUNTS, APP_TITLE, DEFICIT, SURPLUS, TITLE
from wayland_session import WaylandSession, wait_for

# A Wayland desktop finds a window's menu entry, and with it the icon, by the
# window's app id: the entry's file name without ".desktop". The build
# names both (BUDGET_APP_ID).
ENTRY = os.environ.get("BUDGET_DESKTOP_ENTRY", "")
RESULTS = ("Остаток", "Вывод")
SIZE = (568, 729)

pyatspi = None  # imported once the session bus of the test exists


class Program(atspi_program.Program):
    """One run of the program as a client of the session's compositor."""

    def __init__(self, session, platform="wayland", **env):
        self.since = session.mark()
        if platform is not None:
            env["QT_QPA_PLATFORM"] = platform
        # Qt's bridge waits for a screen reader otherwise.
        super().__init__(session, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **env)
        wait_for(lambda: self.compositor_window(TITLE), 10, "the compositor to show the window")

    def calculate(self, *amounts):
        self.fill(amounts)
        self.press("Расчёт")

    def size(self, accessible=None):
        extents = (accessible or self.window).queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        return extents.width, extents.height

    # The compositor's side.
    def compositor_window(self, title):
        for window in self.session.windows():
            if window["pid"] == self.process.pid and window["title"] == title:
                return window
        return None

    def requests(self):
        return self.session.requests(self.since)

    def toplevel(self, title):
        """The xdg_toplevel the program titled so, the newest if there were more."""
        named = [obj for obj, request, args in self.requests()
                 if request == "set_title" and args == f'"{title}"']
        return named[-1] if named else None

    def asked(self, toplevel, request):
        return [args for obj, name, args in self.requests() if obj == toplevel and name == request]


class WaylandProgramTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        global pyatspi
        cls.session = WaylandSession(1280, 1024).__enter__()
        cls.addClassCleanup(cls.session.__exit__, None, None, None)
        pyatspi, _ = atspi_program.load()

    def start(self, platform="wayland", **env):
        program = Program(self.session, platform, **env)
        self.addCleanup(program.stop)
        return program

    def assertEnds(self, program):
        self.assertEqual(program.wait_exit(), 0, program.stderr())
        self.assertEqual(program.stderr(), "", "the program wrote to standard error")
        self.assertIsNone(program.compositor_window(TITLE))

    def test_window_as_the_compositor_and_the_bus_see_it(self):
        program = self.start()
        window = program.compositor_window(TITLE)
        # The app id names the menu entry, whose icon the desktop shows for it.
        self.assertEqual(window["app_id"], APP_ID)
        with open(ENTRY, encoding="utf-8") as entry:
            self.assertIn(f"Icon={APP_ID}\n", entry.read())
        self.assertEqual(program.asked(program.toplevel(TITLE), "set_app_id"), [f'"{APP_ID}"'])
        self.assertEqual(program.app.name, APP_TITLE)
        self.assertEqual(program.size(), SIZE)
        # The frame is drawn by the program itself, around the layout's size.
        left, top, right, bottom = window["box"]
        self.assertGreater(right - left, SIZE[0])
        self.assertGreater(bottom - top, SIZE[1])
        self.assertEqual([program.field(name).name for name in AMOUNTS + RESULTS],
                         list(AMOUNTS + RESULTS))

    def test_a_wayland_session_gets_the_native_client_unasked(self):
        # As a desktop's Wayland session starts programs: an X display
        # (XWayland's) next to the compositor's, and no platform named. Qt
        # prefers its Wayland platform then, which the package recommends. The
        # X display here leads nowhere: a program that took X11 would not start.
        program = self.start(None, XDG_SESSION_TYPE="wayland", DISPLAY=":budget-none")
        self.assertEqual(program.compositor_window(TITLE)["app_id"], APP_ID)
        program.press("Выход")
        self.assertEnds(program)

    def test_calculate_and_reset(self):
        program = self.start()
        cases = [
            (("1000", "200", "300", "100", "400"), "0", DEFICIT),
            (("1000", "100", "100", "100", "100"), "600", SURPLUS),
            (("  $64", "-1", "+0", "0x0", "2"), "99", SURPLUS),
            (("-2147483648", "2147483647", "0", "0", "0"), "-4294967295", DEFICIT),
        ]
        for amounts, remainder, verdict in cases:
            with self.subTest(amounts=amounts):
                program.calculate(*amounts)
                wait_for(lambda: program.text("Вывод"), 10, "the verdict")
                self.assertEqual((program.text("Остаток"), program.text("Вывод")),
                                 (remainder, verdict))
                # A button's action is a click the program takes a moment later.
                program.press("Сброс")
                wait_for(lambda: not any(program.text(n) for n in AMOUNTS + RESULTS), 10,
                         "every field to be empty")

    def test_failure_box_over_the_window(self):
        program = self.start()
        program.calculate("1000", "100", "100", "100", "100")
        wait_for(lambda: program.text("Остаток") == "600", 10, "the remainder")
        program.type("Учёба", "<b>1</b>")
        program.press("Расчёт")
        box = wait_for(program.box, 10, "the failure box")
        self.assertTrue(pyatspi.findDescendant(
            box, lambda a: a.getRole() == pyatspi.ROLE_LABEL
            and a.name == "'<b>1</b>' is not a valid integer value."))
        # The box is the window's child for the compositor, which keeps it
        # above the window; the program asks nothing of the window meanwhile.
        box_toplevel = wait_for(lambda: program.toplevel(APP_TITLE), 10, "the box's toplevel")
        self.assertEqual(program.asked(box_toplevel, "set_parent"), [program.toplevel(TITLE)])
        # The box has its toplevel a moment before the compositor shows it:
        # both windows in the scene first, then which of them is on top.
        def shown_titles():
            titles = [w["title"] for w in self.session.windows()
                      if w["pid"] == program.process.pid]
            return titles[:2] if len(titles) >= 2 else None
        shown = wait_for(shown_titles, 10, "both windows in the compositor's scene")
        self.assertEqual(shown, [APP_TITLE, TITLE])
        self.assertEqual(program.compositor_window(APP_TITLE)["app_id"], APP_ID)
        # The window holds what it showed, and the program runs on after OK.
        self.assertEqual((program.text("Учёба"), program.text("Остаток"), program.text("Вывод")),
                         ("<b>1</b>", "600", SURPLUS))
        program.press("OK", within=box)
        wait_for(lambda: program.box() is None, 10, "the box to close")
        wait_for(lambda: program.compositor_window(APP_TITLE) is None, 10, "the box to go")
        self.assertIsNone(program.process.poll())
        self.assertEqual(program.text("Остаток"), "600")
        program.type("Учёба", "100")
        program.type("Развлечения", "200")
        program.press("Расчёт")
        wait_for(lambda: program.text("Остаток") == "500", 10, "the next calculation")

    def test_every_way_of_closing_exits_with_zero(self):
        # The compositor's own close (a frame's close button, a key) needs a
        # seat, which the headless back-end does not have.
        def box_then_sigterm(program):
            program.type("Доход", "abc")
            program.press("Расчёт")
            wait_for(program.box, 10, "the failure box")
            program.process.send_signal(signal.SIGTERM)

        ways = {
            "Exit": lambda p: p.press("Выход"),
            "SIGTERM": lambda p: p.process.send_signal(signal.SIGTERM),
            "SIGHUP": lambda p: p.process.send_signal(signal.SIGHUP),
            "SIGTERM with the failure box open": box_then_sigterm,
        }
        for way, close in ways.items():
            with self.subTest(way):
                program = self.start()
                close(program)
                self.assertEnds(program)

    def test_show_values(self):
        # 3: the program asks for the maximised state, and the compositor
        # gives the window the whole width and height below its panel.
        program = self.start(STARTUP_SHOW_WINDOW="3")
        main = program.toplevel(TITLE)
        self.assertTrue(program.asked(main, "set_maximized"))
        left, top, right, bottom = program.compositor_window(TITLE)["box"]
        self.assertEqual((left, right, bottom), (0, self.session.width, self.session.height))
        width, height = program.size()
        self.assertGreater(width, SIZE[0])
        self.assertGreater(height, SIZE[1])
        program.process.terminate()
        self.assertEnds(program)

        # 7: the program asks for the minimised state before the window is
        # first shown. A Wayland client cannot minimise itself: Weston maps the
        # window anyway, in its normal size, and it works as usual.
        program = self.start(STARTUP_SHOW_WINDOW="7")
        self.assertTrue(program.asked(program.toplevel(TITLE), "set_minimized"))
        self.assertEqual(program.size(), SIZE)
        program.calculate("5", "1", "1", "1", "1")
        wait_for(lambda: program.text("Остаток") == "1", 10, "the remainder")
        program.process.terminate()
        self.assertEnds(program)

        for value in ("1", "2", "6", "10", "junk"):
            with self.subTest(show=value):
                program = self.start(STARTUP_SHOW_WINDOW=value)
                main = program.toplevel(TITLE)
                self.assertEqual(program.asked(main, "set_maximized"), [])
                self.assertEqual(program.asked(main, "set_minimized"), [])
                self.assertEqual(program.size(), SIZE)
                program.process.terminate()
                self.assertEnds(program)


if __name__ == "__main__":
    desktop.take_program_argument()
    APP_ID = os.environ.get("BUDGET_APP_ID", "")
    if not APP_ID or os.path.basename(ENTRY) != f"{APP_ID}.desktop":
        sys.exit(f"expected the entry of the app id {APP_ID!r} in BUDGET_DESKTOP_ENTRY, got {ENTRY!r}")
    unittest.main(verbosity=2)
