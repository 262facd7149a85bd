"""What a screen reader is told by the program, heard on the accessibility
bus as a screen reader hears it, with no screen reader running.

The program runs on a private X desktop with its own buses
(accessibility_session.py). This process fills the fields and presses the
button through AT-SPI, and listens for what Qt's bridge sends. After
«Расчёт»: on Qt 6.8 and later an announcement (object:announcement), before
that a notification that shows itself (object:state-changed:showing), whose
name is the text. A field reached by Tab or focused at start must say it
has the focus once, before its caret moves (Orca takes its focus from
whichever comes first, names the field only for the focus, and passes over
a report that a later one repeats), and must give its whole text as one
run of attributes (Orca reads a line up to the run's end).
Places (the window's, a field's, a character's, a button's) are in screen
pixels at any scale. Under Qt's GTK theme the program is still one
application on the bus.
"""

import time
import unittest

import atspi_program
import desktop
from accessibility_session import AccessibilitySession, wait_for, window_of
from desktop import AMOUNTS, APP_TITLE, DEFICIT, SURPLUS, TITLE

FOCUSED = "object:state-changed:focused"
CARET = "object:text-caret-moved"

pyatspi = None  # imported once the session's buses exist
GLib = None


class Program(atspi_program.Program):
    # Under Qt's GTK theme GTK's own bridge is in the process too.
    with_windows = True


# The listeners are registered once, before the program starts, and stay:
# a program learns of a listener only some time after it registers, and Qt's
# bridge stops sending some events once any listener leaves.


class Events:
    """Events of some types, in order, as (pid, type, role, name, detail1): a
    program just started is heard from its first event on."""

    def __init__(self, *types):
        self.seen = []
        pyatspi.Registry.registerEventListener(self._event, *types)

    def _event(self, event):
        try:
            self.seen.append((event.host_application.get_process_id(), event.type,
                              event.source.getRole(), event.source.name, event.detail1))
        except GLib.GError:
            pass

    def first(self, pid, kind, name):
        return next((i for i, (sender, type_, role, named, detail) in enumerate(self.seen)
                     if sender == pid and type_.startswith(kind) and role == pyatspi.ROLE_TEXT
                     and named == name and (kind != FOCUSED or detail == 1)), None)

    def count(self, pid, kind, name, detail):
        return sum(1 for sender, type_, role, named, detail1 in self.seen
                   if sender == pid and type_ == kind and named == name and detail1 == detail)

    def wait(self, pid, kind, name, seconds=5):
        deadline = time.monotonic() + seconds
        while self.first(pid, kind, name) is None and time.monotonic() < deadline:
            Heard.pump(0.02)
        return self.first(pid, kind, name)


class Heard:
    """What the program tells a screen reader without moving the focus: the
    texts of its announcements and of the notifications it shows."""

    def __init__(self):
        self.pid, self.texts = None, []
        pyatspi.Registry.registerEventListener(self._event, "object:announcement",
                                               "object:state-changed:showing")

    def _event(self, event):
        try:
            if event.host_application.get_process_id() != self.pid:
                return
            if event.type == "object:announcement":
                self.texts.append(event.any_data)
            elif event.source.getRole() == pyatspi.ROLE_NOTIFICATION and event.detail1:
                self.texts.append(event.source.name)
        except GLib.GError:
            pass

    @staticmethod
    def pump(seconds):
        """Lets the events that have come reach the listener."""
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while context.pending():
                context.iteration(False)
            time.sleep(0.01)

    def wait(self, count, seconds=5):
        deadline = time.monotonic() + seconds
        while len(self.texts) < count and time.monotonic() < deadline:
            self.pump(0.02)
        return self.texts


