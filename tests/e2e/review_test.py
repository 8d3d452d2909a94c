"""The review screen in the real window against the standalone fake service:
the paper editor's restyling and caret under WebKit's own editing, the
physician's main path — a kind picked, the report written, checked and
issued, its PDF seen and saved, then rectified from the history — emissions
the service refuses, whose reasons stay in view, and a check's errors on
what the identity step does not draw, listed there with their way to a fix."""
import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from page_actions import (click, click_button, find, open_menu_entry, save_screenshot, served_bytes,  # noqa: E402
                          sign_in_to_shell, type_into, wait_for_css, wait_for_text, watch_pdf_fetches)
from service import FakePortalProcess, FakeServiceProcess  # noqa: E402
from stored_token import clear_stored_token  # noqa: E402
from webdriver import Session, host_call  # noqa: E402

APP = os.environ["SORMAVINE_APP"]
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
SAVED = "Cópia salva. Agora você pode anexá-la no aplicativo de sua preferência."
PAGE_DRAWN = """const c = document.querySelector('canvas[aria-label="Página 1 do PDF"]');
if (!c || c.width === 0) return false;
const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
for (let i = 0; i < d.length; i += 4) if (d[i] < 100) return true;
return false;"""
ROWS = """return [...document.querySelectorAll('[aria-label="Laudos emitidos"] > div')].map(row =>
  [...row.querySelectorAll('button span.truncate')].map(e => e.textContent.trim()));"""

WRITTEN = ["FÍGADO", "Fígado: dimensões normais.", "", "CONCLUSÃO:", "Exame normal."]
# Whether the element is wholly inside the shell's scrolling content, as the physician sees it.
IN_VIEW = """const e = document.querySelector(%r);
if (!e) return false;
const r = e.getBoundingClientRect(), m = document.getElementById('main-content').getBoundingClientRect();
return r.height > 0 && r.top >= m.top && r.bottom <= m.bottom;"""
NOTICE = "#review-screen-notice"
SERVER_ERROR = "O servidor não conseguiu concluir a solicitação."
ISSUED_BUT_UNAVAILABLE = ("O laudo foi emitido e pode ter sido cobrado, mas o PDF não pôde ser aberto. "
                          "Não gere novamente: recupere a cópia no Histórico.")
ALREADY_ISSUED = "Este laudo já foi emitido. Recupere a cópia no Histórico."
ROW_COUNT = """return document.querySelectorAll('[aria-label="Laudos emitidos"] > div').length === %d;"""


