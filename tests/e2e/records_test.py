"""The physician's records through the real executable: patients, clinics,
the profile and the deletion of the account, against the standalone fake
service and a real Secret Service."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from service import FakeServiceProcess  # noqa: E402
from webdriver import Session, host_call  # noqa: E402

APP = os.environ["SORMAVINE_APP"]
SECRET = ["service", "com.sormavine.desktop", "username", "refresh-token"]


def stored_token_exists():
    return subprocess.run(["secret-tool", "lookup", *SECRET], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


class RecordsEndToEnd(unittest.TestCase):
    def setUp(self):
        subprocess.run(["secret-tool", "clear", *SECRET], check=False)
        self.service = FakeServiceProcess()
        self.log = tempfile.NamedTemporaryFile(delete=False).name
        self.s = Session(APP, log=self.log)
        self.assertTrue(self.s.wait_for("return document.readyState === 'complete'"))
        challenge = self.ok("'request_whatsapp_code', {input: {phoneE164: '+5511987654321', purpose: 'phone_access'}}")
        self.ok("'verify_whatsapp_code', {input: {challengeId: '%s', code: '123456'}}" % challenge["challenge_id"])

    def tearDown(self):
        self.s.close()
        self.service.stop()
        os.unlink(self.log)
        subprocess.run(["secret-tool", "clear", *SECRET], check=False)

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


if __name__ == "__main__":
    unittest.main(verbosity=2)
