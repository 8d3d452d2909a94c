"""A real window manager (openbox) on the test session's display."""
import contextlib
import subprocess
import time


def xprop(*args):
    return subprocess.run(["xprop", *args], capture_output=True, text=True).stdout


@contextlib.contextmanager
def running_openbox():
    """Starts openbox, waits until it manages the display, stops it afterwards."""
    # The mark an earlier window manager left on the display (which is never
    # reset) would pass for this one's.
    subprocess.run(["xprop", "-root", "-remove", "_NET_SUPPORTING_WM_CHECK"], check=True)
    wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # Generous: on a small, busy machine openbox can take seconds to start;
        # one that never starts still fails.
        deadline = time.time() + 60
        while "window id" not in xprop("-root", "_NET_SUPPORTING_WM_CHECK"):
            if time.time() > deadline:
                raise AssertionError("openbox did not start")
            time.sleep(0.1)
        yield
    finally:
        wm.terminate()
        try:
            wm.wait(10)
        except subprocess.TimeoutExpired:
            wm.kill()