# (row name, amounts, what is heard after each press). The same amounts
# pressed twice must be heard twice: nothing visible changes the second time.
ROWS = [
    ("surplus", ("50000", "10000", "5000", "3000", "2000"), ["Остаток 30000. " + SURPLUS]),
    ("zero", ("1000", "200", "300", "100", "400"), ["Остаток 0. " + DEFICIT]),
    ("deficit", ("-2147483648", "2147483647", "0", "0", "0"), ["Остаток -4294967295. " + DEFICIT]),
    ("same result twice", ("1000", "100", "100", "100", "100"),
     ["Остаток 600. " + SURPLUS] * 2),
]


def setUpModule():
    """One desktop and one run of the program for every test here: libatspi
    keeps to the accessibility bus it first found."""
    global pyatspi, GLib
    session = AccessibilitySession().__enter__()
    unittest.addModuleCleanup(session.__exit__, None, None, None)
    pyatspi, GLib = atspi_program.load()
    Shared.heard, Shared.events = Heard(), Events(FOCUSED, CARET)
    program = Program(session)
    unittest.addModuleCleanup(program.stop)
    Shared.session, Shared.program = session, program
    Shared.heard.pid = program.process.pid


class Shared(unittest.TestCase):
    session = program = heard = events = None


class AnnouncementTest(Shared):
    def setUp(self):
        self.heard.texts.clear()
        self.calculate = self.program.button("Расчёт")
        self.calculate.queryComponent().grabFocus()
        wait_for(self.calculate_focused, 5, "the focus on «Расчёт»")

    def calculate_focused(self):
        return self.calculate.getState().contains(pyatspi.STATE_FOCUSED)

    def test_the_result_is_heard_after_each_press(self):
        for name, amounts, expected in ROWS:
            with self.subTest(name):
                self.heard.texts.clear()
                self.program.fill(amounts)
                for _ in expected:
                    self.program.press(self.calculate)
                    self.heard.wait(len(self.heard.texts) + 1)
                self.heard.pump(0.1)  # nothing more comes
                self.assertEqual(self.heard.texts, expected)
                self.assertTrue(self.calculate_focused(), "the focus left «Расчёт»")

    def test_a_bad_amount_is_told_by_the_box_alone(self):
        self.program.fill(("abc", "1", "1", "1", "1"))
        self.program.press(self.calculate)
        box = wait_for(self.program.box, 10, "the failure box")
        # Anything the press announced was sent before the box was made.
        self.heard.pump(0.2)
        self.assertEqual(self.heard.texts, [])
        self.program.press(self.program.button("OK", box))
        wait_for(lambda: not self.program.box(), 10, "the box to close")



