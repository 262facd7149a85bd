"""Start-up benchmark: the program against the floor window, and the limits
below the floor, on a private Xvfb display under a private session bus, as
every desktop has one.

usage: startup.py BUILD_DIR [RUNS]

For each of the four programs (one empty QWidget, one QLabel in a window,
the floor, the program):
- instructions from exec to the first image of the window reaching the X
  server, counted by callgrind (the count is dumped just before the first
  xcb_shm_put_image / xcb_put_image; the launcher then kills the run);
- the wall time from just before the start to that first image, and the
  peak resident memory, over RUNS alternating rounds.
The goals are on the program against the floor: instructions, the median
of the paired wall-time ratios (the program against the floor in the same
round, which of the two starts first alternating), and the median of the
paired peak-memory ratios. Every program starts in the same clean
environment (C.UTF-8, no desktop settings of the caller's)."""

import concurrent.futures
import os
import shutil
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


def start_display():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                             "1280x1024x24", "-nolisten", "tcp"], pass_fds=[write_end],
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        return xvfb, ":" + pipe.readline().strip()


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

    with concurrent.futures.ThreadPoolExecutor(len(paths)) as pool:
        counts = list(pool.map(lambda p: instructions_in_own_display(launcher, base_env, p),
                               paths))

    xvfb, display = start_display()
    runtime = tempfile.mkdtemp()
    env = dict(base_env, DISPLAY=display, XDG_RUNTIME_DIR=runtime)
    times = {path: [] for path in paths}
    memory = {path: [] for path in paths}
    try:
        for _ in range(2):  # warm the file cache and the session's services
            for path in paths:
                launch(launcher, env, [path])
        for round_ in range(runs):
            # The program and the floor side by side, each first in every
            # other round; the limits after them.
            pair = [paths[3], paths[2]] if round_ % 2 == 0 else [paths[2], paths[3]]
            for path in pair + [paths[1], paths[0]]:
                milliseconds, kib = launch(launcher, env, [path])
                times[path].append(milliseconds)
                memory[path].append(kib)
        differing = differing_pixels(launcher, env, paths[2], paths[3], runtime)
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(runtime, ignore_errors=True)

    print(f"start-up to first paint: Xvfb, a private session bus; instructions by callgrind "
          f"(median of {INSTRUCTION_RUNS}), wall time and peak memory over {runs} alternating "
          f"rounds")
    print("the limits (an empty QWidget, one QLabel in a window), the floor, the program:")
    print(f"{'':14}{'instructions (min-max)':>26}{'first paint':>12}{'peak memory':>13}")
    for (name, _), path, count in zip(PROGRAMS, paths, counts):
        print(f"{name:14}{statistics.median(count) / 1e6:8.2f} M ({min(count) / 1e6:.2f}-"
              f"{max(count) / 1e6:.2f}){statistics.median(times[path]):9.1f} ms"
              f"{statistics.median(memory[path]) / 1024:9.1f} MiB")
    print("floor and budget windows at first paint: " +
          ("different sizes" if differing < 0 else f"{differing} pixels differ"))
    floor, program = paths[2], paths[3]
    instructions = statistics.median(counts[3]) / statistics.median(counts[2])
    wall = paired_median(times[program], times[floor])
    peak = paired_median(memory[program], memory[floor])
    ratios = sorted(p / f for p, f in zip(times[program], times[floor]))
    quarter = len(ratios) // 4
    print(f"paired wall-time ratios, middle half: {ratios[quarter]:.3f}-"
          f"{ratios[len(ratios) - 1 - quarter]:.3f}x")
    print(f"budget / floor: instructions {instructions:.3f}x, wall time (median of paired ratios) "
          f"{wall:.3f}x, peak memory (median of paired ratios) {peak:.3f}x; goal <= {GOAL:.2f}x each")
    print(f"  instructions {verdict(instructions)}, wall time {verdict(wall)}, "
          f"peak memory {verdict(peak)}")


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    main(os.path.abspath(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else 21)
