"""The main window under a real window manager (openbox): its frame is centred in the work area."""
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from openbox import running_openbox, xprop  # noqa: E402
from webdriver import Session  # noqa: E402

APP = os.environ["SORMAVINE_APP"]


def numbers(text):
    return [int(n) for n in re.findall(r"-?\d+", text.split("=", 1)[-1])] if "=" in text else []


def client_geometry():
    """Absolute position and size of the program's own X window (inside the frame)."""
    out = subprocess.run(["xwininfo", "-name", "Sormavine"], capture_output=True, text=True).stdout
    get = lambda label: int(re.search(label + r":\s+(-?\d+)", out).group(1))  # noqa: E731
    return get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height")


class UnderAWindowManager(unittest.TestCase):
    def test_the_framed_window_is_centred_in_the_work_area(self):
        with running_openbox():
            s = Session(APP)
            try:
                self.assertTrue(s.wait_for("return document.readyState === 'complete'"))
                extents, previous = [], None
                # Generous, for a loaded machine: a window that never settles still fails.
                deadline = time.time() + 60
                # Settled: the frame is known and the window stopped moving.
                while time.time() < deadline:
                    extents = numbers(xprop("-name", "Sormavine", "_NET_FRAME_EXTENTS"))
                    geometry = client_geometry()
                    if len(extents) == 4 and geometry == previous:
                        break
                    previous = geometry
                    time.sleep(0.3)
                self.assertEqual(len(extents), 4, "the window manager gave no frame")
                # The desktop finds the installed entry by the window's class.
                with open(os.environ["SORMAVINE_DESKTOP_ENTRY"], encoding="utf-8") as f:
                    wm_class = re.search(r"^StartupWMClass=(.*)$", f.read(), re.M).group(1)
                self.assertEqual(re.findall(r'"([^"]*)"', xprop("-name", "Sormavine", "WM_CLASS")),
                                 ["com.sormavine.desktop", wm_class])
                left, right, top, bottom = extents
                self.assertGreater(top, 0, "openbox draws a title bar")
                work = numbers(xprop("-root", "_NET_WORKAREA"))[:4]
                x, y, width, height = client_geometry()
                self.assertEqual((width, height), (1280, 800))
                frame_x, frame_y = x - left, y - top
                want_x = work[0] + (work[2] - (width + left + right)) // 2
                want_y = work[1] + (work[3] - (height + top + bottom)) // 2
                self.assertLessEqual(abs(frame_x - want_x), 1, (frame_x, want_x, extents))
                self.assertLessEqual(abs(frame_y - want_y), 1, (frame_y, want_y, extents))
            finally:
                s.close()

if __name__ == "__main__":
    unittest.main(verbosity=2)
