"""Sign-in, restore and sign-out through the real executable, the fake service
and a real Secret Service."""
import json
import os
from collections import OrderedDict
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from service import FakeServiceProcess  # noqa: E402
from stored_token import clear_stored_token, stored_token_exists  # noqa: E402
from webdriver import Session, host_call, log_file  # noqa: E402

APP = os.environ["SORMAVINE_APP"]
DEMO_REPORT_ID = "3b9d6c1e-7a2f-4c8b-9e0d-5f6a7b8c9d0e"
CALL = "return await host.invoke(%s);"


class SessionEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = FakeServiceProcess()
        cls.addClassCleanup(cls.service.stop)
        clear_stored_token()

    def setUp(self):
        clear_stored_token()

    def open(self, env=None):
        """A session whose output goes to a file; both end with the test at the latest."""
        log = log_file(self)
        session = Session(APP, env=env, log=log)
        self.addCleanup(session.close)
        self.assertTrue(session.wait_for("return document.readyState === 'complete'"))
        return session, log

    def call(self, session, args):
        return session.execute_async(host_call(CALL % args))

    def test_sign_in_restore_and_sign_out(self):
        s, log = self.open()
        try:
            self.assertEqual(self.call(s, "'bootstrap_session'"), {"ok": {"status": "loggedOut"}})
            # The page sees the members in the order written (the driver's own
            # serialisation does not keep it, so the page writes the text).
            text = s.execute_async(host_call(
                "return JSON.stringify(await host.invoke('request_whatsapp_code', "
                "{input: {phoneE164: '+5511987654321', purpose: 'phone_access'}}));"))["ok"]
            challenge = json.loads(text, object_pairs_hook=OrderedDict)
            self.assertEqual(list(challenge), ["challenge_id", "expires_in_seconds", "resend_after_seconds", "phone_hint"])
            text = s.execute_async(host_call(
                "return JSON.stringify(await host.invoke('verify_whatsapp_code', "
                "{input: {challengeId: '%s', code: '123456'}}));" % challenge["challenge_id"].upper()))["ok"]
            view = json.loads(text, object_pairs_hook=OrderedDict)
            self.assertEqual(list(view), ["user", "needsOnboarding", "expiresInSeconds"])
            self.assertEqual(list(view["user"]), ["id", "fullName", "crm", "crmUf", "rqe", "specialty", "role"])
            self.assertNotIn("token", text)
            self.assertTrue(stored_token_exists())
        finally:
            s.close()

        # A new process restores the session from the keyring.
        s, log2 = self.open()
        try:
            got = self.call(s, "'bootstrap_session'")["ok"]
            self.assertEqual(got["status"], "authenticated")
            self.assertEqual(got["session"]["user"]["role"], view["user"]["role"])
            self.assertEqual(self.call(s, "'logout'"), {"ok": None})
            self.assertFalse(stored_token_exists())
            self.assertEqual(self.call(s, "'bootstrap_session'"), {"ok": {"status": "loggedOut"}})
        finally:
            s.close()
        for path in (log, log2):
            with open(path, "rb") as f:
                output = f.read()
            for secret in (b"123456", b"refresh-", b"access-"):
                self.assertNotIn(secret, output)

    def sign_in(self, s):
        challenge = self.call(s, "'request_whatsapp_code', {input: {phoneE164: '+5511987654321', purpose: 'phone_access'}}")["ok"]
        return self.call(s, "'verify_whatsapp_code', {input: {challengeId: '%s', code: '123456'}}"
                         % challenge["challenge_id"])["ok"]

    def test_report_pdf_served_to_the_page(self):
        s, _ = self.open()
        try:
            self.sign_in(s)
            handle = self.call(s, "'open_report_pdf', {id: '%s'}" % DEMO_REPORT_ID)
            self.assertIn("ok", handle)
            handle = handle["ok"]
            self.assertEqual(handle["url"], "sormavine-pdf://localhost/" + handle["handle"])
            self.assertEqual(handle["fileName"], "laudo-%s.pdf" % DEMO_REPORT_ID)
            got = s.execute_async(host_call("""
                const r = await fetch('%s');
                const body = new Uint8Array(await r.arrayBuffer());
                // An unknown handle is refused; the error reply carries no CORS
                // allowance, so the page sees the fetch fail.
                let missing = 'served';
                try { await fetch('sormavine-pdf://localhost/00000000-0000-4000-8000-000000000000'); }
                catch (e) { missing = 'refused'; }
                return {status: r.status, type: r.headers.get('content-type'),
                        cache: r.headers.get('cache-control'),
                        head: String.fromCharCode(...body.slice(0, 5)), size: body.length, missing};
            """ % handle["url"]))
            self.assertIn("ok", got, got)
            got = got["ok"]
            # A cross-origin reply shows the page only its safelisted headers;
            # the rest of the reply's headers are checked where it is built.
            # That the fetch succeeded at all means the origin was allowed.
            self.assertEqual(got, {"status": 200, "type": "application/pdf", "cache": "no-store",
                                   "head": "%PDF-", "size": got["size"],
                                   "missing": "refused"})
            self.assertGreater(got["size"], 100)
            self.assertEqual(self.call(s, "'discard_report_pdf', {handle: '%s'}" % handle["handle"]), {"ok": None})
            gone = s.execute_async(host_call(
                "try { await fetch('%s'); return 'served'; } catch (e) { return 'refused'; }" % handle["url"]))
            self.assertEqual(gone, {"ok": "refused"})
            self.assertEqual(self.call(s, "'logout'"), {"ok": None})
        finally:
            s.close()

    def test_without_secret_service(self):
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/bus")
        s, _ = self.open(env=env)
        try:
            got = self.call(s, "'bootstrap_session'")["ok"]
            self.assertEqual(got, {"status": "secureStoreUnavailable",
                                   "message": "O cofre seguro do sistema não está disponível. No Linux, inicie "
                                              "uma sessão com Secret Service antes de entrar."})
        finally:
            s.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
