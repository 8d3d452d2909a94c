"""Start-up of the real executable: silent when it runs, the right words when it cannot."""
import os
import re
import signal
import subprocess
import tempfile
import time
import unittest

APP = os.environ["SORMAVINE_APP"]

# Generous, for a loaded machine: a page that never shows still fails.
PAGE_WAIT_SECONDS = 120
# How long the program is still listened to once its page shows (what the
# page asks first may answer then).
LISTEN_SECONDS = 4


def window_colours():
    """How many colours the program's window shows: none before the window
    exists, one while its view is still blank."""
    found = subprocess.run(["xwininfo", "-name", "Sormavine"], capture_output=True, text=True).stdout
    window = re.search(r"Window id: (0x[0-9a-f]+)", found)
    if not window:
        return 0
    shown = subprocess.run(["import", "-silent", "-window", window.group(1), "-format", "%k", "info:"],
                           capture_output=True, text=True)
    return int(shown.stdout) if shown.returncode == 0 and shown.stdout.strip().isdigit() else 0


class Startup(unittest.TestCase):
    def test_runs_silently(self):
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            proc = subprocess.Popen([APP], stdout=out, stderr=err)
            try:
                # The page has drawn its first screen (text on a plain background).
                deadline = time.time() + PAGE_WAIT_SECONDS
                while window_colours() < 3 and proc.poll() is None and time.time() < deadline:
                    time.sleep(0.2)
                self.assertIsNone(proc.poll(), "the program stopped on its own")
                self.assertGreaterEqual(window_colours(), 3, "the window did not show the page")
                time.sleep(LISTEN_SECONDS)
                self.assertIsNone(proc.poll(), "the program stopped on its own")
                proc.send_signal(signal.SIGTERM)
                proc.wait(60)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
            out.seek(0)
            err.seek(0)
            self.assertEqual(out.read(), b"")
            self.assertEqual(err.read(), b"")

    def test_without_a_display_stops_with_the_message(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        proc = subprocess.run([APP], capture_output=True, env=env, timeout=30)
        self.assertNotEqual(proc.returncode, 0)
        self.assertTrue(proc.stderr.decode().startswith("falha ao executar Sormavine desktop: CommandError {"),
                        proc.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
