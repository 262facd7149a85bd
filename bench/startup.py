"""Start-up benchmark: the program against the floor window, and the limits
below the floor, on a private Xvfb display under a private session bus, as
every desktop has one; then the program and the floor again on a desktop
with the accessibility bus on: at-spi2-core's launcher on a session bus of
its own (the bus starts it), saying that accessibility is on, so that Qt's accessibility asks
it for the accessibility bus and connects there.

usage: startup.py BUILD_DIR [RUNS]

BUDGET_BENCH_CPUS (a list as taskset takes it, e.g. "2,3") pins the timed
rounds, the launcher, the programs and their X server to those cores; the
instruction counts run wherever the system puts them.

For each of the four programs (one empty QWidget, one QLabel in a window,
the floor, the program):
- instructions from exec to the first image of the window reaching the X
  server, counted by callgrind (the count is dumped just before the first
  xcb_shm_put_image / xcb_put_image; the launcher then kills the run);
- the wall time from just before the start to that first image, and the
  peak resident memory, over RUNS alternating rounds.
The goals are on the program against the floor, plain and with the
accessibility bus on: instructions, the median of the paired wall-time ratios (the program against the floor in the same
round, which of the two starts first alternating), and the median of the
paired peak-memory ratios. Every program starts in the same clean
environment (C.UTF-8, no desktop settings of the caller's)."""

import concurrent.futures
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile

PROGRAMS = [  # (label, path inside the build folder)
    ("empty QWidget", "bench/floor_empty"),
    ("one QLabel", "bench/floor_label"),
    ("floor", "bench/floor_window"),
    ("budget", "app/budget"),
]
GOAL = 1.00
INSTRUCTION_RUNS = 5
PRIVATE_BUS = "BUDGET_BENCH_PRIVATE_BUS"
CPUS = "BUDGET_BENCH_CPUS"


def start_display():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                             "1280x1024x24", "-nolisten", "tcp"], pass_fds=[write_end],
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        return xvfb, ":" + pipe.readline().strip()


def cpu_list(text):
    """The cores of a taskset-style list such as "2,3" or "2-3"."""
    cores = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cores.update(range(int(first), int(last or first) + 1))
    return cores


class AccessibleDesktop:
    """A display and a session bus of their own with at-spi2-core's bus
    launcher on the bus, accessibility on: every Qt program connects to the
    accessibility bus as it starts, as under a screen reader."""

    def __init__(self, base_env):
        self.xvfb, self.display = start_display()
        self.runtime = tempfile.mkdtemp()
        env = dict(base_env, DISPLAY=self.display, XDG_RUNTIME_DIR=self.runtime)
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    env=env, stdout=subprocess.PIPE, text=True,
                                    start_new_session=True)
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()
        self.env = env
        # The bus starts the launcher when first asked for the accessibility
        # bus; then accessibility is switched on, as a screen reader or the
        # desktop's accessibility setting switch it.
        for command in (["org.a11y.Bus.GetAddress"],
                        ["org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                         "string:IsEnabled", "variant:boolean:true"]):
            subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                            "/org/a11y/bus", *command], env=env, check=True,
                           stdout=subprocess.DEVNULL, timeout=20)

    def close(self):
        # The launcher and the accessibility bus are in the bus's group.
        try:
            os.killpg(self.bus.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        self.bus.wait()
        self.bus.stdout.close()
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)


def clean_environment():
    """The environment every measured program starts in: nothing of the
    caller's desktop (style, scale, platform, Wayland, locale) but the home
    folder, whose font caches every desktop has warm, and the private bus."""
    env = {name: os.environ[name] for name in ("PATH", "HOME", "DBUS_SESSION_BUS_ADDRESS")
           if name in os.environ}
    env["LC_ALL"] = "C.UTF-8"
    return env


