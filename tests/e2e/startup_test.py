"""Start-up of the real executable: silent when it runs, the right words when it cannot."""
import os
import signal
import subprocess
import time
import unittest

APP = os.environ["SORMAVINE_APP"]


class Startup(unittest.TestCase):
    def test_runs_silently(self):
        proc = subprocess.Popen([APP], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(4)
        self.assertIsNone(proc.poll(), "the program stopped on its own")
        proc.send_signal(signal.SIGTERM)
        out, err = proc.communicate(timeout=20)
        self.assertEqual(out, b"")
        self.assertEqual(err, b"")

    def test_without_a_display_stops_with_the_message(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        proc = subprocess.run([APP], capture_output=True, env=env, timeout=30)
        self.assertNotEqual(proc.returncode, 0)
        self.assertTrue(proc.stderr.decode().startswith("falha ao executar Sormavine desktop: CommandError {"),
                        proc.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
