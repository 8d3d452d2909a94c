"""Replies that come long after their call: several calls are held by the
service while the page churns through garbage and sends nothing for longer
than WebKit keeps its idle JavaScript context, then they are answered, round
after round, with the page's next call made before or after the answers. The
program must survive every round and each call must settle with its own reply.

SORMAVINE_LATE_REPLY_ROUNDS sets the number of rounds (default 3)."""
import http.server
import json
import os
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from stored_token import clear_stored_token  # noqa: E402
from webdriver import Session, host_call  # noqa: E402

APP = os.environ["SORMAVINE_APP"]
ROUNDS = int(os.environ.get("SORMAVINE_LATE_REPLY_ROUNDS", "3"))
CALLS = 3
# Longer than WebKit keeps an idle JavaScript context for script messages (10 s).
IDLE_SECONDS = 12


class HoldingService(http.server.ThreadingHTTPServer):
    """Holds every code request until released; answers each with an error
    that names the phone it was asked for. Anything else is refused at once."""

    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", 18080), HoldingHandler)
        self.lock = threading.Condition()
        self.held = 0
        self.generation = 0

    def hold(self):
        with self.lock:
            self.held += 1
            generation = self.generation
            self.lock.notify_all()
            # Bounded, so that a test that fails early cannot leave threads behind.
            self.lock.wait_for(lambda: self.generation != generation, timeout=120)
            self.held -= 1

    def wait_held(self, count, timeout=30):
        with self.lock:
            return self.lock.wait_for(lambda: self.held >= count, timeout=timeout)

    def release(self):
        with self.lock:
            self.generation += 1
            self.lock.notify_all()


class HoldingHandler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0") or 0))
        if self.path != "/v1/auth/whatsapp/request":
            return self.answer(404, {"error": "not_found", "message": "Não encontrado."})
        phone = json.loads(body or b"{}").get("phone_e164", "?")
        self.server.hold()
        self.answer(429, {"error": "too_many_requests", "message": "Aguarde " + phone})

    def do_GET(self):
        self.answer(404, {"error": "not_found", "message": "Não encontrado."})


def phone(round_number, call):
    return "+55119876%02d%03d" % (round_number, call)


class LateReplies(unittest.TestCase):
    def setUp(self):
        clear_stored_token()
        self.addCleanup(clear_stored_token)
        self.service = HoldingService()
        threading.Thread(target=self.service.serve_forever, daemon=True).start()
        self.addCleanup(self.service.server_close)
        self.addCleanup(self.service.shutdown)
        self.addCleanup(self.service.release)
        self.s = Session(APP)
        self.addCleanup(self.s.close)
        self.assertTrue(self.s.wait_for("return document.readyState === 'complete'"))

    def burst(self, count=200):
        """Many calls at once, each a long message: the program's side of the
        bridge makes and drops a value for every one."""
        reply = self.s.execute_async(host_call(
            "const pad = 'x'.repeat(1000);\n"
            "const all = Array.from({length: %d}, () => host.invoke('runtime_info', {}));\n"
            "const handler = window.webkit.messageHandlers.sormavine;\n"
            "const raw = Array.from({length: %d}, (_, i) =>\n"
            "  handler.postMessage(JSON.stringify({id: 'burst-' + i, cmd: 'runtime_info', args: {}, pad: pad + i})));\n"
            "return (await Promise.all(all)).length + (await Promise.all(raw)).length;" % (count // 2, count // 2)))
        self.assertEqual(reply, {"ok": count})

    def start_calls(self, round_number):
        """Puts CALLS code requests in flight; each settles into window.__late."""
        calls = ", ".join("'%s'" % phone(round_number, i) for i in range(CALLS))
        self.s.execute_async(host_call(
            "window.__late = window.__late || {};\n"
            "window.__late[%d] = [];\n"
            "[%s].forEach((p, i) => host.invoke('request_whatsapp_code', {input: {phoneE164: p, purpose: 'phone_access'}})\n"
            "  .then(v => { window.__late[%d][i] = {ok: v}; }, e => { window.__late[%d][i] = {err: e}; }));\n"
            "return true;" % (round_number, calls, round_number, round_number)))

    def churn(self, seconds):
        """The page allocates and drops objects without calling the program."""
        self.s.execute(
            "window.__churn = setInterval(() => { let junk = [];"
            " for (let i = 0; i < 20000; i++) junk.push({i, text: 'x' + i, list: [i, i + 1]});"
            " window.__kept = junk.length; }, 20);")
        time.sleep(seconds)
        self.s.execute("clearInterval(window.__churn);")

    def call_now(self):
        """One more call, answered at once; the program must still answer."""
        reply = self.s.execute_async(host_call("return await host.invoke('runtime_info');"))
        self.assertEqual(reply, {"ok": {"version": "0.1.0", "target": "linux"}})

    def test_replies_held_past_the_idle_context_reach_their_calls(self):
        for round_number in range(ROUNDS):
            with self.subTest(round=round_number):
                self.burst()
                self.start_calls(round_number)
                self.assertTrue(self.service.wait_held(CALLS), "the calls did not reach the service")
                self.churn(IDLE_SECONDS)
                # Half the rounds call again first, so the late replies meet a
                # fresh context; the others answer into no context at all.
                if round_number % 2 == 0:
                    self.call_now()
                self.service.release()
                self.assertTrue(self.s.wait_for(
                    "const r = (window.__late || {})[%d] || [];"
                    " return r.filter(x => x !== undefined).length === %d;" % (round_number, CALLS), 30),
                    "the late replies did not all arrive")
                self.burst()
                settled = self.s.execute("return window.__late[%d];" % round_number)
                for i, outcome in enumerate(settled):
                    self.assertEqual(outcome["err"]["code"], "too_many_requests")
                    self.assertEqual(outcome["err"]["message"], "Aguarde " + phone(round_number, i))
                    self.assertEqual(outcome["err"]["status"], 429)
                self.call_now()


if __name__ == "__main__":
    unittest.main()
