"""A private X display with a window manager, and the user's tools on it;
and one run of the program, which the end-to-end tests start on it or on a
Wayland session.

Starts Xvfb on a free display number and openbox on it, and drives programs
there the way a person does: keys and clicks through xdotool, the clipboard
through xclip, window properties through xprop and xwininfo, and the window
manager's close through wmctrl.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from processes import end_with_parent, stop_processes, wait_for

# The program file under test: budget on the path unless BUDGET_PROGRAM or
# the test's command line names another (see take_program_argument).
PROGRAM = os.environ.get("BUDGET_PROGRAM", "budget")
TITLE = "Расчёт бюджета семьи"
SURPLUS = "В этом месяце вы в доходе"
DEFICIT = "Вы не укладываетесь в заработную плату"
# What a cleared clipboard holds: a text of the tests' own, so that the
# clipboard is known to be cleared once it reads back (set_clipboard).
CLEARED = "(the clipboard cleared by the test)"
# The fields of the amounts, by their accessible names, in the window's order.
AMOUNTS = ("Доход", "Продукты", "Одежда", "Учёба", "Развлечения")
# The program file is named budget, and so its application title is budget:
# the caption of every failure box and the class of its windows.
APP_TITLE = "budget"


def take_program_argument():
    """Takes the program file from the command line, if one is named there;
    it must be called budget, as the titles the tests expect come from it."""
    global PROGRAM
    if len(sys.argv) > 1:
        PROGRAM = os.path.abspath(sys.argv.pop(1))
    if os.path.basename(PROGRAM) != "budget":
        sys.exit(f"expected the program file budget, got {PROGRAM}")


# The ISO 8859 sets that COMPOUND_TEXT designates to its right half, by the
# final byte of ESC - F.
RIGHT_HALVES = {b"A": "iso8859-1", b"B": "iso8859-2", b"C": "iso8859-3", b"D": "iso8859-4",
                b"L": "iso8859-5", b"G": "iso8859-6", b"F": "iso8859-7", b"H": "iso8859-8",
                b"M": "iso8859-9"}


def compound_text(data):
    """Decodes the COMPOUND_TEXT that Xlib writes: ASCII on the left, the
    right half in the ISO 8859 set last designated (Latin-1 at first),
    UTF-8 between ESC % G and ESC % @, and extended segments (ESC % / 1, two
    length bytes, the character set's name, STX) in the set they name.
    None for an escape it does not know."""
    text, i, utf8, right = [], 0, False, "iso8859-1"
    while i < len(data):
        if data[i] != 0x1B:
            end = data.find(b"\x1b", i)
            end = len(data) if end < 0 else end
            chunk = data[i:end]
            text.append(chunk.decode("utf-8", errors="replace") if utf8 else "".join(
                chr(b) if b < 0x80 else bytes([b]).decode(right, errors="replace")
                for b in chunk))
            i = end
        elif data.startswith(b"\x1b%G", i) or data.startswith(b"\x1b%@", i):
            utf8, i = data[i + 2] == ord("G"), i + 3
        elif data.startswith(b"\x1b(B", i):
            i += 3
        elif data.startswith(b"\x1b-", i) and data[i + 2:i + 3] in RIGHT_HALVES:
            right, i = RIGHT_HALVES[data[i + 2:i + 3]], i + 3
        elif data.startswith(b"\x1b%/", i) and len(data) >= i + 6:
            length = (data[i + 4] - 128) * 128 + data[i + 5] - 128
            charset, _, body = data[i + 6:i + 6 + length].partition(b"\x02")
            codec = charset.decode("ascii").lower().replace("microsoft-", "")
            text.append(body.decode(codec, errors="replace"))
            i += 6 + length
        else:
            return None
    return "".join(text)


class Program:
    """One run of the program (or of another file of it) in `env`; a test
    stops it when it is done."""

    def __init__(self, env, program=None, stderr=subprocess.DEVNULL, **popen):
        self.process = subprocess.Popen([program or PROGRAM], env=env, stdout=subprocess.DEVNULL,
                                        stderr=stderr, **popen)

    def wait_exit(self, seconds=10):
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class Desktop:
    def __init__(self, width=1280, height=1024):
        self.width, self.height = width, height
        self._processes = []

    def __enter__(self):
        self._runtime = tempfile.mkdtemp(prefix="budget-e2e-")
        # A display whose window manager never comes up is started afresh
        # once, with what the window manager said: it is the tests' tool,
        # not the program under test.
        for attempt in (1, 2):
            try:
                self._start_display()
                return self
            except Exception as failure:
                stop_processes(self._processes)
                self._processes = []
                if attempt == 2:
                    shutil.rmtree(self._runtime, ignore_errors=True)
                    raise
                print(f"desktop: {failure}; starting the display again", file=sys.stderr)

    def _start_display(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             f"{self.width}x{self.height}x24", "-nolisten", "tcp", "-dpi", "96"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=end_with_parent)
        os.close(write_end)
        self._processes.append(xvfb)
        with os.fdopen(read_end) as display_number:
            number = display_number.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=f":{number}", XDG_RUNTIME_DIR=self._runtime,
                        LC_ALL="C.UTF-8")
        for variable in ("QT_QPA_PLATFORM", "STARTUP_SHOW_WINDOW", "WAYLAND_DISPLAY"):
            self.env.pop(variable, None)
        said = tempfile.TemporaryFile(mode="w+", dir=self._runtime)
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                              stdout=subprocess.DEVNULL, stderr=said, preexec_fn=end_with_parent)
        self._processes.append(wm)
        try:
            self.wait_for(lambda: wm.poll() is not None or self._wm_ready(), 10,
                          "the window manager")
            if wm.poll() is not None:
                raise TimeoutError
        except TimeoutError:
            said.seek(0)
            state = "running" if wm.poll() is None else f"ended with {wm.returncode}"
            raise TimeoutError(f"no window manager on :{number} (openbox {state}, "
                               f"said {said.read()[-1000:]!r})") from None
        finally:
            said.close()

    def _wm_ready(self):
        out = self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False)
        return "window id" in out

    def __exit__(self, *exc):
        stop_processes(self._processes)
        shutil.rmtree(self._runtime, ignore_errors=True)

    # Running tools on the display.
    def run(self, *command, check=True):
        done = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=20)
        if check and done.returncode != 0:
            raise RuntimeError(f"{command}: {done.returncode} {done.stderr}")
        return done.stdout

    @staticmethod
    def wait_for(condition, seconds=10, what="condition"):
        return wait_for(condition, seconds, what)

    # Windows.
    def find_windows(self, name):
        out = self.run("xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(name)}$",
                       check=False)
        return [int(w) for w in out.split()]

    def wait_window(self, name, seconds=10):
        return self.wait_for(lambda: (self.find_windows(name) or [None])[0], seconds,
                             f"window {name!r}")

    def prop(self, window, name):
        return self.run("xprop", "-id", str(window), name, check=False)

    def text(self, window, name):
        """A text property's value; xprop prints an empty one as nothing."""
        out = self.prop(window, name).rstrip("\n")
        match = re.search(r'\) = (?:"(.*)")?$', out)
        return (match.group(1) or "") if match else None

    def title(self, window):
        return self.text(window, "_NET_WM_NAME")

    def classic_text(self, window, name):
        """A classic text property (WM_NAME, WM_ICON_NAME) as a reader of it
        decodes it: its bytes read by its type (Latin-1 for STRING, UTF-8 for
        UTF8_STRING, COMPOUND_TEXT by its escapes); None for another type."""
        out = self.run("xprop", "-id", str(window), "-f", name, "8x", name, check=False).strip()
        match = re.fullmatch(rf"{name}\((\w+)\) =\s*((?:0x[0-9a-f]+(?:, )?)*)", out)
        if not match:
            return None
        data = bytes(int(byte, 16) for byte in match.group(2).split(", ") if byte)
        if match.group(1) == "COMPOUND_TEXT":
            return compound_text(data)
        encodings = {"STRING": "latin-1", "UTF8_STRING": "utf-8"}
        if match.group(1) not in encodings:
            return None
        return data.decode(encodings[match.group(1)], errors="replace")

    def size(self, window):
        out = self.run("xwininfo", "-id", str(window))
        width = int(re.search(r"Width: (\d+)", out).group(1))
        height = int(re.search(r"Height: (\d+)", out).group(1))
        return width, height

    def origin(self, window):
        out = self.run("xwininfo", "-id", str(window))
        return (int(re.search(r"Absolute upper-left X:\s+(-?\d+)", out).group(1)),
                int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", out).group(1)))

    def active_window(self):
        out = self.run("xdotool", "getactivewindow", check=False).strip()
        return int(out) if out else None

    def activate(self, window):
        self.run("xdotool", "windowactivate", "--sync", str(window), check=False)

    # Input.
    def key(self, *keys):
        self.run("xdotool", "key", "--clearmodifiers", "--delay", "20", *keys)

    def type(self, text):
        self.run("xdotool", "type", "--clearmodifiers", "--delay", "10", text)

    def click(self, window, x, y):
        left, top = self.origin(window)
        self.run("xdotool", "mousemove", "--sync", str(left + x), str(top + y), "click", "1")

    def middle_click(self, window, x, y):
        left, top = self.origin(window)
        self.run("xdotool", "mousemove", "--sync", str(left + x), str(top + y), "click", "2")

    def keyboard_layout(self, layout):
        """Sets the X keyboard layout, as setxkbmap does for a desktop."""
        self.run("setxkbmap", "-layout", layout)
        query = self.run("setxkbmap", "-query")
        if f"layout:     {layout}\n" not in query:
            raise RuntimeError(f"the layout is not {layout}: {query}")

    def set_clipboard(self, text, selection="clipboard"):
        """Puts the text on the clipboard, or on the X selection that the
        middle button pastes (selection="primary"), as another program does.
        xclip takes the selection from a child it forks as it returns: on a
        busy machine that child took it after what the test did next (the
        program's own copy, wiped so). The text is on it once it reads back."""
        subprocess.run(["xclip", "-i", "-selection", selection], input=text.encode(),
                       env=self.env, timeout=10, check=True)
        self.wait_for(lambda: self._selection(selection) == text.encode(), 10,
                      f"xclip to own the {selection} selection")

    def _selection(self, selection):
        """The selection's text, or None while its owner does not answer:
        until xclip's child has taken it, the one before may still hold it,
        and an owner that never answers (a row's silent one) would keep
        xclip waiting for good."""
        try:
            return subprocess.run(["xclip", "-o", "-selection", selection], env=self.env,
                                  capture_output=True, timeout=2).stdout
        except subprocess.TimeoutExpired:
            return None

    def clipboard(self):
        """The clipboard's text; the empty text for a clipboard cleared."""
        text = self.run("xclip", "-o", "-selection", "clipboard", check=False)
        return "" if text == CLEARED else text

    def copied(self, seconds=2):
        """The clipboard's text once a copy just asked for has been made:
        read again until it holds something, for up to `seconds`, as a
        loaded machine may run the program's copy later than any fixed
        pause. An empty field copies nothing; its copy reads as the empty
        clipboard cleared before it."""
        deadline = time.monotonic() + seconds
        while True:
            text = self.clipboard()
            if text or time.monotonic() > deadline:
                return text
            time.sleep(0.05)

    def clear_clipboard(self):
        self.set_clipboard(CLEARED)

    def screenshot(self, path):
        self.run("import", "-window", "root", path)