class FieldTest(Shared):
    """Each field named when it takes the focus, its whole text read."""

    def listen(self):
        self.events.seen.clear()
        return self.events

    def assertFocusBeforeCaret(self, events, pid, name):
        focused = events.wait(pid, FOCUSED, name)
        caret = events.wait(pid, CARET, name, 0.3)
        self.assertIsNotNone(focused, f"{name} never said it has the focus")
        if caret is not None:
            self.assertLess(focused, caret, f"{name}'s caret moved before its focus came")
        # Told once: Orca passes over a report that a later one repeats.
        self.assertEqual(events.count(pid, FOCUSED, name, 1), 1, f"{name}'s focus told twice")

    def test_each_field_says_it_has_the_focus_at_start_and_on_the_first_tab(self):
        # A run of its own, heard from its start: what a field says the
        # first time it takes the focus differs from later times.
        events = self.listen()
        program = Program(self.session)
        self.addCleanup(program.stop)
        desktop, pid = self.session.desktop, program.process.pid
        window = window_of(desktop, pid, TITLE)
        desktop.activate(window)
        with self.subTest("at start", field=AMOUNTS[0]):
            self.assertFocusBeforeCaret(events, pid, AMOUNTS[0])
        for name in AMOUNTS[1:] + ("Остаток", "Вывод"):
            with self.subTest("on the first Tab", field=name):
                events.seen.clear()
                desktop.key("Tab")
                self.assertFocusBeforeCaret(events, pid, name)
        desktop.run("wmctrl", "-i", "-c", hex(window))
        self.assertEqual(program.process.wait(10), 0)

    def test_the_whole_text_is_one_run_of_attributes(self):
        field = self.program.control(pyatspi.ROLE_TEXT, "Остаток")
        for text in ("30000", "-4294967295", DEFICIT, ""):
            with self.subTest(text):
                field.queryEditableText().setTextContents(text)
                reader = field.queryText()
                self.assertEqual(reader.getText(0, -1), text)
                for offset in {0, len(text) // 2, max(len(text) - 1, 0)}:
                    _, start, end = reader.getAttributeRun(offset, False)
                    self.assertEqual((start, end), (0, len(text)), f"offset {offset}")


class ScreenPixelsTest(Shared):
    """Places on the bus in the screen's pixels at any scale, so that a
    magnifier following the focus shows what has it."""

    # (row, environment, X resources, the scale the window is drawn at)
    ROWS = [
        ("QT_SCALE_FACTOR=2", {"QT_SCALE_FACTOR": "2"}, None, 2),
        ("Xft.dpi 192", {}, "Xft.dpi:\t192\n", 2),
        ("Xft.dpi 144", {}, "Xft.dpi:\t144\n", 1.5),
    ]

    def test_places_are_in_screen_pixels(self):
        desktop = self.session.desktop
        for name, env, resources, scale in self.ROWS:
            with self.subTest(name):
                if resources:
                    desktop.run("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                                "RESOURCE_MANAGER", resources)
                program = Program(self.session, **env)
                try:
                    window = window_of(desktop, program.process.pid, TITLE)
                    width, height = desktop.size(window)
                    self.assertEqual((width, height), (round(568 * scale), round(729 * scale)))
                    left, top = desktop.origin(window)
                    # Qt's own places are whole device-independent pixels: a
                    # window at an odd screen pixel is one pixel off.
                    near = max(1, round(scale) - 1)
                    extents = program.window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    for got, wanted in zip((extents.x, extents.y, extents.width, extents.height),
                                           (left, top, width, height)):
                        self.assertAlmostEqual(got, wanted, delta=near)
                    # The income field, at its place in the layout (104, 157; 121x21).
                    field = program.control(pyatspi.ROLE_TEXT, AMOUNTS[0])
                    box = field.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    for got, wanted in zip((box.x - extents.x, box.y - extents.y, box.width),
                                           (104 * scale, 157 * scale, 121 * scale)):
                        self.assertAlmostEqual(got, wanted, delta=near)
                    # A character of its text lies within it.
                    field.queryEditableText().setTextContents("30000")
                    char = field.queryText().getCharacterExtents(0, pyatspi.DESKTOP_COORDS)
                    self.assertTrue(box.x <= char[0] < box.x + box.width and
                                    box.y <= char[1] < box.y + box.height, (char, box))
                    button = program.button("Расчёт").queryComponent().getExtents(
                        pyatspi.DESKTOP_COORDS)
                    self.assertAlmostEqual(button.width, 105 * scale, delta=near)
                finally:
                    program.stop()
                    if resources:
                        desktop.run("xprop", "-root", "-remove", "RESOURCE_MANAGER")


class PlatformThemeTest(Shared):
    def test_a_gtk_theme_leaves_one_application_on_the_bus(self):
        # GTK, loaded by Qt's GTK theme as on a GNOME desktop, brings an
        # accessibility bridge of its own.
        program = Program(self.session, XDG_CURRENT_DESKTOP="GNOME", QT_QPA_PLATFORMTHEME="gtk3")
        self.addCleanup(program.stop)
        Heard.pump(0.3)  # anything else the run registers, registered by now
        with open(f"/proc/{program.process.pid}/maps", encoding="utf-8") as maps:
            self.assertIn("libgtk-3", maps.read(), "Qt's GTK theme is not loaded")

        def applications():
            return [app.name for app in pyatspi.Registry.getDesktop(0)
                    if app is not None and app.get_process_id() == program.process.pid]
        self.assertEqual(applications(), [APP_TITLE])


if __name__ == "__main__":
    desktop.take_program_argument()
    unittest.main(verbosity=2)
