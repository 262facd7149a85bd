"""One run of the program in a session with an accessibility bus, reached
through AT-SPI as assistive technology reaches it: its windows, fields and
buttons found by role and name, texts set and read, buttons' actions invoked.

pyatspi is imported only by load(), once the session's buses exist: libatspi
keeps to the accessibility bus it finds when it is first imported.
"""

import tempfile
import warnings

import desktop
from desktop import AMOUNTS, APP_TITLE, TITLE
from processes import end_with_parent, wait_for

pyatspi = None
GLib = None


def load():
    """Imports pyatspi and GLib for this module and returns them."""
    global pyatspi, GLib
    # pyatspi still calls GObject introspection's older names.
    warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")
    warnings.filterwarnings("ignore", category=ImportWarning)
    import pyatspi as module
    from gi.repository import GLib as glib
    pyatspi, GLib = module, glib
    return pyatspi, GLib


class Program(desktop.Program):
    """One run of the program in the session's environment, with `env` added;
    what it writes to standard error is kept."""

    # Whether the program's application on the bus is the one with windows,
    # should another bridge in the process register an empty one beside it.
    with_windows = False

    def __init__(self, session, **env):
        self.session = session
        self.errors = tempfile.TemporaryFile()
        super().__init__(dict(session.env, **env), stderr=self.errors,
                         preexec_fn=end_with_parent)
        self.app = wait_for(self._application, 20, "the program on the accessibility bus")
        self.window = wait_for(lambda: self.top(pyatspi.ROLE_FRAME, TITLE), 10, "the window")

    def _application(self):
        if self.process.poll() is not None:
            raise RuntimeError(f"the program ended with {self.process.returncode} before its "
                               f"window showed:\n{self.stderr()}")
        for app in pyatspi.Registry.getDesktop(0):
            if (app is not None and app.get_process_id() == self.process.pid
                    and (app.childCount or not self.with_windows)):
                return app
        return None

    def top(self, role, name):
        for window in self.app:
            try:
                if window is not None and window.getRole() == role and window.name == name:
                    return window
            except GLib.GError:
                # A window that closed while it was read (the box after OK)
                # is not there.
                continue
        return None

    def control(self, role, name, within=None):
        found = pyatspi.findDescendant(within or self.window,
                                       lambda a: a.getRole() == role and a.name == name)
        if found is None:
            raise LookupError(f"no {name!r}")
        return found

    def button(self, name, within=None):
        return self.control(pyatspi.ROLE_PUSH_BUTTON, name, within)

    def press(self, button, within=None):
        """Invokes a button's action: the button, or the name of one."""
        if isinstance(button, str):
            button = self.button(button, within)
        action = button.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("Press"))

    def field(self, name):
        return self.control(pyatspi.ROLE_TEXT, name)

    def type(self, name, text):
        self.field(name).queryEditableText().setTextContents(text)

    def text(self, name):
        return self.field(name).queryText().getText(0, -1)

    def fill(self, amounts):
        for name, amount in zip(AMOUNTS, amounts):
            self.type(name, amount)

    def box(self):
        return self.top(pyatspi.ROLE_ALERT, APP_TITLE)

    def stop(self):
        super().stop()
        self.errors.close()

    def stderr(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace")[-3000:]
