"""The training screen in the real window: a kind is chosen, a picture of an
example report is picked through the desktop portal's dialog and uploaded,
its status follows the fake service's analysis while the screen polls, and
the sample opens with what it taught."""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from page_actions import (click, find, find_by_text, open_menu_entry, save_screenshot,  # noqa: E402
                          sign_in_to_shell, type_into, wait_for_text)
from pictures import write_png  # noqa: E402
from service import FakePortalProcess, FakeServiceProcess  # noqa: E402
from stored_token import clear_stored_token  # noqa: E402
from webdriver import Session  # noqa: E402

APP = os.environ["SORMAVINE_APP"]
SAMPLES = "//h3[starts-with(normalize-space(.), 'Amostras adicionadas')]"


def page_colour(x, y):
    """A page-shaped picture: white margins, a dark heading bar and dark bars standing for lines of text."""
    inside = 20 <= x < 220
    dark = inside and (30 <= y < 40 or (60 <= y < 280 and y % 16 < 6))
    return (40, 40, 40) if dark else (250, 250, 250)


class TrainingEndToEnd(unittest.TestCase):
    def setUp(self):
        clear_stored_token()
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder, True)
        picture = os.path.join(self.folder, "exemplo de laudo.png")
        write_png(picture, 240, 320, page_colour)
        self.service = FakeServiceProcess()
        self.addCleanup(self.service.stop)
        self.portal = FakePortalProcess(picture)
        self.addCleanup(self.portal.proc.kill)
        self.s = Session(APP)
        self.addCleanup(self.s.close)
        self.assertTrue(self.s.wait_for("return document.readyState === 'complete'"))

    def samples_heading(self):
        return self.s.execute("return document.evaluate(arguments[0], document, null, 9, null)"
                              ".singleNodeValue?.textContent.trim() ?? null;", SAMPLES)

    def test_upload_a_sample_and_watch_it_learned(self):
        s = self.s
        sign_in_to_shell(s)
        open_menu_entry(s, "Treinamento")
        self.assertTrue(wait_for_text(s, "Escolha o tipo de laudo antes de adicionar exemplos."))
        type_into(s, find(s, "input[aria-label='Buscar tipo de laudo']"), "obstétrico 1")
        self.assertEqual(s.execute("return [...document.querySelectorAll('main .grid button')].map(b => b.textContent.trim());"),
                         ["Obstétrico 1º trim."])
        save_screenshot(s, "training-picker")
        click(s, find_by_text(s, "button", "Obstétrico 1º trim."))
        self.assertTrue(s.wait_for("return document.evaluate(%r, document, null, 9, null).singleNodeValue?"
                                   ".textContent.trim() === 'Amostras adicionadas · 0';" % SAMPLES))
        self.assertIn("Suas amostras adicionadas para esse tipo de laudo aparecerão aqui.", s.execute(
            "return document.body.innerText"))

        # Every status the row shows, as the page renders it.
        s.execute("""window.__statuses = [];
            new MutationObserver(() => {
                const now = [...document.querySelectorAll('main button span.font-semibold')]
                    .map(e => e.textContent.trim()).join();
                if (now && window.__statuses.at(-1) !== now) window.__statuses.push(now);
            }).observe(document.querySelector('main'), {subtree: true, childList: true, characterData: true});""")
        # The dialog answers with the picture; the upload comes back queued,
        # and each poll of the screen moves the analysis one step on.
        click(s, find_by_text(s, "button", "Arquivos"))
        self.assertTrue(s.wait_for("return window.__statuses.at(-1) === 'Incorporada';"),
                        s.execute("return window.__statuses;"))
        self.assertEqual(s.execute("return window.__statuses;"), ["Na fila", "Analisando", "Incorporada"])
        self.assertEqual(self.samples_heading(), "Amostras adicionadas · 1")
        self.assertTrue(wait_for_text(s, "Padrão pronto · versão 1"))
        self.assertFalse(s.execute("return document.body.innerText.includes('Aprendendo com as amostras');"))
        self.assertNotIn("Enviando amostras…", s.execute("return document.body.innerText"))
        self.assertIn("Laudo de exemplo com biometria fetal e conclusão resumida.", s.execute("return document.body.innerText"))
        save_screenshot(s, "training-kind")

        click(s, find_by_text(s, "span", "Incorporada"))
        self.assertTrue(wait_for_text(s, "Referência · Incorporada"))
        # The original is the re-encoded copy the program sent, shown as a picture.
        self.assertTrue(s.wait_for("const img = document.querySelector('img[alt=\"Documento original\"]');"
                                   " return !!img && img.complete && img.naturalWidth === 240;"))
        self.assertTrue(s.execute("return document.querySelector('img[alt=\"Documento original\"]').src"
                                  ".startsWith('data:image/jpeg;base64,');"))
        click(s, find_by_text(s, "summary", "O que esta amostra ensina"))
        self.assertTrue(wait_for_text(s, "Página 1 · Redação"))
        save_screenshot(s, "training-sample")
        click(s, find_by_text(s, "button", "Voltar às amostras"))
        self.assertTrue(wait_for_text(s, "Amostras adicionadas · 1"))

        calls = self.portal.stop()
        self.assertEqual([method for method, _ in calls], ["OpenFile"], calls)


if __name__ == "__main__":
    unittest.main(verbosity=2)
