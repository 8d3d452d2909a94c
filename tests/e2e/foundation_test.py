"""The real executable in a real window: bridge replies, channels, policy."""
import http.server
import os
import shutil
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from webdriver import Session, host_call  # noqa: E402


def lightness(css_color):
    """0 (black) to 1 (white), from an rgb() or oklch() computed colour."""
    numbers = [float(n) for n in css_color[css_color.index("(") + 1:-1].replace(",", " ").split()]
    if css_color.startswith("oklch"):
        return numbers[0]
    return sum(numbers[:3]) / (3 * 255)


APP = os.environ["SORMAVINE_APP"]


class CountingServer(http.server.ThreadingHTTPServer):
    hits = 0


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.server.hits += 1
        self.send_response(200)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()
        self.wfile.write(b"x")

    def log_message(self, *args):
        pass


class Foundation(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A desktop that asks for a dark theme: the window stays light.
        cls.config = tempfile.mkdtemp()
        cls.addClassCleanup(shutil.rmtree, cls.config, ignore_errors=True)
        os.makedirs(os.path.join(cls.config, "gtk-3.0"))
        with open(os.path.join(cls.config, "gtk-3.0", "settings.ini"), "w") as f:
            f.write("[Settings]\ngtk-theme-name=Adwaita-dark\ngtk-application-prefer-dark-theme=1\n")
        env = dict(os.environ, XDG_CONFIG_HOME=cls.config)
        cls.s = Session(APP, env=env)
        cls.addClassCleanup(cls.s.close)
        assert cls.s.wait_for("return document.readyState === 'complete' && !!document.querySelector('script[type=module]')")

    def call(self, body):
        return self.s.execute_async(host_call(body))

    def test_page_served_on_app_origin(self):
        self.assertEqual(self.s.execute("return location.href"), "sormavine://localhost/index.html")
        self.assertEqual(self.s.execute("return document.title"), "Sormavine")
        rect = self.s.cmd("GET", "/window/rect")
        self.assertEqual((rect["width"], rect["height"]), (1280, 800))
        # Centred on the 1920 x 1080 test screen (no window frame under Xvfb).
        self.assertEqual((rect["x"], rect["y"]), (320, 140))

    def test_light_whatever_the_desktop_prefers(self):
        got = self.s.execute("return {dark: matchMedia('(prefers-color-scheme: dark)').matches,"
                             " background: getComputedStyle(document.body).backgroundColor,"
                             " color: getComputedStyle(document.body).color}")
        self.assertFalse(got["dark"])
        # The page's palette is light: a white background and near-black text.
        self.assertIn(got["background"], ("rgba(0, 0, 0, 0)", "rgb(255, 255, 255)", "oklch(1 0 0)"))
        self.assertLess(lightness(got["color"]), 0.3)

    def test_minimum_size_holds(self):
        before = self.s.cmd("GET", "/window/rect")
        try:
            self.s.cmd("POST", "/window/rect", {"width": 800, "height": 500})
            rect = self.s.cmd("GET", "/window/rect")
            self.assertGreaterEqual(rect["width"], 1024)
            self.assertGreaterEqual(rect["height"], 640)
            self.s.cmd("POST", "/window/rect", {"width": 1600, "height": 1000})
            rect = self.s.cmd("GET", "/window/rect")
            self.assertEqual((rect["width"], rect["height"]), (1600, 1000))
        finally:
            self.s.cmd("POST", "/window/rect", {"width": before["width"], "height": before["height"],
                                                "x": before["x"], "y": before["y"]})

    def test_runtime_info(self):
        self.assertEqual(self.call("return await host.invoke('runtime_info', {anything: 1});"),
                         {"ok": {"version": "0.1.0", "target": "linux"}})

    def test_refusals_are_plain_text(self):
        got = self.call("return await host.invoke('update_patient', {id: 'x', input: {}});")
        self.assertEqual(got, {"err": "invalid args `id` for command `update_patient`: "
                                      "UUID parsing failed: \"x\" is not a UUID"})
        self.assertEqual(self.call("return await host.invoke('Runtime_info');"),
                         {"err": "command Runtime_info not found"})
        raw = self.s.execute_async(
            "const done = arguments[0];"
            "window.webkit.messageHandlers.sormavine.postMessage('not json').then(done, e => done('rejected'));")
        self.assertIn('"ok":false', raw)

    def test_command_error_object(self):
        # Arguments that do not decode: the plain refusal text.
        got = self.call("return await host.invoke('stop_dictation', {cancel: 'yes'});")
        self.assertEqual(got, {"err": "invalid args `cancel` for command `stop_dictation`: "
                                      "invalid type: string \"yes\", expected a boolean"})
        # A body's failure: the CommandError object, exactly.
        got = self.call("return await host.invoke('open_report_pdf', {id: '3b9d6c1e-7a2f-4c8b-9e0d-5f6a7b8c9d0e'});")
        self.assertEqual(got, {"err": {"code": "unauthorized", "message": "Entre novamente para continuar."}})

    def test_channel_delivers_in_order(self):
        got = self.call("""
            const seen = [];
            const channel = host.openChannel();
            channel.onmessage = (m) => seen.push(m.n);
            const count = await host.invoke('__automation_channel_probe', {events: channel, count: 200});
            for (let i = 0; i < 50 && !channel.isEnded; i++) await new Promise(r => setTimeout(r, 20));
            return {count, seen, ended: channel.isEnded};
        """)
        self.assertEqual(got["ok"]["count"], 200)
        self.assertEqual(got["ok"]["seen"], list(range(200)))
        self.assertTrue(got["ok"]["ended"])

    def test_policy_blocks_inline_script_and_foreign_fetch(self):
        server = CountingServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            port = server.server_address[1]
            got = self.call(f"""
                const violations = [];
                document.addEventListener('securitypolicyviolation', e => violations.push(e.violatedDirective));
                const s = document.createElement('script');
                s.textContent = 'window.__inlineRan = true;';
                document.body.appendChild(s);
                let fetched = 'blocked';
                try {{ await fetch('http://127.0.0.1:{port}/probe'); fetched = 'allowed'; }} catch (e) {{}}
                await new Promise(r => setTimeout(r, 200));
                return {{inline: window.__inlineRan === true, fetched, violations}};
            """)["ok"]
            self.assertFalse(got["inline"])
            self.assertEqual(got["fetched"], "blocked")
            self.assertTrue(any(v.startswith("script-src") for v in got["violations"]), got["violations"])
            self.assertTrue(any(v.startswith("connect-src") for v in got["violations"]), got["violations"])
            self.assertEqual(server.hits, 0)
        finally:
            server.shutdown()


if __name__ == "__main__":
    unittest.main(verbosity=2)
