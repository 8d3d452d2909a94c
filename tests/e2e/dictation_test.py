"""Dictation in the real window: the page starts a session through the bridge,
speech plays into the test session's PulseAudio source, the standalone fake
service answers the audio it receives with transcripts, and the page gets
every event in order, then the reply."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(__file__))
from service import FakeServiceProcess  # noqa: E402
from sound_server import SINK, needs_sound_server  # noqa: E402
from stored_token import clear_stored_token  # noqa: E402
from webdriver import Session, host_call  # noqa: E402

APP = os.environ["SORMAVINE_APP"]
SPEECH = "Fígado de dimensões normais, contornos regulares e ecotextura homogênea."

# Starts the session and keeps, in arrival order, every event and then the
# reply, so the test can read the order the page saw.
START = """
const log = [];
window.__dictation = log;
const events = host.openChannel();
events.onmessage = (event) => log.push({event});
host.invoke('start_dictation', {events, builder: {type: 'builder', report_kind: 'abdome_total',
                                                  extracted: {}, auto_intent: true, body: 'Exame realizado.'}})
  .then((value) => log.push({reply: value}), (error) => log.push({error}));
"""


@needs_sound_server
class DictationEndToEnd(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="sormavine-dictation-")
        self.addCleanup(shutil.rmtree, self.temp, ignore_errors=True)
        self.speech = os.path.join(self.temp, "speech.wav")
        subprocess.run(["espeak-ng", "-v", "pt-br", "-s", "150", "-w", self.speech, SPEECH], check=True)
        self.player = None
        clear_stored_token()
        self.addCleanup(clear_stored_token)
        self.service = FakeServiceProcess()
        self.addCleanup(self.service.stop)
        self.s = Session(APP)
        self.addCleanup(self.s.close)
        self.assertTrue(self.s.wait_for("return document.readyState === 'complete'"))
        challenge = self.ok("'request_whatsapp_code', {input: {phoneE164: '+5511987654321', purpose: 'phone_access'}}")
        self.ok("'verify_whatsapp_code', {input: {challengeId: '%s', code: '123456'}}" % challenge["challenge_id"])

    def tearDown(self):
        if self.player:
            self.player.terminate()
            self.player.wait(10)

    def ok(self, args):
        got = self.s.execute_async(host_call("return await host.invoke(%s);" % args))
        self.assertIn("ok", got, got)
        return got["ok"]

    def connections(self):
        """What the service's dictation sockets have seen."""
        with urllib.request.urlopen(self.service.base_url + "test/dictation", timeout=10) as reply:
            return json.loads(reply.read())

    def wait_ready_event(self):
        return self.s.wait_for("return (window.__dictation || [])"
                               ".some(e => e.event && e.event.type === 'ready')")

    def test_the_page_dictates_and_gets_every_event_before_the_reply(self):
        self.player = subprocess.Popen(["paplay", "--latency-msec=50", "--device=" + SINK, self.speech])
        self.s.execute_async(host_call(START))
        # The service answers each half second of audio it received.
        self.assertTrue(self.s.wait_for("return (window.__dictation || [])"
                                        ".filter(e => e.event && e.event.type === 'transcript').length >= 2"),
                        self.s.execute("return window.__dictation"))
        self.assertIsNone(self.ok("'stop_dictation', {cancel: false}"))
        self.assertTrue(self.s.wait_for("return window.__dictation.some(e => !('event' in e))"))
        log = self.s.execute("return window.__dictation")

        self.assertEqual(log[-1], {"reply": None}, log)
        events = [entry["event"] for entry in log[:-1]]
        self.assertEqual(events[0], {"type": "ready"})
        self.assertEqual(events[1], {"type": "status", "phase": "transcribing"})
        transcripts = [e for e in events[2:] if e["type"] == "transcript"]
        self.assertEqual(events[2:2 + len(transcripts)], transcripts, "transcripts come together, in order")
        words = SPEECH.split()
        for n, event in enumerate(transcripts, start=1):
            self.assertEqual(event["confirmed"], " ".join(words[:n]))
            self.assertEqual(set(event), {"type", "confirmed", "provisional", "display_body", "cursor_utf16",
                                          "display_cursor_utf16"})
        confirmed = transcripts[-1]["confirmed"]
        rest = events[2 + len(transcripts):]
        self.assertEqual([e["type"] for e in rest], ["status", "document", "done"])
        self.assertEqual(rest[0]["phase"], "formatting")
        self.assertEqual(rest[1]["body"], "Exame realizado.\n" + confirmed)
        self.assertEqual(rest[1]["captured_speech"], confirmed)

        # The slot is free again: a second session can start and be cancelled.
        self.s.execute_async(host_call(START))
        self.assertTrue(self.s.wait_for("return window.__dictation.length >= 1"))
        self.assertIsNone(self.ok("'stop_dictation', {cancel: true}"))
        self.assertTrue(self.s.wait_for("return window.__dictation.some(e => !('event' in e))"))
        self.assertEqual(self.s.execute("return window.__dictation.at(-1)"), {"reply": None})

    def test_a_session_whose_page_died_is_cancelled_and_the_reloaded_page_dictates(self):
        self.s.execute_async(host_call(START))
        self.assertTrue(self.wait_ready_event(), self.s.execute("return window.__dictation"))
        before = self.connections()
        self.assertEqual(before["opened"] - before["ended"], 1, before)
        pages = [pid for pid, _, name in self.s.processes() if name.startswith("WebKitWebProces")]
        self.assertTrue(pages, "no web process found")
        for pid in pages:
            os.kill(pid, signal.SIGKILL)

        # The session is cancelled as when the window closes: its Close frame
        # reaches the service, and the connection ends.
        deadline = time.time() + 30
        seen = before
        while time.time() < deadline and seen["ended"] < seen["opened"]:
            time.sleep(0.1)
            seen = self.connections()
        self.assertEqual(seen["ended"], seen["opened"], seen)
        self.assertEqual(seen["closed_by_client"], before["closed_by_client"] + 1, seen)

        # The program loads the page again, which can start a new dictation at
        # once. The driver ended its session with the page; a new one drives
        # the page the program loaded.
        self.s = self.s.attach_again()
        self.addCleanup(self.s.close, expect_exit=False)
        self.assertTrue(self.s.wait_for("return document.readyState === 'complete'", timeout=60))
        self.s.execute_async(host_call(START))
        self.assertTrue(self.wait_ready_event(), self.s.execute("return window.__dictation"))
        self.assertIsNone(self.ok("'stop_dictation', {cancel: true}"))
        self.assertTrue(self.s.wait_for("return window.__dictation.some(e => !('event' in e))"))
        self.assertEqual(self.s.execute("return window.__dictation.at(-1)"), {"reply": None})


if __name__ == "__main__":
    unittest.main()
