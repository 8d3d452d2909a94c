"""The physician's main path in the real window against the standalone fake
service: sign-in by WhatsApp code, consent, onboarding with a drawn
signature, the shell, the profile screen, sign-out, and account deletion."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from page_actions import (click, find, find_by_text, save_screenshot, stroke, type_into,  # noqa: E402
                          value_of, wait_for_css, wait_for_text)
from service import FakeServiceProcess  # noqa: E402
from stored_token import clear_stored_token, stored_token_exists  # noqa: E402
from webdriver import Session, host_call, log_file  # noqa: E402

APP = os.environ["SORMAVINE_APP"]


class AccountScreensEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = FakeServiceProcess()
        cls.addClassCleanup(cls.service.stop)

    def setUp(self):
        clear_stored_token()
        self.log = log_file(self)
        self.s = Session(APP, log=self.log)
        self.addCleanup(self.s.close)
        self.assertTrue(wait_for_css(self.s, "#login-phone"), "the sign-in screen did not show")

    def tearDown(self):
        self.s.close()
        with open(self.log, "rb") as f:
            output = f.read()
        for secret in (b"123456", b"refresh-", b"access-"):
            self.assertNotIn(secret, output)

    def sign_in(self, shot=False):
        s = self.s
        phone = find(s, "#login-phone")
        type_into(s, phone, "41999999999")
        self.assertEqual(value_of(s, "#login-phone"), "(41) 99999-9999")
        if shot:
            save_screenshot(s, "sign-in")
        click(s, find_by_text(s, "button", "Receber código por WhatsApp"))
        self.assertTrue(wait_for_css(s, "#login-code"))
        self.assertTrue(wait_for_text(s, "Digite o código enviado por WhatsApp para +55 (41) 99999-9999."))
        type_into(s, find(s, "#login-code"), "123456")
        if shot:
            save_screenshot(s, "sign-in-code")
        click(s, find_by_text(s, "button", "Confirmar código"))
        self.assertTrue(wait_for_text(s, "Autorizar envio de dados à IA"), "consent was not asked")
        self.assertTrue(stored_token_exists())

    def accept_consent(self, shot=False):
        if shot:
            save_screenshot(self.s, "consent")
        click(self.s, find_by_text(self.s, "button", "Autorizar envio à IA e continuar"))

    def test_sign_in_onboarding_profile_and_sign_out(self):
        s = self.s
        self.sign_in(shot=True)
        # The privacy link leaves the window alone: it opens in the desktop's browser.
        # The privacy link goes to the desktop's browser: an https address, a
        # new window (which the shell never opens itself), no referrer.
        link = s.execute("const a = document.querySelector('a[target=_blank]');"
                         "return [a.textContent.trim(), a.href, a.rel, a.referrerPolicy];")
        self.assertEqual(link[0], "Política de privacidade")
        self.assertTrue(link[1].startswith("https://") and link[1].endswith("/privacidade.html"), link)
        self.assertIn("noreferrer", link[2])
        self.assertEqual(link[3], "no-referrer")
        self.accept_consent(shot=True)

        self.assertTrue(wait_for_text(s, "Configure seu perfil"), "onboarding did not show")
        name = find(s, "#signature-name")
        s.cmd("POST", f"/element/{name}/clear", {})
        type_into(s, name, "Helena Prado")
        crm = find(s, "#signature-crm")
        s.cmd("POST", f"/element/{crm}/clear", {})
        type_into(s, crm, "12a3456")
        self.assertEqual(value_of(s, "#signature-crm"), "123456")
        s.execute("const uf = document.querySelector('#signature-uf');"
                  "uf.value = 'PR'; uf.dispatchEvent(new Event('change', {bubbles: true}));")
        pad = find(s, "#signature-canvas")
        stroke(s, pad, [(-200, 10), (-150, -30), (-90, 20), (-30, -25), (30, 15), (90, -20), (150, 10)])
        stroke(s, pad, [(-180, 40), (160, 40)])
        self.assertEqual(s.execute("return document.querySelectorAll('#signature-canvas polyline').length;"), 2)
        self.assertTrue(s.wait_for("return !document.querySelector('#signature-save').disabled;"))
        save_screenshot(s, "onboarding")
        click(s, find(s, "#signature-save"))

        self.assertTrue(wait_for_css(s, "nav[aria-label='Menu do Sormavine']"), "the shell did not show")
        stored = s.execute_async(host_call("return await host.invoke('get_doctor_signature');"))["ok"]
        self.assertEqual(len(stored["strokes"]), 2)
        self.assertTrue(all(0 <= p["x"] <= 600 and 0 <= p["y"] <= 250 for st in stored["strokes"] for p in st))

        click(s, find_by_text(s, "button", "Configurações"))
        self.assertTrue(wait_for_css(s, "#settings-full-name"))
        self.assertEqual(value_of(s, "#settings-full-name"), "Helena Prado")
        self.assertEqual(value_of(s, "#settings-crm-uf"), "PR")
        specialty = find(s, "#settings-specialty")
        s.cmd("POST", f"/element/{specialty}/clear", {})
        type_into(s, specialty, "Medicina Fetal")
        click(s, find(s, "button[form=physician-profile-form]"))
        self.assertTrue(s.wait_for(
            "return !document.querySelector('button[form=physician-profile-form]').disabled;"))
        me = s.execute_async(host_call("return await host.invoke('get_me');"))["ok"]
        self.assertEqual(me["user"]["specialty"], "Medicina Fetal")
        save_screenshot(s, "profile")

        click(s, find_by_text(s, "button", "Sair da conta"))
        self.assertTrue(wait_for_css(s, "#login-phone"), "signing out did not return to sign-in")
        self.assertFalse(stored_token_exists())

    def test_delete_account(self):
        s = self.s
        self.sign_in()
        self.accept_consent()
        # Whatever the profile's state, reach the profile screen.
        self.assertTrue(s.wait_for("return !!document.querySelector(\"nav[aria-label='Menu do Sormavine']\")"
                                   " || !!document.querySelector('#signature-save');"))
        if s.execute("return !!document.querySelector('#signature-save');"):
            pad = find(s, "#signature-canvas")
            s.execute("const uf = document.querySelector('#signature-uf');"
                      "uf.value = 'SP'; uf.dispatchEvent(new Event('change', {bubbles: true}));")
            stroke(s, pad, [(-150, 0), (0, 30), (150, -10)])
            click(s, find(s, "#signature-save"))
            self.assertTrue(wait_for_css(s, "nav[aria-label='Menu do Sormavine']"))
        click(s, find_by_text(s, "button", "Configurações"))
        self.assertTrue(wait_for_css(s, "#settings-full-name"))
        click(s, find_by_text(s, "button", "Excluir minha conta"))
        self.assertTrue(wait_for_text(s, "Excluir minha conta?"))
        click(s, find_by_text(s, "button", "Excluir conta"))
        self.assertTrue(wait_for_css(s, "#login-phone"), "deleting did not return to sign-in")
        self.assertFalse(s.execute("return !!document.querySelector('[role=alert]');"))
        self.assertFalse(stored_token_exists())


if __name__ == "__main__":
    unittest.main(verbosity=2)
