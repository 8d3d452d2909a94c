"""The history screen in the real window: a report listed by the fake service
is reopened, drawn by the PDF renderer, saved through the desktop portal's
dialog and released."""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from page_actions import open_menu_entry, served_bytes, sign_in_to_shell, watch_pdf_fetches  # noqa: E402
from service import FakePortalProcess, FakeServiceProcess  # noqa: E402
from stored_token import clear_stored_token  # noqa: E402
from webdriver import Session, host_call  # noqa: E402

APP = os.environ["SORMAVINE_APP"]
# Set to keep screenshots of the screens for a person to look at.
SHOTS = os.environ.get("SORMAVINE_SCREENSHOT_DIR")
CALL = "return await host.invoke(%s);"

SAVED = "Cópia salva. Agora você pode anexá-la no aplicativo de sua preferência."


class HistoryEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        clear_stored_token()
        cls.addClassCleanup(clear_stored_token)
        cls.service = FakeServiceProcess()
        cls.addClassCleanup(cls.service.stop)
        cls.folder = tempfile.mkdtemp()
        cls.addClassCleanup(shutil.rmtree, cls.folder, ignore_errors=True)
        cls.target = os.path.join(cls.folder, "copia do laudo.pdf")
        cls.portal = FakePortalProcess(cls.target)
        cls.addClassCleanup(cls.portal.proc.kill)

    def call(self, s, args):
        return s.execute_async(host_call(CALL % args))

    def click(self, s, text):
        """Clicks the enabled button whose text contains `text`."""
        self.assertTrue(s.wait_for(
            "const b = [...document.querySelectorAll('button')].find(b => !b.disabled && b.textContent.includes(%r));"
            " if (b) b.click(); return !!b;" % text), text)

    def shot(self, s, name):
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            s.screenshot(os.path.join(SHOTS, name))

    def test_reopen_save_and_release_a_report(self):
        s = Session(APP)
        try:
            self.assertTrue(s.wait_for("return document.readyState === 'complete'"))
            sign_in_to_shell(s)
            open_menu_entry(s, "Histórico")
            self.assertTrue(s.wait_for(
                "return !!document.querySelector('[aria-label=\"Laudos emitidos\"] button')"))
            row = s.execute("return document.querySelector('[aria-label=\"Laudos emitidos\"] button').innerText")
            self.assertIn("12 semanas e 3 dias · 10 de mar. de 2026", row.replace("\u202f", " "))

            self.shot(s, "history-list.png")
            # The address the renderer fetches names the copy the native side holds.
            watch_pdf_fetches(s)
            self.click(s, "12 semanas e 3 dias")
            # The renderer has drawn the page: its canvas holds dark pixels.
            self.assertTrue(s.wait_for("""
                const c = document.querySelector('canvas[aria-label="Página 1 do PDF"]');
                if (!c || c.width === 0) return false;
                const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
                for (let i = 0; i < d.length; i += 4) if (d[i] < 100) return true;
                return false;"""))
            self.assertEqual(s.execute("return document.querySelectorAll('canvas').length"), 1)
            fetched = s.execute("return window.__pdfFetches")
            self.assertEqual(len(fetched), 1, fetched)
            url = fetched[0]
            self.assertRegex(url, r"^sormavine-pdf://localhost/[0-9a-f-]{36}$")
            self.shot(s, "history-pdf.png")

            self.click(s, "Salvar para compartilhar")
            self.assertTrue(s.wait_for("return document.body.innerText.includes(%r)" % SAVED))
            with open(self.target, "rb") as f:
                self.assertEqual(f.read(), served_bytes(s, url))
            self.shot(s, "history-pdf-saved.png")

            self.click(s, "Concluir")
            self.assertTrue(s.wait_for(
                "return !!document.querySelector('[aria-label=\"Laudos emitidos\"]') && !document.querySelector('canvas')"))
            gone = s.execute_async(host_call(
                "try { await fetch('%s'); return 'served'; } catch (e) { return 'refused'; }" % url))
            self.assertEqual(gone, {"ok": "refused"})
            self.assertEqual(self.call(s, "'logout'"), {"ok": None})
        finally:
            s.close()
        self.assertEqual(self.portal.stop(), [("SaveFile", "Salvar cópia do laudo")])


if __name__ == "__main__":
    unittest.main(verbosity=2)