class ReviewEndToEnd(unittest.TestCase):
    def setUp(self):
        clear_stored_token()
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder, True)
        self.target = os.path.join(folder, "laudo emitido.pdf")
        self.service = FakeServiceProcess()
        self.addCleanup(self.service.stop)
        self.portal = FakePortalProcess(self.target)
        self.addCleanup(self.portal.proc.kill)
        self.s = Session(APP)
        self.addCleanup(self.s.close)
        self.assertTrue(self.s.wait_for("return document.readyState === 'complete'"))

    def wait(self, script, what):
        self.assertTrue(self.s.wait_for(script), what + ":\n" + self.s.execute("return document.body.innerText"))

    def open_editor(self, kind="Abdome total"):
        """Signs in, picks a kind on "Novo laudo" and its clinic, and leaves the caret in the empty editor."""
        s = self.s
        sign_in_to_shell(s)
        watch_pdf_fetches(s)
        open_menu_entry(s, "Novo laudo")
        self.assertTrue(wait_for_css(s, f"button[aria-label='{kind}']"))
        click(s, find(s, f"button[aria-label='{kind}']"))
        click_button(s, "Clínica Imagem Paulista")
        self.assertTrue(wait_for_css(s, '[aria-label="Laudo"]'))
        click(s, find(s, '[aria-label="Laudo"]'))

    def test_editor_restyles_in_place_and_keeps_the_caret(self):
        s = self.s
        self.open_editor()
        editor = find(s, '[aria-label="Laudo"]')
        type_into(s, editor, "FÍGADO" + ENTER + "Baço homogêneo")
        self.assertEqual(s.execute(LINES), [["heading", "FÍGADO", None], ["paragraph", "Baço homogêneo", None]])
        # The caret after "Baço", then a colon typed there: the line becomes a measurement in place.
        s.execute("""const line = document.querySelector('[aria-label="Laudo"]').children[1];
            document.getSelection().collapse(line.firstChild, 4);""")
        type_into(s, editor, ":")
        self.assertEqual(s.execute(LINES)[1], ["measurement", "Baço: homogêneo", "Baço:"])
        self.assertEqual(s.execute(CARET), [1, 5])
        type_into(s, editor, BACKSPACE)
        self.assertEqual(s.execute(LINES)[1], ["paragraph", "Baço homogêneo", None])
        self.assertEqual(s.execute(CARET), [1, 4])
        save_screenshot(s, "review-editor-webkit")

    def next_reply(self, path, status, content_type, body):
        """The service answers the next POST to `path` with `status` and `body`."""
        self.service.next_reply("POST", path, status, content_type, body)

    def next_emission_reply(self, status, body):
        """The service answers the next emission with `status` and a plain-text `body`."""
        self.next_reply("generate-report", status, "text/plain", body)

    def notice_in_view(self, text):
        self.wait("return (document.querySelector(%r)?.innerText ?? '').includes(%r) && (function () {%s})();"
                  % (NOTICE, text, IN_VIEW % NOTICE), f"the notice {text!r} is not in view")

    def test_refused_emissions_keep_their_reason_in_view(self):
        s = self.s
        self.open_editor()
        type_into(s, find(s, '[aria-label="Laudo"]'), ENTER.join(WRITTEN))
        click_button(s, "Avançar")
        self.wait("return document.activeElement?.id === 'patient-name-extracted';", "the name was not asked")
        type_into(s, find(s, "#patient-name-extracted"), "Ana Souza")
        type_into(s, find(s, "#patient-birthdate-iso-extracted"), "02011990")

        # The service is unavailable: the final review stays, its reason brought up past the document.
        self.next_emission_reply(503, "Service Unavailable")
        click_button(s, "Conferir laudo")
        self.notice_in_view(SERVER_ERROR)
        self.assertEqual(s.execute("return document.querySelector(%r).getAttribute('role');" % NOTICE), "alert")
        save_screenshot(s, "review-final-503")

        # Issued, but its PDF did not arrive: emitting again could charge twice.
        self.next_emission_reply(200, "not a PDF")
        click_button(s, "Gerar PDF")
        self.notice_in_view(ISSUED_BUT_UNAVAILABLE)
        self.wait("return [...document.querySelectorAll('button')].some(b => b.textContent.trim() === 'Gerar PDF' && b.disabled);",
                  "emitting is not locked")
        save_screenshot(s, "review-final-issued-but-unavailable")

        # Dismissed, the notice goes; the reason for the locked button and the way to the copy stay.
        click_button(s, "Dispensar aviso")
        self.wait("return !document.querySelector(%r);" % NOTICE, "the notice was not dismissed")
        self.assertEqual(s.execute("return document.querySelector('[data-emission-locked] p').textContent.trim();"),
                         ALREADY_ISSUED)
        save_screenshot(s, "review-final-locked")
        click_button(s, "Abrir histórico")
        self.wait("return document.getElementById('screen-title').textContent.trim() === 'Histórico';",
                  "History did not open")

    def listed_and_focused(self, messages):
        """The notices list `messages` in order, each in view, and the first has the focus."""
        self.wait("""const listed = [...document.querySelectorAll('[data-review-notices] [role=alert]')];
            const wanted = %s;
            return listed.length === wanted.length && wanted.every((text, i) => listed[i].innerText.includes(text))
              && listed.every(e => { const r = e.getBoundingClientRect(),
                                          m = document.getElementById('main-content').getBoundingClientRect();
                                     return r.height > 0 && r.top >= m.top && r.bottom <= m.bottom; })
              && document.activeElement === listed[0] && listed[0].id === 'review-unplaced-notice';"""
                  % json.dumps(messages, ensure_ascii=False), f"{messages!r} are not listed in view, the first focused")

    def test_identity_step_lists_what_it_does_not_draw(self):
        s = self.s
        self.open_editor("Obstétrico 2º/3º trim.")
        type_into(s, find(s, '[aria-label="Laudo"]'), "Feto único, cefálico.")
        click_button(s, "Avançar")
        self.wait("return document.activeElement?.id === 'patient-name-extracted';", "the name was not asked")
        type_into(s, find(s, "#patient-name-extracted"), "Ana Souza")
        type_into(s, find(s, "#patient-birthdate-iso-extracted"), "02011990")

        # From here every check answers two errors: on a reference setting and
        # on a form field, neither drawn by the identity step nor by the editor.
        # The review also checks in the background after each recalculation,
        # so the service is given more answers than the checks will take.
        messages = ["Confira a referência do peso fetal.", "Informe o BCF."]
        issue = lambda key, message: {"severity": "error", "field": key, "message": message, "source_id": "e2e",
                                      "obligation_level": "required", "applicability": "always", "policy": "block",
                                      "target": {"route": "review", "field_keys": [key]}}
        answer = json.dumps({"ready": False, "issues": [issue("references.efw", messages[0]), issue("bcf", messages[1])]})
        for _ in range(20):
            self.next_reply("validate-report", 200, "application/json", answer)
        click_button(s, "Conferir laudo")
        self.listed_and_focused(messages)
        self.assertTrue(s.execute("return !!document.getElementById('patient-name-extracted');"))
        save_screenshot(s, "review-identity-step-notices")

        # The reference's notice opens the references dialog from the step, on its setting.
        click_button(s, "Abrir referências")
        self.wait("return document.activeElement?.id === 'reference-efw';", "the references did not open on the setting")
        save_screenshot(s, "review-identity-step-references")
        click_button(s, "Concluir")
        self.wait("return !document.querySelector('[role=dialog]');", "the references did not close")

        # Back in the editor, the same check lists the same errors the same way.
        click_button(s, "Voltar")
        self.assertTrue(wait_for_css(s, '[aria-label="Laudo"]'))
        click_button(s, "Avançar")
        self.listed_and_focused(messages)

    def see_and_save_the_pdf(self, shot):
        """The issued report's PDF is drawn, saved through the dialog as the
        bytes the program serves, and released by "Concluir"."""
        s = self.s
        self.wait(PAGE_DRAWN, "the PDF was not drawn")
        fetched = s.execute("return window.__pdfFetches;")
        self.assertEqual(len(fetched), 1, fetched)
        click_button(s, "Salvar para compartilhar")
        self.assertTrue(wait_for_text(s, SAVED))
        save_screenshot(s, shot)
        with open(self.target, "rb") as f:
            self.assertEqual(f.read(), served_bytes(s, fetched[0]))
        os.unlink(self.target)
        click_button(s, "Concluir")
        self.assertEqual(s.execute_async(host_call(
            "try { await fetch('%s'); return 'served'; } catch (e) { return 'released'; }" % fetched[0])),
            {"ok": "released"})
        s.execute("window.__pdfFetches = [];")

    def test_issue_save_and_rectify_from_history(self):
        s = self.s
        self.open_editor()
        editor = find(s, '[aria-label="Laudo"]')
        type_into(s, editor, ENTER.join(WRITTEN))
        self.assertEqual([kind for kind, _, _ in s.execute(LINES)], ["heading", "measurement", "space", "heading", "paragraph"])
        save_screenshot(s, "review-editor")

        # The check asks who the patient is before anything goes to the service.
        click_button(s, "Avançar")
        self.wait("return document.activeElement?.id === 'patient-name-extracted';", "the name was not asked")
        type_into(s, find(s, "#patient-name-extracted"), "Ana Souza")
        type_into(s, find(s, "#patient-birthdate-iso-extracted"), "02011990")
        self.assertEqual(s.execute("return document.querySelector('#patient-birthdate-iso-extracted').value;"), "02/01/1990")
        click_button(s, "Conferir laudo")
        self.see_and_save_the_pdf("review-pdf-saved")
        self.wait("return document.querySelector('#screen-title img')?.alt === 'Sormavine';", "home did not show")

        # The history lists the new report first; rectifying it reopens it as written.
        open_menu_entry(s, "Histórico")
        self.wait(ROW_COUNT % 2, "the new report is not listed")
        self.assertEqual(s.execute(ROWS)[0][0], "Abdome total")
        click(s, find(s, '[aria-label="Laudos emitidos"] button[aria-label="Retificar laudo"]'))
        self.assertTrue(wait_for_css(s, '[aria-label="Laudo"]'), "the rectification did not open")
        self.assertEqual([text for _, text, _ in s.execute(LINES)], WRITTEN)
        save_screenshot(s, "review-rectification")
        # A rectification asks again who the patient is, and what kind of change it is.
        click_button(s, "Avançar")
        self.wait("return !!document.getElementById('rectification-kind');", "the classification was not asked")
        self.assertIn("Ana Souza\n02/01/1990", s.execute("return document.querySelector('main').innerText"))
        s.execute("const k = document.getElementById('rectification-kind');"
                  "k.value = 'correcao'; k.dispatchEvent(new Event('change', {bubbles: true}));")
        click_button(s, "Conferir laudo")
        self.see_and_save_the_pdf("review-rectification-pdf-saved")
        self.wait(ROW_COUNT % 3, "history did not show the rectification")
        self.assertEqual(s.execute("return document.getElementById('screen-title').textContent.trim();"), "Histórico")
        self.assertIn("Correção", " ".join(s.execute(ROWS)[0]))
        self.assertEqual([method for method, _ in self.portal.stop()], ["SaveFile", "SaveFile"])


if __name__ == "__main__":
    unittest.main()
