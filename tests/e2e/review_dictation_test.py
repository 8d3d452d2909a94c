"""Dictation into the report in the real window: the microphone is the test
session's PulseAudio null sink, fed with espeak-ng speech; the standalone fake
service answers the audio with its scripted transcripts and, on finish, the
rewritten document. The dictated report is then checked and emitted."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from page_actions import (click, click_button, find, open_menu_entry, save_screenshot, sign_in_to_shell,  # noqa: E402
                          type_into, wait_for_css)
from service import FakeServiceProcess  # noqa: E402
from sound_server import SINK, needs_sound_server  # noqa: E402
from stored_token import clear_stored_token  # noqa: E402
from webdriver import Session  # noqa: E402

APP = os.environ["SORMAVINE_APP"]
SPEECH = "Fígado de dimensões normais, contornos regulares e ecotextura homogênea."
EDITOR = '[aria-label="Laudo"]'

EDITOR_TEXT = """return Array.from(document.querySelector('[aria-label="Laudo"]').children, c => c.textContent).join('\\n');"""
# Keeps every command the page sends, to read what was emitted. The handler
# object is held, or WebKit may drop it with its replaced postMessage and hand
# out a fresh one.
RECORD = """const handler = window.webkit.messageHandlers.sormavine;
const original = handler.postMessage.bind(handler);
window.__recordedHandler = handler;
window.__sent = [];
handler.postMessage = (text) => {
  window.__sent.push(JSON.parse(text));
  return original(text);
};"""


@needs_sound_server
class ReviewDictationEndToEnd(unittest.TestCase):
    def setUp(self):
        clear_stored_token()
        self.addCleanup(clear_stored_token)
        self.service = FakeServiceProcess()
        self.addCleanup(self.service.stop)
        self.s = Session(APP)
        self.addCleanup(self.s.close)
        self.assertTrue(self.s.wait_for("return document.readyState === 'complete'"))
        self.speech = self.speak(SPEECH)

    def speak(self, text):
        """A WAV file of `text` spoken in Brazilian Portuguese."""
        wav = tempfile.NamedTemporaryFile(suffix=".wav", delete=False).name
        self.addCleanup(os.unlink, wav)
        subprocess.run(["espeak-ng", "-v", "pt-br", "-s", "150", "-w", wav, text], check=True, timeout=30)
        return wav

    def play(self):
        """Plays the speech into the null sink whose monitor is the microphone."""
        player = subprocess.Popen(["paplay", "--latency-msec=50", "--device=" + SINK, self.speech])
        self.addCleanup(player.wait, 30)

    def wait(self, script, timeout=30):
        self.assertTrue(self.s.wait_for(script, timeout), script + "\n" + self.s.execute("return document.body.innerText"))

    def test_dictate_into_the_editor_finish_and_emit(self):
        s = self.s
        sign_in_to_shell(s)
        open_menu_entry(s, "Novo laudo")
        self.assertTrue(wait_for_css(s, "button[aria-label='Abdome total']"))
        click(s, find(s, "button[aria-label='Abdome total']"))
        click_button(s, "Clínica Imagem Paulista")
        self.assertTrue(wait_for_css(s, EDITOR))
        type_into(s, find(s, EDITOR), "FÍGADO")
        s.execute(RECORD)

        click(s, find(s, "button[aria-label='Ditar conclusão']"))
        # The capture dialog opens at once; the service reports its own phase after "ready".
        self.wait("return !!document.querySelector('[role=dialog] [data-captured-speech]')")
        self.play()
        # The service's transcripts grow with the audio it receives.
        self.wait("const box = document.querySelector('[role=dialog] [data-captured-speech]');"
                  " return !!box && box.textContent.startsWith('Fígado de dimensões');")
        self.assertTrue(s.execute("return document.querySelector('.capture-microphone .recording.pulsing') !== null"))
        self.assertEqual(s.execute("return document.querySelector(arguments[0]).getAttribute('aria-disabled')", EDITOR), "true")
        save_screenshot(s, "review-dictation-webkit")

        click_button(s, "Ok")
        self.wait("return !document.querySelector('[role=dialog]')")
        # The document holds the words the service had confirmed when "Ok" was pressed: the box
        # above showed one more, still provisional, so at least "Fígado de".
        text = s.execute(EDITOR_TEXT)
        self.assertTrue(text.startswith("FÍGADO\nFígado de"), text)
        self.assertTrue(SPEECH.startswith(text.split("\n", 1)[1]), text)
        self.wait("return document.querySelector('[aria-label=\"Laudo\"]').getAttribute('aria-disabled') === null")
        self.assertEqual(s.execute("return document.querySelector('.capture-microphone').getAttribute('aria-label')"),
                         "Ditar conclusão")

        # Emission: the identity the check asks for, then the PDF of the dictated report.
        click_button(s, "Avançar")
        self.wait("return document.activeElement?.id === 'patient-name-extracted';")
        type_into(s, find(s, "#patient-name-extracted"), "Ana Souza")
        type_into(s, find(s, "#patient-birthdate-iso-extracted"), "02011990")
        click_button(s, "Conferir laudo")
        self.wait("return !!document.querySelector('canvas[aria-label=\"Página 1 do PDF\"]')", 60)
        sent = s.execute("return window.__sent")
        self.assertEqual([c["args"]["builder"]["body"] for c in sent if c["cmd"] == "start_dictation"], ["FÍGADO"])
        self.assertEqual([c["args"] for c in sent if c["cmd"] == "stop_dictation"], [{"cancel": False}])
        emitted = [c["args"]["input"]["conclusion_override"] for c in sent if c["cmd"] == "generate_report"]
        self.assertEqual(emitted, [text])


if __name__ == "__main__":
    unittest.main(verbosity=2)
