"""How the process and its page end: closing the window while a request is in flight, through
WebDriver or through the window manager, ends the process at once and cleanly; a crashed web
process brings the page back."""
import contextlib
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from openbox import running_openbox  # noqa: E402
from service import FakeServiceProcess  # noqa: E402
from stored_token import clear_stored_token  # noqa: E402
from webdriver import Session, host_call  # noqa: E402

APP = os.environ["SORMAVINE_APP"]
STALLED_REPORT_ID = "0d5a8f7e-2c4b-4a19-8e6d-3f2b1c0a9e8d"


# Far below what holding on to the stalled request would take (the service
# never answers; the client waits a minute before giving up), and far above
# what the clean exit needs on a loaded machine.
EXIT_BOUND_SECONDS = 10


class Shutdown(unittest.TestCase):
    def close_during_a_stalled_request(self, close):
        """Signs in, leaves a request the service never answers, calls
        `close(session)` and checks the program ended at once with status 0."""
        # Each cleanup is taken on as its thing starts: a session that does
        # not start still stops the service.
        with contextlib.ExitStack() as cleanup:
            service = FakeServiceProcess()
            cleanup.callback(service.stop)
            cleanup.callback(clear_stored_token)
            s = Session(APP)
            cleanup.callback(s.close)
            self.assertTrue(s.wait_for("return document.readyState === 'complete'"))
            challenge = s.execute_async(host_call(
                "return await host.invoke('request_whatsapp_code', "
                "{input: {phoneE164: '+5511987654321', purpose: 'phone_access'}});"))["ok"]
            s.execute_async(host_call(
                "return await host.invoke('verify_whatsapp_code', {input: {challengeId: '%s', code: '123456'}});"
                % challenge["challenge_id"]))
            # Left waiting: the service never answers this one.
            s.execute_async(host_call(
                "host.invoke('open_report_pdf', {id: '%s'}); "
                "await new Promise(r => setTimeout(r, 500)); return true;" % STALLED_REPORT_ID))
            closed_at = time.time()
            close(s)
            ended = s.wait_ended(30)
            self.assertIsNotNone(ended, "the program did not end")
            ended_at, code = ended
            self.assertEqual(code, 0)
            print("ended %.2f s after the close" % (ended_at - closed_at))
            self.assertLess(ended_at - closed_at, EXIT_BOUND_SECONDS)

    def test_closing_the_window_during_a_stalled_request(self):
        def close(s):
            try:
                s.cmd("DELETE", "/window", timeout=10)
            except Exception:
                pass  # the driver may lose the browser before it answers
        self.close_during_a_stalled_request(close)

    def test_closing_the_window_through_the_window_manager_during_a_stalled_request(self):
        """As a user does: the window manager asks the window to close
        (WM_DELETE_WINDOW), which WebDriver's own close never goes through."""
        with running_openbox():
            def close(s):
                listed = subprocess.run(["wmctrl", "-l"], capture_output=True, text=True).stdout
                self.assertIn("Sormavine", listed)
                subprocess.run(["wmctrl", "-c", "Sormavine"], check=True, timeout=10)
            self.close_during_a_stalled_request(close)

    def test_a_crashed_web_process_loads_the_page_again(self):
        s = Session(APP)
        try:
            self.assertTrue(s.wait_for("return document.readyState === 'complete'"))
            web_processes = [pid for pid in descendants(s.driver.pid) if process_name(pid) == "WebKitWebProces"]
            self.assertTrue(web_processes, "no web process found")
            for pid in web_processes:
                os.kill(pid, signal.SIGKILL)
            # The driver ends its session on a crash, so the page is watched
            # from outside: loading it again starts a new web process
            # (generous, for a loaded machine).
            deadline = time.time() + 60
            reloaded = False
            while time.time() < deadline and not reloaded:
                time.sleep(0.2)
                reloaded = any(process_name(pid) == "WebKitWebProces" and pid not in web_processes
                               for pid in descendants(s.driver.pid))
            self.assertTrue(reloaded, "the page did not come back")
        finally:
            program = [pid for pid in descendants(s.driver.pid) if process_name(pid) == "sormavine-deskt"]
            # The driver dropped its session at the crash and may leave the
            # program running, which then does not end with the session; no
            # window of it may stay for the next test.
            s.close(expect_exit=False)
            for pid in program:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def descendants(pid):
    """Every process below `pid`, found through /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, ValueError, IndexError):
                continue
            children.setdefault(parent, []).append(int(entry))
    found, queue = [], [pid]
    while queue:
        for child in children.get(queue.pop(), []):
            found.append(child)
            queue.append(child)
    return found


if __name__ == "__main__":
    unittest.main(verbosity=2)
