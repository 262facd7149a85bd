"""Start-up benchmark: the program against the floor window, alternating, on
a private Xvfb display. Prints the medians and the ratios program/floor."""

import os
import statistics
import subprocess
import sys
import tempfile



def start_display():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                             "1280x1024x24", "-nolisten", "tcp"], pass_fds=[write_end],
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        return xvfb, ":" + pipe.readline().strip()


def main(program, floor, runs):
    launcher = os.path.join(os.path.dirname(floor), "startup_launcher")
    xvfb, display = start_display()
    env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=tempfile.mkdtemp())
    env.pop("QT_QPA_PLATFORM", None)
    results = {program: [], floor: []}
    try:
        for _ in range(2):  # warm the file cache for both
            for binary in (program, floor):
                subprocess.run([launcher, binary], env=env, capture_output=True, check=True)
        for _ in range(runs):
            for binary in (program, floor):
                out = subprocess.run([launcher, binary], env=env, capture_output=True,
                                     text=True, check=True).stdout.split()
                results[binary].append((float(out[0]), int(out[1])))
    finally:
        xvfb.terminate()
        xvfb.wait()

    def medians(binary):
        times = [t for t, _ in results[binary]]
        memory = [m for _, m in results[binary]]
        return statistics.median(times), statistics.median(memory)

    program_time, program_memory = medians(program)
    floor_time, floor_memory = medians(floor)
    # Each program run is paired with the floor run right after it, so a
    # slow stretch of the machine weighs on both sides of a ratio.
    paired_time = statistics.median(
        p[0] / f[0] for p, f in zip(results[program], results[floor]))
    paired_memory = statistics.median(
        p[1] / f[1] for p, f in zip(results[program], results[floor]))
    print(f"runs each: {runs}, alternating")
    print(f"budget: first paint {program_time:7.1f} ms, peak memory {program_memory / 1024:6.1f} MiB")
    print(f"floor:  first paint {floor_time:7.1f} ms, peak memory {floor_memory / 1024:6.1f} MiB")
    print(f"ratio of medians: time {program_time / floor_time:.3f}x, "
          f"memory {program_memory / floor_memory:.3f}x")
    print(f"median of paired ratios: time {paired_time:.3f}x (goal <= 1.10x), "
          f"memory {paired_memory:.3f}x (goal <= 1.10x)")


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]),
         int(sys.argv[3]) if len(sys.argv) > 3 else 15)
