"""The program under Orca, the screen reader of Debian's desktops, with what
Orca says read from its debug log.

Everything runs in a private session (accessibility_session.py): Orca, a
speech-dispatcher of the test's own whose only voice is its dummy module,
and the program. Orca is started through its own launcher script with two
of the launcher's functions replaced: the one that renames the process to
"orca" and the one that looks for other Orca processes of this user, which
would make Orca refuse to start while another run on the machine has one
(and make that run's Orca refuse while this one lives). Nothing here ever
asks Orca to replace or end another instance.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import atspi_program
import desktop
from accessibility_session import AccessibilitySession, wait_for, window_of
from desktop import AMOUNTS, APP_TITLE, SURPLUS, TITLE
from processes import end_with_parent, stop_processes

# Orca's launcher with nothing of it left that looks at, renames or ends
# other processes; it fails rather than run if those functions change. The
# debug log it opens is written line by line, so that what Orca has said is
# in the file as soon as it is said.
LAUNCHER = """
import builtins, runpy, sys
names = runpy.run_path("/usr/bin/orca", run_name="budget_test_orca")
launcher = names["main"].__globals__
for name in ("setProcessName", "otherOrcas", "cleanup"):
    if name not in launcher:
        sys.exit("Orca's launcher has no " + name)
launcher["setProcessName"] = lambda name: None
launcher["otherOrcas"] = lambda: []
def cleanup(signal):
    raise SystemExit("asked to end other Orca processes")
launcher["cleanup"] = cleanup
launcher["open"] = lambda path, mode="r": builtins.open(path, mode, buffering=1,
                                                         encoding="utf-8")
