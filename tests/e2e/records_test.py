"""The physician's records through the real executable: patients, clinics,
the profile and the deletion of the account, against the standalone fake
service and a real Secret Service; then the patients and clinics screens as
the physician uses them, the logo picked through the desktop portal's dialog."""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from page_actions import (click, click_button, find, find_by_text, find_xpath, open_menu_entry,  # noqa: E402
                          save_screenshot, sign_in_to_shell, type_into, value_of, wait_for_css)
from pictures import write_png  # noqa: E402
from service import FakePortalProcess, FakeServiceProcess  # noqa: E402
from stored_token import clear_stored_token, stored_token_exists  # noqa: E402
from webdriver import Session, host_call, log_file  # noqa: E402

APP = os.environ["SORMAVINE_APP"]
PORTAL = os.environ.get("SORMAVINE_FAKE_PORTAL")


class RecordsEndToEnd(unittest.TestCase):
    def setUp(self):
        clear_stored_token()
        self.addCleanup(clear_stored_token)
        self.service = FakeServiceProcess()
        self.addCleanup(self.service.stop)
        self.s = Session(APP, log=log_file(self))
        self.addCleanup(self.s.close)
        self.assertTrue(self.s.wait_for("return document.readyState === 'complete'"))
        challenge = self.ok("'request_whatsapp_code', {input: {phoneE164: '+5511987654321', purpose: 'phone_access'}}")
        self.ok("'verify_whatsapp_code', {input: {challengeId: '%s', code: '123456'}}" % challenge["challenge_id"])

    def invoke(self, args):
        return self.s.execute_async(host_call("return await host.invoke(%s);" % args))

    def ok(self, args):
        got = self.invoke(args)
        self.assertIn("ok", got, got)
        return got["ok"]

    def search(self, query):
        return self.ok("'search_patients', {query: %r}" % query)["patients"]

    def test_a_patient_is_created_found_updated_and_deleted(self):
        created = self.ok("'create_patient', {input: {fullName: 'Lúcia Helena Prado', "
                          "birthdateIso: '1984-07-19', cpf: null}}")
        self.assertEqual(created["full_name"], "Lúcia Helena Prado")
        self.assertIsNone(created["cpf"])
        # Found by a part of the name, typed without the accent and with blanks.
        self.assertEqual([p["id"] for p in self.search("  lucia helena\u00a0")], [created["id"]])

        updated = self.ok("'update_patient', {id: '%s', input: ['Lúcia H. Prado', '529.982.247-25', "
                          "'1984-07-19']}" % created["id"].upper())
        self.assertEqual(updated["id"], created["id"])
        self.assertEqual(updated["cpf"], "529.982.247-25")
        self.assertEqual([p["full_name"] for p in self.search("529.982")], ["Lúcia H. Prado"])

        refused = self.invoke("'create_patient', {input: {fullName: 'Sem data'}}")
        self.assertIsInstance(refused.get("err"), str, refused)

        self.assertEqual(self.ok("'delete_patient', {id: '%s'}" % created["id"]),
                         {"deleted": True, "id": created["id"]})
        self.assertEqual(self.search("Prado"), [])
        self.assertEqual(self.invoke("'delete_patient', {id: '%s'}" % created["id"]),
                         {"err": {"code": "patient_not_found", "message": "Paciente não encontrado.", "status": 404}})

    def test_clinics_profile_and_account_deletion(self):
        clinic = self.ok("'create_clinic'")
        listed = self.ok("'activate_clinic', {id: '%s'}" % clinic["id"])
        self.assertEqual([c["is_active"] for c in listed], [False, True])
        saved = self.ok("'update_clinic_by_id', {id: '%s', input: {label: 'Filial', name: 'Clínica Sul', "
                        "address: 'Rua A, 10', phone: '(11) 3000-2000', whatsapp: '', email: '', website: '', "
                        "cnpj: '', reportRetentionYears: 25}}" % clinic["id"])
        self.assertEqual((saved["name"], saved["report_retention_years"]), ("Clínica Sul", 25))
        self.assertEqual(self.ok("'get_me'")["clinic"]["id"], clinic["id"])
        self.assertEqual(len(self.ok("'archive_clinic', {id: '%s'}" % clinic["id"])), 1)

        profile = self.ok("'update_profile', {input: {fullName: 'Dra. Helena P. Prado', crm: '123456', "
                          "crmUf: 'SP', specialty: 'Radiologia'}}")
        self.assertEqual(profile["user"]["full_name"], "Dra. Helena P. Prado")
        self.assertIsNone(profile["user"]["rqe"])

        self.assertTrue(stored_token_exists())
        self.assertEqual(self.ok("'delete_account'"), None)
        self.assertFalse(stored_token_exists())
        self.assertEqual(self.invoke("'get_me'"),
                         {"err": {"code": "unauthorized", "message": "Entre novamente para continuar."}})
        self.assertEqual(self.ok("'bootstrap_session'"), {"status": "loggedOut"})

    def test_report_templates_are_saved_updated_listed_and_deleted(self):
        saved = self.ok("'save_report_template', {input: {name: 'Abdome normal', report_kind: 'abdome_total', "
                        "body: 'FÍGADO\\nSem alterações.'}}")
        self.assertEqual((saved["name"], saved["revision"], saved["body"]), ("Abdome normal", 1, "FÍGADO\nSem alterações."))
        update = "'save_report_template', {input: {id: '%s', revision: %d, name: 'Abdome total normal', " \
                 "report_kind: 'abdome_total', body: 'FÍGADO'}}"
        self.assertEqual(self.invoke(update % (saved["id"], 0))["err"]["code"], "template_conflict")
        updated = self.ok(update % (saved["id"], 1))
        self.assertEqual((updated["id"], updated["revision"]), (saved["id"], 2))
        self.assertEqual(self.ok("'list_report_templates', {examples: false}")["templates"], [updated])
        self.assertEqual(len(self.ok("'list_report_templates', {examples: true}")["templates"]), 1)
        self.assertEqual(self.ok("'delete_report_template', {id: '%s'}" % saved["id"]), {})
        self.assertEqual(self.invoke("'delete_report_template', {id: '%s'}" % saved["id"]),
                         {"err": {"code": "template_not_found", "message": "Modelo não encontrado.", "status": 404}})
        self.assertEqual(self.ok("'list_report_templates', {examples: false}")["templates"], [])