def launch(launcher, env, command, end_at_paint=False, timeout=60):
    """One start: (milliseconds to first paint, peak KiB)."""
    options = ["--timeout", str(timeout)] + (["--end-at-paint"] if end_at_paint else [])
    run = subprocess.run([launcher, *options, *command], env=env, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"startup.py: {command[-1]} failed to start: {run.stderr.strip()}")
    out = run.stdout.split()
    if out[3] != "1":
        sys.exit(f"startup.py: the first image of {command[-1]} did not cover its window")
    if not end_at_paint and out[2] != "0":
        sys.exit(f"startup.py: {command[-1]} exited with {out[2]}")
    return float(out[0]), int(out[1])


def count_instructions(launcher, env, program, folder):
    """Instructions of one start, from exec to the first image."""
    out = os.path.join(folder, "callgrind.out")
    launch(launcher, env, ["valgrind", "--tool=callgrind", "--vgdb=no", "--trace-children=no",
                           "--dump-before=xcb_shm_put_image", "--dump-before=xcb_put_image",
                           f"--callgrind-out-file={out}", "--log-file=/dev/null", program],
           end_at_paint=True, timeout=300)
    # Part 1 is everything before the first image was sent.
    with open(out + ".1") as dump:
        for line in dump:
            if line.startswith("totals:"):
                return int(line.split()[1])
    sys.exit(f"startup.py: no count for {program}")


def instructions_in_own_display(launcher, base_env, program):
    # Each program gets a display of its own so the counts can run at once.
    xvfb, display = start_display()
    folder = tempfile.mkdtemp()
    env = dict(base_env, DISPLAY=display, XDG_RUNTIME_DIR=folder)
    try:
        return [count_instructions(launcher, env, program, folder)
                for _ in range(INSTRUCTION_RUNS)]
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(folder, ignore_errors=True)


def differing_pixels(launcher, env, first, second, folder):
    """How many pixels of the two windows differ at their first paint."""
    pictures = []
    for index, path in enumerate((first, second)):
        picture = os.path.join(folder, f"{index}.ppm")
        subprocess.run([launcher, "--grab", picture, path], env=env, capture_output=True,
                       check=True, timeout=120)
        with open(picture, "rb") as ppm:
            header = ppm.readline(), ppm.readline(), ppm.readline()
            pictures.append((header[1], ppm.read()))
    (size_a, a), (size_b, b) = pictures
    if size_a != size_b:
        return -1
    return sum(a[i:i + 3] != b[i:i + 3] for i in range(0, len(a), 3))


def paired_median(candidate, baseline):
    return statistics.median(c / b for c, b in zip(candidate, baseline))


def verdict(ratio):
    return "meets" if ratio <= GOAL else "MISSES"


def timed_rounds(launcher, env, paths, runs, times, memory):
    """Warm-up starts, then RUNS rounds in which the program and the floor
    (the last two of `paths`) take turns at starting first; the others after
    them."""
    for _ in range(2):  # warm the file cache and the session's services
        for path in paths:
            launch(launcher, env, [path])
    floor, program = paths[-2], paths[-1]
    for round_ in range(runs):
        pair = [program, floor] if round_ % 2 == 0 else [floor, program]
        for path in pair + paths[-3::-1]:
            milliseconds, kib = launch(launcher, env, [path])
            times[path].append(milliseconds)
            memory[path].append(kib)


def report_pair(label, floor_counts, program_counts, floor_times, program_times, floor_memory,
                program_memory):
    instructions = statistics.median(program_counts) / statistics.median(floor_counts)
    wall = paired_median(program_times, floor_times)
    peak = paired_median(program_memory, floor_memory)
    ratios = sorted(p / f for p, f in zip(program_times, floor_times))
    quarter = len(ratios) // 4
    print(f"budget / floor, {label}: instructions {instructions:.3f}x, wall time (median of "
          f"paired ratios) {wall:.3f}x (middle half {ratios[quarter]:.3f}-"
          f"{ratios[len(ratios) - 1 - quarter]:.3f}x), peak memory (median of paired ratios) "
          f"{peak:.3f}x; goal <= {GOAL:.2f}x each")
    print(f"  instructions {verdict(instructions)}, wall time {verdict(wall)}, "
          f"peak memory {verdict(peak)}")


