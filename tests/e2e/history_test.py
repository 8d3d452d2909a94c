"""The history screen in the real window: a report listed by the fake service
is reopened, drawn by the PDF renderer, saved through the desktop portal's
dialog and released."""
import base64
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from service import FakeServiceProcess  # noqa: E402
from webdriver import Session, host_call  # noqa: E402

APP = os.environ["SORMAVINE_APP"]
PORTAL = os.environ["SORMAVINE_FAKE_PORTAL"]
# Set to keep screenshots of the screens for a person to look at.
SHOTS = os.environ.get("SORMAVINE_SCREENSHOT_DIR")
SECRET = ["service", "com.sormavine.desktop", "username", "refresh-token"]
CALL = "return await host.invoke(%s);"

SAVED = "Cópia salva. Agora você pode anexá-la no aplicativo de sua preferência."


class FakePortalProcess:
    """The portal's file chooser, answering every dialog with `path`."""

    def __init__(self, path):
        self.proc = subprocess.Popen([PORTAL, "file://" + path], stdout=subprocess.PIPE, text=True)
        if self.proc.stdout.readline().strip() != "ready":
            self.proc.kill()
            raise RuntimeError("the fake portal did not start")

    def stop(self):
        """Stops it and returns the requests it saw, as (method, title)."""
        self.proc.terminate()
        out, _ = self.proc.communicate(timeout=10)
        return [tuple(line.split("\t", 1)) for line in out.splitlines()]


class HistoryEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run(["secret-tool", "clear", *SECRET], check=False)
        cls.service = FakeServiceProcess()
        cls.folder = tempfile.mkdtemp()
        cls.target = os.path.join(cls.folder, "copia do laudo.pdf")
        cls.portal = FakePortalProcess(cls.target)

    @classmethod
    def tearDownClass(cls):
        cls.portal.proc.kill()
        cls.service.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)
        subprocess.run(["secret-tool", "clear", *SECRET], check=False)

    def call(self, s, args):
        return s.execute_async(host_call(CALL % args))

    def sign_in(self, s):
        challenge = self.call(s, "'request_whatsapp_code', {input: {phoneE164: '+5511987654321', purpose: 'phone_access'}}")
        self.call(s, "'verify_whatsapp_code', {input: {challengeId: '%s', code: '123456'}}"
                  % challenge["ok"]["challenge_id"])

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
            self.sign_in(s)
            s.execute("location.hash = '#/view/HistoryView'")
            self.assertTrue(s.wait_for(
                "return !!document.querySelector('[aria-label=\"Laudos emitidos\"] button')"))
            row = s.execute("return document.querySelector('[aria-label=\"Laudos emitidos\"] button').innerText")
            self.assertIn("12 semanas e 3 dias · 10 de mar. de 2026", row.replace("\u202f", " "))

            self.shot(s, "history-list.png")
            # The address the renderer fetches names the copy the native side holds.
            s.execute("""
                const original = window.fetch;
                window.__pdfFetches = [];
                window.fetch = (input, init) => {
                    const url = String(input instanceof Request ? input.url : input);
                    if (url.startsWith('sormavine-pdf:')) window.__pdfFetches.push(url);
                    return original(input, init);
                };
                // The renderer reads addresses that are not http(s) through XMLHttpRequest.
                const open = XMLHttpRequest.prototype.open;
                XMLHttpRequest.prototype.open = function (method, url, ...rest) {
                    if (String(url).startsWith('sormavine-pdf:')) window.__pdfFetches.push(String(url));
                    return open.call(this, method, url, ...rest);
                };""")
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
            served = s.execute_async(host_call("""
                const bytes = new Uint8Array(await (await fetch('%s')).arrayBuffer());
                let text = ''; for (const b of bytes) text += String.fromCharCode(b);
                return btoa(text);""" % url))["ok"]
            with open(self.target, "rb") as f:
                self.assertEqual(f.read(), base64.b64decode(served))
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