def logo_colour(x, y):
    """A teal square on white, so a preview shows something."""
    return (13, 148, 136) if 60 <= x < 180 and 30 <= y < 90 else (255, 255, 255)


# Run by hand, outside scripts/test-session.sh, the screens are skipped without
# the fake portal; inside it (as CTest runs them), a missing portal fails them.
@unittest.skipUnless(PORTAL or os.environ.get("SORMAVINE_IN_TEST_SESSION"), "needs the fake desktop portal")
class RecordScreensEndToEnd(unittest.TestCase):
    def setUp(self):
        self.assertTrue(PORTAL, "SORMAVINE_FAKE_PORTAL names no fake desktop portal")
        clear_stored_token()
        self.addCleanup(clear_stored_token)
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.png = os.path.join(self.folder, "logo clínica.png")
        write_png(self.png, 240, 120, logo_colour)
        self.service = FakeServiceProcess()
        self.addCleanup(self.service.stop)
        self.portal = FakePortalProcess(self.png)
        self.addCleanup(self.portal.proc.kill)
        self.s = Session(APP)
        self.addCleanup(self.s.close)
        self.assertTrue(self.s.wait_for("return document.readyState === 'complete'"))

    def wait(self, script, what):
        self.assertTrue(self.s.wait_for(script), what + "\n" + self.s.execute("return document.body.innerText"))

    def row(self, name):
        """Clicks the clinic's row in the list."""
        self.wait("const b = [...document.querySelectorAll('ul.divide-y > li > button')]"
                  ".find(b => !b.disabled && b.querySelector('span span')?.textContent === %r);"
                  " if (b) b.click(); return !!b;" % name, name)

    def invoke(self, args):
        got = self.s.execute_async(host_call("return await host.invoke(%s);" % args))
        self.assertIn("ok", got, got)
        return got["ok"]

    def test_a_clinic_with_a_picked_logo_is_added_and_activated_and_a_patient_created(self):
        s = self.s
        sign_in_to_shell(s)
        first = self.invoke("'get_me'")["clinic"]

        open_menu_entry(s, "Clínicas")
        self.assertTrue(wait_for_css(s, "#clinic-profile-form"))
        click_button(s, "Adicionar clínica")
        self.wait("return document.querySelectorAll('ul.divide-y > li').length === 2"
                  " && document.querySelector('#clinic-name').value === ''", "the new clinic did not open")

        type_into(s, find(s, "#clinic-name"), "Clínica Horizonte")
        type_into(s, find(s, "#clinic-whatsapp"), "11987654321")
        self.assertEqual(value_of(s, "#clinic-whatsapp"), "(11) 98765-4321")
        # The component kit opens its menus on a real pointer press.
        click(s, find_by_text(s, "button", "Adicionar"))
        self.wait("return !!document.querySelector('[role=menuitem]')", "the menu of fields did not open")
        click(s, find_xpath(s, "//*[@role='menuitem'][normalize-space(.)='CNPJ']"))
        self.assertTrue(wait_for_css(s, "#clinic-cnpj"))
        type_into(s, find(s, "#clinic-cnpj"), "11222333000181")
        self.assertEqual(value_of(s, "#clinic-cnpj"), "11.222.333/0001-81")
        click_button(s, "Salvar")
        self.wait("return [...document.querySelectorAll('button')].some(b => b.textContent.trim() === 'Salvar' && !b.disabled)"
                  " && document.body.innerText.includes('(11) 98765-4321')", "the save did not end")

        click_button(s, "Adicionar logo")
        self.wait("return [...document.querySelectorAll('button')].some(b => b.textContent.trim() === 'Trocar logo')",
                  "the logo was not uploaded")
        preview = s.execute("const i = document.querySelector('img[alt=\"Logo da clínica\"]');"
                            " return i && [i.naturalWidth, i.naturalHeight];")
        self.assertEqual(preview, [240, 120])

        listed = self.invoke("'list_clinics'")
        added = next(c for c in listed if c["id"] != first["id"])
        self.assertEqual((added["name"], added["whatsapp"], added["cnpj"], added["has_logo"], added["is_active"]),
                         ("Clínica Horizonte", "(11) 98765-4321", "11.222.333/0001-81", True, True))
        served = self.invoke("'get_clinic_logo', {clinicId: '%s'}" % added["id"])
        self.assertRegex(served, r"^data:image/(jpeg|png);base64,")

        # Another clinic, then the new one again: each row activates its clinic.
        self.row(first["name"])
        self.wait("return document.querySelector('#clinic-name').value === %r" % first["name"], "the first clinic did not open")
        self.row("Clínica Horizonte")
        self.wait("return document.querySelector('#clinic-name').value === 'Clínica Horizonte'", "the new clinic did not open")
        self.assertEqual(self.invoke("'get_me'")["clinic"]["id"], added["id"])
        self.wait("return document.querySelectorAll('ul img').length === 1", "the listed logo did not show")
        save_screenshot(s, "clinics")

        open_menu_entry(s, "Pacientes")
        self.wait("return !!document.querySelector('#patient-search')", "the patients screen did not show")
        click_button(s, "Nova paciente")
        self.assertTrue(wait_for_css(s, "#patient-full-name"))
        type_into(s, find(s, "#patient-full-name"), "Lúcia Helena Prado")
        # The date field is filled as its picker would.
        s.execute("const d = document.querySelector('#patient-birthdate'); d.value = '1984-07-19';"
                  " d.dispatchEvent(new Event('input', {bubbles: true}));")
        type_into(s, find(s, "#patient-cpf"), "52998224724")
        self.wait("return document.querySelector('#patient-cpf-error')?.textContent === 'CPF inválido.'", "no CPF message")
        cpf = find(s, "#patient-cpf")
        s.cmd("POST", f"/element/{cpf}/clear", {})
        type_into(s, cpf, "52998224725")
        self.assertEqual(value_of(s, "#patient-cpf"), "529.982.247-25")
        save_screenshot(s, "patient-dialog")
        click_button(s, "Salvar paciente")
        self.wait("return !document.querySelector('#patient-full-name')"
                  " && document.body.innerText.includes('Nascimento: 19/07/1984')", "the patient was not listed")
        found = self.invoke("'search_patients', {query: 'Lúcia'}")["patients"]
        self.assertEqual([(p["full_name"], p["birthdate"]) for p in found], [("Lúcia Helena Prado", "1984-07-19")])
        save_screenshot(s, "patients")

        self.assertEqual(self.portal.stop(), [("OpenFile", "Selecionar logomarca da clínica")])


if __name__ == "__main__":
    unittest.main(verbosity=2)