def main(build, runs):
    if os.environ.get(PRIVATE_BUS) != "1":
        # A desktop always has a session bus; without one libdbus would
        # launch a bus at every start of every program measured. A private
        # one, not the caller's, which may be slow, stopped or missing.
        os.environ[PRIVATE_BUS] = "1"
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable,
                                       os.path.abspath(__file__), build, str(runs)])
    launcher = os.path.join(build, "bench", "startup_launcher")
    paths = [os.path.join(build, path) for _, path in PROGRAMS]
    for path in [launcher, *paths]:
        if not os.access(path, os.X_OK):
            sys.exit(f"startup.py: {path} is missing; build the benchmarks first")
    base_env = clean_environment()
    floor, program = paths[2], paths[3]

    accessible = AccessibleDesktop(base_env)
    try:
        # One start first, which starts the accessibility registry: two
        # programs counted at once while it starts can wait on it for ever.
        launch(launcher, accessible.env, [floor])
        with concurrent.futures.ThreadPoolExecutor(len(paths) + 1) as pool:
            plain = [pool.submit(instructions_in_own_display, launcher, base_env, p)
                     for p in paths]
            folder = tempfile.mkdtemp()
            with_bus = pool.submit(lambda: [[count_instructions(launcher, accessible.env, p,
                                                                folder)
                                             for _ in range(INSTRUCTION_RUNS)]
                                            for p in (floor, program)])
            counts = [f.result() for f in plain]
            accessible_counts = with_bus.result()
            shutil.rmtree(folder, ignore_errors=True)

        if os.environ.get(CPUS):
            os.sched_setaffinity(0, cpu_list(os.environ[CPUS]))
        xvfb, display = start_display()
        runtime = tempfile.mkdtemp()
        env = dict(base_env, DISPLAY=display, XDG_RUNTIME_DIR=runtime)
        times = {path: [] for path in paths}
        memory = {path: [] for path in paths}
        accessible_times = {path: [] for path in (floor, program)}
        accessible_memory = {path: [] for path in (floor, program)}
        try:
            timed_rounds(launcher, env, paths, runs, times, memory)
            differing = differing_pixels(launcher, env, floor, program, runtime)
        finally:
            xvfb.terminate()
            xvfb.wait()
            shutil.rmtree(runtime, ignore_errors=True)
        # The accessible desktop's X server was started before the pinning:
        # moved to the same cores.
        if os.environ.get(CPUS):
            os.sched_setaffinity(accessible.xvfb.pid, cpu_list(os.environ[CPUS]))
        timed_rounds(launcher, accessible.env, [floor, program], runs, accessible_times,
                     accessible_memory)
    finally:
        accessible.close()

    pinned = f", pinned to cores {os.environ[CPUS]}" if os.environ.get(CPUS) else ""
    print(f"start-up to first paint: Xvfb, a private session bus; instructions by callgrind "
          f"(median of {INSTRUCTION_RUNS}), wall time and peak memory over {runs} alternating "
          f"rounds{pinned}")
    print("the limits (an empty QWidget, one QLabel in a window), the floor, the program:")
    print(f"{'':14}{'instructions (min-max)':>26}{'first paint':>12}{'peak memory':>13}")
    rows = [(name, path, count, times[path], memory[path])
            for (name, _), path, count in zip(PROGRAMS, paths, counts)]
    rows += [(name + ", a11y", path, count, accessible_times[path], accessible_memory[path])
             for name, path, count in (("floor", floor, accessible_counts[0]),
                                       ("budget", program, accessible_counts[1]))]
    for name, path, count, row_times, row_memory in rows:
        print(f"{name:14}{statistics.median(count) / 1e6:8.2f} M ({min(count) / 1e6:.2f}-"
              f"{max(count) / 1e6:.2f}){statistics.median(row_times):9.1f} ms"
              f"{statistics.median(row_memory) / 1024:9.1f} MiB")
    print("floor and budget windows at first paint: " +
          ("different sizes" if differing < 0 else f"{differing} pixels differ"))
    report_pair("one session bus", counts[2], counts[3], times[floor], times[program],
                memory[floor], memory[program])
    report_pair("accessibility bus on", *accessible_counts, accessible_times[floor],
                accessible_times[program], accessible_memory[floor], accessible_memory[program])


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    main(os.path.abspath(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else 21)