sys.argv = ["orca"] + sys.argv[1:]
sys.exit(launcher["main"]())
"""

pyatspi = None


class StandardError:
    """What a program has written so far to its standard error file."""

    def __init__(self, file):
        self.file = file

    def __str__(self):
        self.file.seek(0)
        said = self.file.read()[-2000:]
        return f"the program said {said!r}" if said else "the program said nothing"


class Orca:
    """Orca and its speech server, speaking into nothing, logging everything."""

    def __init__(self, session):
        self.root = tempfile.mkdtemp(prefix="budget-orca-")
        speechd = os.path.join(self.root, "speech-dispatcher")
        os.mkdir(speechd)
        # The dummy voice, played through libao's null device: no sound card,
        # no sound server, and the speech server still starts.
        with open(os.path.join(speechd, "speechd.conf"), "w", encoding="utf-8") as conf:
            conf.write('AddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\n'
                       'AudioOutputMethod "libao"\n')
        with open(os.path.join(self.root, ".libao"), "w", encoding="utf-8") as libao:
            libao.write("default_driver=null\n")
        socket = os.path.join(session.runtime, "speechd.sock")
        env = dict(session.env, HOME=self.root, XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                   XDG_DATA_HOME=os.path.join(self.root, "data"),
                   XDG_CACHE_HOME=os.path.join(self.root, "cache"),
                   SPEECHD_ADDRESS=f"unix_socket:{socket}")
        self.processes = [subprocess.Popen(
            ["speech-dispatcher", "--run-single", "--timeout", "0",
             "--communication-method", "unix_socket", "--socket-path", socket,
             "--config-dir", speechd, "--log-dir", self.root],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=end_with_parent)]
        wait_for(lambda: os.path.exists(socket), 10, "the speech server")
        self.log = os.path.join(self.root, "orca.log")
        self.errors = open(os.path.join(self.root, "orca.err"), "w+", encoding="utf-8")
        self.processes.append(subprocess.Popen(
            [sys.executable, "-c", LAUNCHER, f"--debug-file={self.log}",
             f"--user-prefs={os.path.join(self.root, 'prefs')}"],
            env=env, stdout=subprocess.DEVNULL, stderr=self.errors,
            preexec_fn=end_with_parent))
        self.heard(lambda said: any(line.startswith("Screen reader on") for line in said), 20,
                   "Orca to start")
        # What the program under it wrote to standard error, for a failed
        # wait to show; set by the test that starts it.
        self.program = ""

    def said(self):
        """Everything Orca has spoken so far, one utterance a line."""
        orca = self.processes[-1]
        if orca.poll() is not None:
            self.errors.seek(0)
            raise RuntimeError(f"Orca ended with {orca.returncode}: {self.errors.read()[-2000:]}")
        try:
            with open(self.log, encoding="utf-8", errors="replace") as log:
                text = log.read()
        except FileNotFoundError:
            return []
        # Each line: "<time> - SPEECH OUTPUT: '<text>'" and the voice's settings.
        return re.findall(r" - SPEECH OUTPUT: '(.*?)' ?(?:\{|$)", text, re.MULTILINE)

    def heard(self, condition, seconds=10, what="Orca to speak"):
        return wait_for(lambda: condition(self.said()), seconds, what)

    def says_next(self, since, text, seconds=10):
        """Waits until Orca, after its first `since` utterances, says `text`,
        in one utterance or in several one after another (Orca 43 says a
        notification's role before its text, a field's name and its text
        apart)."""
        def found(said):
            return text in " ".join(said[since:])
        def short(said):
            return said if len(said) < 200 else f"{said[:90]}...{said[-90:]} ({len(said)})"
        try:
            return self.heard(found, seconds, f"Orca to say {short(text)!r}")
        except TimeoutError:
            raise AssertionError(f"Orca did not say {short(text)!r}; it said "
                                 f"{[short(said) for said in self.said()[since:]]}; "
                                 f"what it heard of the program last:\n{self.events()}{self.program}")

    def events(self, lines=40):
        """The last events Orca's log tells of (keys, focus, windows), to
        show what a failed wait was waiting on."""
        try:
            with open(self.log, encoding="utf-8", errors="replace") as log:
                told = [line.rstrip()[:160] for line in log
                        if re.search(r"PROCESS ATSPI_KEY_\w+: .* vvvvv|SPEECH OUTPUT|EVENT MANAGER: "
                                     r"(object:state-changed:(focused|active)|window:\w+) for",
                                     line)]
        except FileNotFoundError:
            return ""
        return "\n".join(told[-lines:]) + "\n"

    def close(self):
        stop_processes(self.processes)
        self.errors.close()
        shutil.rmtree(self.root, ignore_errors=True)


class OrcaTest(unittest.TestCase):
    """One session for every test (libatspi keeps to the first accessibility
    bus it finds); an Orca of its own and a run of the program for each, as
    Orca would go on speaking of the window a test before had."""

    @classmethod
    def setUpClass(cls):
        global pyatspi
        session = AccessibilitySession().__enter__()
        cls.addClassCleanup(session.__exit__, None, None, None)
        pyatspi, _ = atspi_program.load()
        cls.session, cls.desktop = session, session.desktop

    def setUp(self):
        self.orca = Orca(self.session)
        self.addCleanup(self.orca.close)

    def start(self):
        """Starts the program and waits for what Orca says as its window
        comes: the window's title, then the focused field. Returns the
        program's application and what Orca said from its start on."""
        since = len(self.orca.said())
        errors = tempfile.TemporaryFile(mode="w+")
        self.addCleanup(errors.close)
        program = desktop.Program(self.session.env, stderr=errors,
                                  preexec_fn=end_with_parent).process
        self.orca.program = StandardError(errors)
        self.addCleanup(program.wait)
        self.addCleanup(program.kill)
        d = self.desktop
        d.activate(window_of(d, program.pid, TITLE))
        app = wait_for(lambda: next((a for a in pyatspi.Registry.getDesktop(0)
                                     if a is not None and a.get_process_id() == program.pid
                                     and a.childCount), None), 10, "the program on the bus")
        self.orca.says_next(since, "Доход text")
        return app, self.orca.said()[since:]

    def key(self, key, text):
        """Presses a key and waits for Orca to say `text` after it; returns
        how many utterances came before the key."""
        since = len(self.orca.said())
        self.desktop.key(key)
        self.orca.says_next(since, text)
        return since

    def tab_to_calculate(self, tabs):
        since = len(self.orca.said())
        for _ in range(tabs):
            self.desktop.key("Tab")
        self.orca.says_next(since, "Расчёт")

    def field(self, app, name):
        return pyatspi.findDescendant(
            app, lambda a: a.getRole() == pyatspi.ROLE_TEXT and a.name == name)

    def test_what_orca_says(self):
        app, at_start = self.start()
        # The window's title with its role, then the field that has the
        # focus: nothing more (Orca 48 ends the first without a period).
        self.assertEqual([said.removesuffix(".") for said in at_start],
                         [f"{TITLE} frame", "Доход text"])
        # The first Tab into an empty field names it.
        self.key("Tab", "Продукты text")

        for name, amount in zip(AMOUNTS, ("50000", "10000", "5000", "3000", "2000")):
            self.field(app, name).queryEditableText().setTextContents(amount)
        self.tab_to_calculate(6)
        # After «Расчёт» the result, in the window's words, the focus kept.
        self.key("Return", f"Остаток 30000. {SURPLUS}")
        # The verdict and the remainder read whole, each after its name.
        self.key("shift+Tab", f"Вывод text. {SURPLUS} selected.")
        self.key("shift+Tab", "Остаток text. 30000 selected.")

    def test_the_title_on_request(self):
        self.start()
        # Orca's "read the title" (Orca key + keypad Enter).
        self.key("Insert+KP_Enter", TITLE)

    def test_the_failure_box_is_read_whole(self):
        app, _ = self.start()
        self.tab_to_calculate(7)
        # A short text stands in the box's label; a long one (over a
        # thousand characters) in a pane that scrolls.
        for amount in ("abc", "9" * 1200):
            with self.subTest(length=len(amount)):
                self.field(app, "Доход").queryEditableText().setTextContents(amount)
                said = self.key("Return", "alert budget.")
                self.orca.says_next(said, f"alert budget. '{amount}' is not a valid integer value.")
                # Orca may speak before the window manager has given the box
                # the keyboard; a key pressed then reaches no one.
                d = self.desktop
                d.wait_for(lambda: d.active_window() in d.find_windows(APP_TITLE), 10,
                           "the box to have the keyboard")
                self.key("Return", "Расчёт")


if __name__ == "__main__":
    desktop.take_program_argument()
    unittest.main(verbosity=2)
