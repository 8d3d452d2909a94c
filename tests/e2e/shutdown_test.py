"""Closing the window while a request is still in flight ends the process at once and cleanly."""
import os
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from service import FakeServiceProcess  # noqa: E402
from webdriver import Session, host_call  # noqa: E402

APP = os.environ["SORMAVINE_APP"]
STALLED_REPORT_ID = "0d5a8f7e-2c4b-4a19-8e6d-3f2b1c0a9e8d"


class Shutdown(unittest.TestCase):
    def test_closing_the_window_during_a_stalled_request(self):
        service = FakeServiceProcess()
        folder = tempfile.mkdtemp()
        result = os.path.join(folder, "exit")
        # The driver starts this wrapper, which records how the program ended.
        wrapper = os.path.join(folder, "app.sh")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\nulimit -c 0\n"$SORMAVINE_APP" "$@"\ncode=$?\n'
                    'date +%%s.%%N > "%s.tmp"; echo "$code" >> "%s.tmp"; mv "%s.tmp" "%s"\n'
                    % (result, result, result, result))
        os.chmod(wrapper, os.stat(wrapper).st_mode | stat.S_IEXEC)
        s = Session(wrapper)
        try:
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
            try:
                s.cmd("DELETE", "/window", timeout=10)
            except Exception:
                pass  # the driver may lose the browser before it answers
            deadline = time.time() + 10
            while not os.path.exists(result) and time.time() < deadline:
                time.sleep(0.05)
            self.assertTrue(os.path.exists(result), "the program did not end")
            with open(result) as f:
                ended_at, code = f.read().split()
            self.assertEqual(code, "0")
            self.assertLess(float(ended_at) - closed_at, 1.5)
        finally:
            s.close()
            service.stop()
            subprocess.run(["secret-tool", "clear", "service", "com.sormavine.desktop", "username", "refresh-token"],
                           check=False)


if __name__ == "__main__":
    unittest.main(verbosity=2)
