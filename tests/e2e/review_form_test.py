"""A structured obstetric review in the real window, against the standalone fake
service: an issued first-trimester report reopened from History for
rectification, its form filled (gestational age, a measurement, the
technique and a reference), checked and issued again as a PDF."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from page_actions import find, save_screenshot, sign_on_onboarding, type_into  # noqa: E402
from service import FakeServiceProcess  # noqa: E402
from stored_token import clear_stored_token  # noqa: E402
from webdriver import Session, host_call  # noqa: E402

APP = os.environ["SORMAVINE_APP"]
BACKSPACE = "\ue003"
SCHEMA = os.path.join(os.path.dirname(__file__), "..", "..", "web", "public", "report-schema.json")
CLICK = """const wanted = arguments[0];
const button = [...document.querySelectorAll('button')]
  .find(b => (b.getAttribute('aria-label') || b.textContent.trim()) === wanted && !b.disabled);
if (button) button.click();
return !!button;"""
# A native select changed as the physician's choice changes it.
CHOOSE = """const select = document.getElementById(arguments[0]);
select.value = arguments[1];
select.dispatchEvent(new Event('change', {bubbles: true}));
return select.value;"""


def with_args(script, *args):
    for index, arg in enumerate(args):
        script = script.replace(f"arguments[{index}]", json.dumps(arg, ensure_ascii=False))
    return "return (function () {" + script + "})();"


class ReviewFormEndToEnd(unittest.TestCase):
    def setUp(self):
        clear_stored_token()
        self.service = FakeServiceProcess(report_schema_file=os.path.abspath(SCHEMA))
        self.addCleanup(self.service.stop)
        self.addCleanup(clear_stored_token)
        # Signed in once, in a window of its own: the keyring keeps the session.
        first = Session(APP)
        try:
            self.assertTrue(first.wait_for("return document.readyState === 'complete'"))
            call = lambda args: first.execute_async(host_call("return await host.invoke(%s);" % args))
            challenge = call("'request_whatsapp_code', {input: {phoneE164: '+5511987654321', purpose: 'phone_access'}}")["ok"]
            call("'verify_whatsapp_code', {input: {challengeId: '%s', code: '123456'}}" % challenge["challenge_id"])
        finally:
            first.close()
        self.s = Session(APP)
        self.addCleanup(self.s.close)

    def wait(self, script, timeout=20):
        if not self.s.wait_for(script, timeout):
            raise AssertionError("the page never showed: " + script + "\n" + self.s.execute("return document.body.innerText"))

    def press(self, label, timeout=20):
        self.wait(with_args(CLICK, label), timeout)

    def choose(self, select_id, value):
        self.wait("return !!document.getElementById(%s)" % json.dumps(select_id))
        self.assertEqual(self.s.execute(with_args(CHOOSE, select_id, value)), value)

    def typed(self, element_id, text):
        self.wait("return !!document.getElementById(%s)" % json.dumps(element_id))
        type_into(self.s, find(self.s, "#" + element_id), text)

    def test_rectify_a_structured_obstetric_report_to_the_pdf(self):
        s = self.s
        self.press("Autorizar envio à IA e continuar")
        sign_on_onboarding(s, self.wait)
        self.wait("return !!document.querySelector('nav[aria-label=\"Menu do Sormavine\"]')")
        self.press("Histórico")
        self.press("Retificar laudo")

        # The reopened report is drawn as its form, with the values it was issued with.
        self.wait("return !!document.querySelector('[data-review-form]') && !!document.getElementById('ga_weeks_extracted')", 30)
        self.assertEqual(s.execute("return [document.getElementById('ga_weeks_extracted').value,"
                                   " document.getElementById('ga_days_extracted').value]"), ["12", "3"])
        self.wait("return document.fonts.status === 'loaded'")

        # An entry out of the field's bounds is refused where it was typed; the
        # weeks are then corrected with the keyboard.
        self.typed("ga_weeks_extracted", BACKSPACE * 2 + "3")
        self.wait("return (document.getElementById('gestational-age-errors') || {}).textContent === 'Informe um valor entre 4 e 45.'")
        self.typed("ga_weeks_extracted", BACKSPACE + "13")
        self.wait("return !document.getElementById('gestational-age-errors')")
        self.typed("crl", "68,4")
        self.choose("technical-indication", "follow_up")
        self.choose("technical-equipment", "")

        # A reference changes the draft and is saved as the physician's
        # preference. A save the service refuses is said inside the dialog,
        # whose overlay hides the screen's notices, until a choice is stored.
        self.press("Referências")
        self.service.next_reply("PUT", "me/reference-preferences", 503, "text/plain", "indisponível")
        self.choose("reference-crl", "robinson1975")
        failure = "return document.querySelector('[role=dialog] [data-reference-failure]')?.innerText.trim() ?? null"
        self.wait(failure.replace("return ", "return !!", 1))
        self.assertEqual(s.execute(failure), "O servidor não conseguiu concluir a solicitação.")
        save_screenshot(s, "review-form-reference-failure-webkit")
        self.choose("reference-crl", "intergrowth2014")
        self.choose("reference-crl", "robinson1975")
        self.wait("return !document.querySelector('[data-reference-failure]')")
        self.press("Concluir")
        self.wait("return !document.querySelector('[role=dialog]')")
        save_screenshot(s, "review-form-obstetric-webkit")

        self.choose("rectification-kind", "correcao")
        # While a recalculation is still on its way the check asks to try again in a moment, as a physician would.
        ready = "return document.body.innerText.includes('Dados prontos para emissão')"
        for _ in range(8):
            self.press("Conferir laudo", 40)
            if self.s.wait_for(ready, 5):
                break
        self.wait(ready, 5)
        summary = s.execute("return document.querySelector('section[aria-labelledby=technique-summary-title]').innerText")
        self.assertIn("Acompanhamento evolutivo", summary)
        self.assertIn("Gestação tópica única.", summary)
        save_screenshot(s, "review-form-final-webkit")
        self.press("Gerar PDF", 40)
        self.wait("return !!document.querySelector('canvas[aria-label^=\"Página 1\"]')", 60)

        profile = s.execute_async(host_call("return await host.invoke('get_me');"))["ok"]
        self.assertEqual(profile["reference_preferences"].get("crl"), "robinson1975")


if __name__ == "__main__":
    unittest.main(verbosity=2)
