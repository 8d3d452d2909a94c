"""A small W3C WebDriver client for WebKitWebDriver driving the real executable."""
import json
import os
import signal
import socket
import subprocess
import time
import urllib.error
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def processes():
    """Every process, as (pid, parent pid, process group, name)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        found.append((int(entry), int(fields[1]), int(fields[2]), name))
    return found


class WebDriverError(Exception):
    pass


class Session:
    """Starts WebKitWebDriver, opens a session on `binary`, closes both on exit."""

    def __init__(self, binary, env=None, timeout=60, log=None, args=()):
        """`log`: a file that receives everything the driver and the program print
        (by default SORMAVINE_E2E_LOG, when set); `args`: the program's arguments."""
        log = log or os.environ.get("SORMAVINE_E2E_LOG")
        self.port = free_port()
        self.log = open(log, "wb") if log else subprocess.DEVNULL
        # A process group of its own: the program and its web processes are
        # the driver's descendants, and none may outlive a failed start.
        self.driver = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}"],
            stdout=self.log, stderr=self.log, env=env or os.environ.copy(), process_group=0)
        self.base = f"http://127.0.0.1:{self.port}"
        self.id = None
        try:
            deadline = time.time() + 15
            while True:
                try:
                    self._request("GET", "/status")
                    break
                except Exception:
                    if time.time() > deadline:
                        raise
                    time.sleep(0.1)
            caps = {"capabilities": {"alwaysMatch": {
                "webkitgtk:browserOptions": {"binary": binary, "args": list(args)}}}}
            value = self._request("POST", "/session", caps, timeout=timeout)
            self.id = value["sessionId"]
            self._request("POST", f"/session/{self.id}/timeouts", {"script": 20000})
        except BaseException:
            self.close()
            raise

    def _request(self, method, path, body=None, timeout=30):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as resp:
                return json.loads(resp.read().decode())["value"]
        except urllib.error.HTTPError as e:
            raise WebDriverError(e.read().decode(errors="replace")) from None

    def cmd(self, method, path, body=None, timeout=30):
        return self._request(method, f"/session/{self.id}{path}", body, timeout)

    def execute(self, script, *args):
        return self.cmd("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self.cmd("POST", "/execute/async", {"script": script, "args": list(args)}, timeout=40)

    def wait_for(self, script, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.execute(script):
                return True
            time.sleep(0.1)
        return False

    def screenshot(self, path):
        """Saves the window's view as a PNG file."""
        import base64
        with open(path, "wb") as f:
            f.write(base64.b64decode(self.cmd("GET", "/screenshot")))

    def processes(self):
        """The driver's descendants (the program and its web processes share its
        process group), as (pid, parent pid, name) with names cut to 15 bytes."""
        return [(pid, parent, name) for pid, parent, group, name in processes() if group == self.driver.pid]

    def program_pid(self):
        """The program this session's driver started (the driver's child)."""
        return next((pid for pid, parent, _ in self.processes() if parent == self.driver.pid), None)

    def attach_again(self):
        """A new session on the program this one started. WebKitWebDriver ends
        a session whose page's web process died, while the program goes on and
        loads its page again; the new session drives that page."""
        with open(f"/proc/{self.program_pid()}/environ", "rb") as f:
            env = dict(item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item)
        inspector = env[b"WEBKIT_INSPECTOR_SERVER"].decode()
        return Session(os.path.join(os.path.dirname(__file__), "attach_program.py"), args=[inspector])

    def close(self):
        if self.id is not None:
            try:
                self._request("DELETE", f"/session/{self.id}")
            except Exception:
                pass
        self.driver.terminate()
        try:
            self.driver.wait(10)
        except subprocess.TimeoutExpired:
            self.driver.kill()
            self.driver.wait()
        # Whatever the driver left running (a program it could not close).
        try:
            os.killpg(self.driver.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        if self.log is not subprocess.DEVNULL:
            self.log.close()


def host_call(body):
    """Script running `body` (statements of an async function of `host`, the
    page's bridge module) in the page; resolves {"ok": value} or {"err": e}.
    The body is pasted in, not evaluated: the page's policy forbids eval."""
    return ("const done = arguments[arguments.length - 1];\n"
            "const main = document.querySelector('script[type=module]').src;\n"
            "fetch(main).then(r => r.text())"
            ".then(text => import(new URL(text.match(/host-[\\w-]+\\.js/)[0], main).href))"
            ".then(async (host) => {\n" + body + "\n})"
            ".then(v => done({ok: v === undefined ? null : v}),"
            " e => done({err: e === undefined ? null : (e instanceof Error ? 'Error: ' + e.message : e)}));")
