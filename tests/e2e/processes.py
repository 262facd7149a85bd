"""What every end-to-end session needs of the processes it starts: that they
end with the test, that they are stopped in order, and a bounded wait."""

import ctypes
import signal
import subprocess
import time

PR_SET_PDEATHSIG = 1


def end_with_parent():
    """Runs in each child before it starts: the kernel sends it SIGTERM when
    the test process goes, even by SIGKILL at ctest's time-out, so no
    compositor or bus is left behind."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def stop_processes(processes):
    """Ends the processes, the last started first: each is asked to end and
    killed if it has not within a few seconds, then reaped."""
    for process in reversed(processes):
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        if process.stdout:
            process.stdout.close()


def wait_for(condition, seconds=10, what="condition"):
    """The condition's first true result, asked every 50 ms; TimeoutError
    naming `what` once `seconds` have passed."""
    deadline = time.monotonic() + seconds
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(0.05)
