"""The page's whole-page states and gates in the real window, against the
standalone fake service and a real Secret Service: sign-in, consent,
onboarding, the shell, a forced sign-out and the embedded catalog."""
import json
import os
import sys
import tempfile
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(__file__))
from page_actions import save_screenshot, sign_on_onboarding  # noqa: E402
from service import FakeServiceProcess  # noqa: E402
from stored_token import clear_stored_token, stored_token  # noqa: E402
from webdriver import Session, host_call, log_file  # noqa: E402

APP = os.environ["SORMAVINE_APP"]
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


def by_text(tag, text):
    # Written out as it is: an escaped "\u00e0" would be six plain characters to XPath.
    return f"//{tag}[normalize-space()={json.dumps(text, ensure_ascii=False)}]"


class Page:
    """The real window through WebDriver, with what these tests look for."""

    def __init__(self, test):
        self.s = Session(APP, log=log_file(test))
        test.addCleanup(self.close)
        test.assertTrue(self.s.wait_for("return document.readyState === 'complete'"))

    def close(self):
        if self.s:
            self.s.close()
            self.s = None

    def wait(self, script, timeout=20):
        if not self.s.wait_for(script, timeout):
            raise AssertionError("the page never showed: " + script + "\n" + self.s.execute("return document.body.innerText"))

    def wait_xpath(self, xpath):
        self.wait("return !!document.evaluate(%s, document, null, 9, null).singleNodeValue" % json.dumps(xpath))

    def click_xpath(self, xpath):
        self.wait_xpath(xpath)
        found = self.s.cmd("POST", "/element", {"using": "xpath", "value": xpath})
        self.s.cmd("POST", f"/element/{found[ELEMENT]}/click", {})

    def text(self):
        return self.s.execute("return document.body.innerText")

    def invoke(self, args):
        return self.s.execute_async(host_call("return await host.invoke(%s);" % args))

    def screenshot(self, name):
        save_screenshot(self.s, name)


class AppRootEndToEnd(unittest.TestCase):
    def setUp(self):
        clear_stored_token()
        self.addCleanup(clear_stored_token)

    def start_service(self, *args):
        self.service = FakeServiceProcess(*args)
        self.addCleanup(self.service.stop)

    def store_a_session(self):
        """Signs in once in a window of its own, which leaves the refresh token in the keyring."""
        page = Page(self)
        challenge = page.invoke("'request_whatsapp_code', {input: {phoneE164: '+5511987654321', purpose: 'phone_access'}}")["ok"]
        page.invoke("'verify_whatsapp_code', {input: {challengeId: '%s', code: '123456'}}" % challenge["challenge_id"])
        profile = page.invoke("'get_me'")
        page.close()
        self.assertIn("ok", profile, profile)

    def consent_then_shell(self, page):
        page.click_xpath(by_text("button", "Autorizar envio à IA e continuar"))

    def sign_on_onboarding(self, page):
        sign_on_onboarding(page.s, page.wait)

    def test_no_stored_session_shows_sign_in(self):
        self.start_service()
        page = Page(self)
        page.wait("return !!document.getElementById('login-phone')")
        self.assertNotIn("Menu do Sormavine", page.s.execute(
            "return [...document.querySelectorAll('nav')].map(n => n.getAttribute('aria-label')).join()"))

    def test_stored_session_consent_onboarding_shell_and_forced_sign_out(self):
        self.start_service()
        self.store_a_session()
        page = Page(self)
        page.wait_xpath(by_text("h1", "Autorizar envio de dados à IA"))
        self.consent_then_shell(page)

        self.sign_on_onboarding(page)

        page.wait("return !!document.querySelector('nav[aria-label=\"Menu do Sormavine\"]')")
        page.wait_xpath(by_text("dt", "Laudos disponíveis"))
        self.assertIn("Essencial", page.text())
        self.assertEqual(page.s.execute("return document.querySelector('#screen-title img').alt"), "Sormavine")
        self.assertEqual(page.s.execute("return [innerWidth, innerHeight]"), [1280, 800])
        page.wait("return document.fonts.status === 'loaded' && document.fonts.check('16px \"Inter Variable\"')")
        page.screenshot("app-home")

        # The service forgets the session: the next command's refresh is refused.
        token = stored_token()
        request = urllib.request.Request(self.service.base_url.rstrip("/") + "/auth/logout",
                                         data=json.dumps({"refresh_token": token}).encode(),
                                         headers={"Content-Type": "application/json"}, method="POST")
        urllib.request.urlopen(request, timeout=10).read()
        page.click_xpath("//nav//button[normalize-space()='Histórico']")
        page.wait("return !!document.getElementById('login-phone')")
        self.assertIn("Sessão expirada.", page.text())
        page.screenshot("app-forced-sign-out")

    def test_banner_when_the_service_has_no_schema(self):
        with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
            f.write("{}")
        self.addCleanup(os.unlink, f.name)
        self.start_service(18080, f.name)
        self.store_a_session()
        page = Page(self)
        self.consent_then_shell(page)
        self.sign_on_onboarding(page)
        page.wait("return !!document.querySelector('[data-catalog-banner]')")
        self.assertIn("Usando o catálogo de formulários embarcado. Tente atualizar antes de iniciar um novo laudo.",
                      page.text())


if __name__ == "__main__":
    unittest.main(verbosity=2)
