"""A new report in editor mode in the real window, against the standalone fake
service: the clinic step, an exam image picked through the desktop portal and
read by the service, the patient's identity, and the emission."""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from page_actions import click, find, open_menu_entry, save_screenshot, sign_in_to_shell, type_into  # noqa: E402
from pictures import write_png  # noqa: E402
from service import FakePortalProcess, FakeServiceProcess  # noqa: E402
from stored_token import clear_stored_token  # noqa: E402
from webdriver import Session, host_call, log_file  # noqa: E402

APP = os.environ["SORMAVINE_APP"]
ENTER = "\ue007"
CLICK = """const wanted = arguments[0];
const button = [...document.querySelectorAll('button')]
  .find(b => (b.getAttribute('aria-label') || b.textContent.trim()) === wanted && !b.disabled);
if (button) button.click();
return !!button;"""


def exam_frame(x, y, width=320):
    """An ultrasound frame's look: a bright wedge on a dark field."""
    level = 200 if abs(x - width // 2) < y // 2 else 20
    return (level, level, level)


class ReviewScanEndToEnd(unittest.TestCase):
    def setUp(self):
        clear_stored_token()
        self.addCleanup(clear_stored_token)
        self.service = FakeServiceProcess()
        self.addCleanup(self.service.stop)
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        self.image = os.path.join(folder, "exame fígado.png")
        write_png(self.image, 320, 240, exam_frame)
        self.portal = FakePortalProcess(self.image)
        self.addCleanup(lambda: self.portal.proc.poll() is None and self.portal.stop())
        self.s = Session(APP, log=log_file(self))
        self.addCleanup(self.s.close)
        self.assertTrue(self.s.wait_for("return document.readyState === 'complete'"))

    def wait(self, script, timeout=20):
        if not self.s.wait_for(script, timeout):
            raise AssertionError("the page never showed: " + script + "\n" + self.s.execute("return document.body.innerText"))

    def wait_text(self, text, timeout=20):
        self.wait("return document.body.innerText.includes(%r);" % text, timeout)

    def press(self, label, timeout=20):
        script = "return (function () {" + CLICK.replace("arguments[0]", repr(label)) + "})();"
        self.wait(script, timeout)

    def editor_text(self):
        return self.s.execute("return document.querySelector('[aria-label=\"Laudo\"]').innerText")

    def test_clinic_step_scan_identity_and_emission(self):
        s = self.s
        sign_in_to_shell(s)
        open_menu_entry(s, "Novo laudo")
        # The picker fetches the kind's learned style and hands a blank report over in editor mode.
        self.press("Abdome total")
        self.wait("return [...document.querySelectorAll('h2')].some(h => h.textContent === 'Clínica')")
        self.wait("return document.fonts.status === 'loaded'")
        # The side menu opens under the pointer and with focus: both go to the step itself.
        s.cmd("POST", "/actions", {"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                                                 "actions": [{"type": "pointerMove", "duration": 0, "x": 900, "y": 500}]}]})
        s.execute("document.getElementById('screen-title').focus();")
        self.wait("return !document.querySelector('nav[aria-label=\"Menu do Sormavine\"]').matches(':hover, :focus-within')")
        save_screenshot(s, "review-clinic-step")
        self.press("Clínica Imagem Paulista")
        self.wait("return !!document.querySelector('[aria-label=\"Laudo\"]')")
        self.assertFalse(s.execute("return [...document.querySelectorAll('h2')].some(h => h.textContent === 'Clínica')"))

        editor = find(s, '[aria-label="Laudo"]')
        click(s, editor)
        type_into(s, editor, "FÍGADO" + ENTER + "Contornos regulares." + ENTER + ENTER + "CONCLUSÃO:" + ENTER +
                  "Exame normal.")

        # The scan: the portal answers with the test's image, the service reads it,
        # and its measurements go in before the text.
        self.press("Escanear nova imagem")
        self.wait("return document.querySelector('[aria-label=\"Laudo\"]').innerText.startsWith('Lobo hepático direito: 142 mm')", 40)
        lines = [line for line in self.editor_text().split("\n") if line]
        self.assertEqual(lines, ["Lobo hepático direito: 142 mm", "FÍGADO", "Contornos regulares.", "CONCLUSÃO:",
                                 "Exame normal."])
        self.assertEqual(self.portal.stop(), [("OpenFile", "Selecionar imagens ou arquivos PDF do exame")])
        save_screenshot(s, "review-scanned")

        self.press("Avançar", 40)
        self.wait("return document.activeElement && document.activeElement.id === 'patient-name-extracted'")
        type_into(s, find(s, "#patient-name-extracted"), "Joana Prado")
        birth = find(s, "#patient-birthdate-iso-extracted")
        type_into(s, birth, "3102")
        self.wait_text("Complete a data de nascimento.")
        s.cmd("POST", f"/element/{birth}/clear", {})
        type_into(s, birth, "02011990")
        self.assertEqual(s.execute("return document.getElementById('patient-birthdate-iso-extracted').value"), "02/01/1990")
        save_screenshot(s, "review-identity")
        self.press("Conferir laudo", 40)
        # Checked at the service, the patient resolved, and the report issued: the PDF shows.
        self.wait("return !!document.querySelector('canvas[aria-label^=\"Página 1\"]')", 60)

    def test_a_picked_file_is_read_then_discarded(self):
        s = self.s
        sign_in_to_shell(s)
        call = lambda body: s.execute_async(host_call(body))  # noqa: E731
        picked = call("return await host.invoke('pick_worksheet_files', {current: []});")
        self.assertEqual(len(picked.get("ok") or []), 1, picked)
        staged = picked["ok"][0]
        # An opaque picture is staged re-encoded as JPEG.
        self.assertEqual((staged["fileName"], staged["kind"]), ("exame fígado.jpg", "image"))
        read = ("return await host.invoke('process_worksheet', "
                "{ids: [%r], context: {report_kind: 'abdome_total', patient_id: 'p-1'}});")
        reading = call(read % staged["id"])
        self.assertIn("ok", reading, reading)
        self.assertEqual(call("return await host.invoke('discard_worksheet_file', {id: %r});" % staged["id"]),
                         {"ok": None})
        gone = call(read % staged["id"])
        self.assertEqual(gone.get("err", {}).get("code"), "staged_file_not_found", gone)
        self.assertEqual(self.portal.stop(), [("OpenFile", "Selecionar imagens ou arquivos PDF do exame")])


if __name__ == "__main__":
    unittest.main(verbosity=2)
