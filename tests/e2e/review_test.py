"""The review screen in the real window against the standalone fake service:
the paper editor's restyling and caret under WebKit's own editing."""
import base64
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from service import FakeServiceProcess  # noqa: E402
from webdriver import Session, host_call  # noqa: E402

APP = os.environ["SORMAVINE_APP"]
SECRET = ["service", "com.sormavine.desktop", "username", "refresh-token"]
CALL = "return await host.invoke(%s);"
ENTER = "\ue007"
BACKSPACE = "\ue003"

LINES = """return Array.from(document.querySelector('[aria-label="Laudo"]').children,
  c => [c.dataset.kind, c.textContent, c.querySelector('strong') ? c.querySelector('strong').textContent : null]);"""
# The caret as [line index, offset within the line's text].
CARET = """const el = document.querySelector('[aria-label="Laudo"]');
const range = document.getSelection().getRangeAt(0);
const line = Array.from(el.children).findIndex(c => c.contains(range.startContainer));
const before = document.createRange();
before.setStart(el.children[line], 0);
before.setEnd(range.startContainer, range.startOffset);
return [line, before.toString().length];"""
CLINIC = {"id": "8c1d2e3f-4a5b-4c6d-8e7f-9a0b1c2d3e4f", "label": "Consultório", "is_active": True,
          "name": "Clínica Imagem Paulista", "address": "Av. Paulista, 1000", "phone": "(11) 3000-1000",
          "whatsapp": None, "email": None, "website": None, "cnpj": None, "has_logo": False,
          "report_retention_years": 20}
PROFILE = {"user": {"id": "6f1c2b8e-4d3a-4e5f-9a7b-1c2d3e4f5a6b", "full_name": "Helena Prado", "crm": "123456",
                    "crm_uf": "SP", "rqe": None, "specialty": "Radiologia", "role": "physician"},
           "clinic": CLINIC, "clinics": [CLINIC],
           "account": {"plan_code": "pro", "plan_name": "Profissional", "monthly_cents": 0, "balance_cents": 19500,
                       "next_report_cents": 500, "reports_this_month": 1, "spent_this_month_cents": 500,
                       "reports_affordable": 39, "tiers": [{"min_qty": 1, "unit_price_cents": 500}]},
           "needs_onboarding": False, "signature_configured": True, "equipment": [], "reference_preferences": {}}
# The program does not answer the profile yet; the page's bridge answers it
# itself, and every other command goes to the program and the fake service.
STAND_IN = """const answers = arguments[0];
const handler = window.webkit.messageHandlers.sormavine;
const original = handler.postMessage.bind(handler);
handler.postMessage = (text) => {
  const cmd = JSON.parse(text).cmd;
  if (cmd in answers) return Promise.resolve(JSON.stringify({ok: true, value: answers[cmd]}));
  return original(text);
};"""
CLICK = """const wanted = arguments[0];
const button = Array.from(document.querySelectorAll('button')).find(b => b.textContent.trim() === wanted && !b.disabled);
if (button) button.click();
return !!button;"""


class ReviewEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = FakeServiceProcess()
        subprocess.run(["secret-tool", "clear", *SECRET], check=False)
        cls.s = Session(APP)
        assert cls.s.wait_for("return document.readyState === 'complete'")
        call = lambda args: cls.s.execute_async(host_call(CALL % args))
        challenge = call("'request_whatsapp_code', {input: {phoneE164: '+5511987654321', purpose: 'phone_access'}}")["ok"]
        call("'verify_whatsapp_code', {input: {challengeId: '%s', code: '123456'}}" % challenge["challenge_id"])
        cls.s.execute(STAND_IN, {"get_me": PROFILE})

    @classmethod
    def tearDownClass(cls):
        try:
            cls.s.execute_async(host_call(CALL % "'logout'"))
        finally:
            cls.s.close()
            cls.service.stop()

    def click(self, label):
        self.assertTrue(self.s.wait_for(lambda_script(CLICK, label)), self.s.execute("return document.body.innerText"))

    def type_into(self, css, text):
        element = self.s.cmd("POST", "/element", {"using": "css selector", "value": css})
        element_id = next(iter(element.values()))
        self.s.cmd("POST", f"/element/{element_id}/value", {"text": text})

    def open_editor(self):
        # The review alone, with a blank report of the catalog's first kind (the
        # picker needs the learned style guide, which the program cannot fetch yet).
        self.s.execute("location.hash = '#/view/ReviewView';")
        self.click("Clínica Imagem Paulista")
        self.assertTrue(self.s.wait_for("return !!document.querySelector('[aria-label=\"Laudo\"]')"))

    def screenshot(self, name):
        folder = os.environ.get("SORMAVINE_SCREENSHOTS")
        if folder:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(base64.b64decode(self.s.cmd("GET", "/screenshot")))

    def test_editor_restyles_in_place_and_keeps_the_caret(self):
        self.open_editor()
        self.type_into('[aria-label="Laudo"]', "FÍGADO" + ENTER + "Baço homogêneo")
        self.assertEqual(self.s.execute(LINES), [["heading", "FÍGADO", None], ["paragraph", "Baço homogêneo", None]])
        # The caret after "Baço", then a colon typed there: the line becomes a measurement in place.
        self.s.execute("""const line = document.querySelector('[aria-label="Laudo"]').children[1];
            document.getSelection().collapse(line.firstChild, 4);""")
        self.type_into('[aria-label="Laudo"]', ":")
        self.assertEqual(self.s.execute(LINES)[1], ["measurement", "Baço: homogêneo", "Baço:"])
        self.assertEqual(self.s.execute(CARET), [1, 5])
        self.type_into('[aria-label="Laudo"]', BACKSPACE)
        self.assertEqual(self.s.execute(LINES)[1], ["paragraph", "Baço homogêneo", None])
        self.assertEqual(self.s.execute(CARET), [1, 4])
        self.screenshot("review-editor-webkit.png")


def lambda_script(script, arg):
    """A script for `wait_for`, with its one argument written in."""
    import json
    return "return (function () {" + script.replace("arguments[0]", json.dumps(arg)) + "})();"


if __name__ == "__main__":
    unittest.main()
