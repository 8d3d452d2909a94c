"""A small W3C WebDriver client for WebKitWebDriver driving the real executable."""
import json
import os
import shlex
import shutil
import signal
import socket
import stat
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

# How long a program whose window has closed may take to end: generous, for a
# loaded machine and a build under the sanitizers; a program that never ends
# still fails.
EXIT_WAIT_SECONDS = 120

# The driver starts this script instead of the program. It records how the
# program ended (when, and its status) in a file the session reads. The
# program runs in a shell of its own, which records that even when the driver
# kills the script (it may, once the session is gone); the session then ends
# whatever is left of its process group.
RECORDER = """#!/bin/sh
ulimit -c 0
(
  {program} "$@"
  code=$?
  {{ date +%s.%N; echo "$code"; }} > {result}.tmp
  mv {result}.tmp {result}
) &
wait $!
"""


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
                stat_line = f.read()
        except OSError:
            continue
        name = stat_line[stat_line.index("(") + 1:stat_line.rindex(")")]
        fields = stat_line[stat_line.rindex(")") + 2:].split()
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
        self.id = None
        self.driver = None
        self.closed = False
        self.log = subprocess.DEVNULL
        self.folder = tempfile.mkdtemp(prefix="sormavine-webdriver-")
        try:
            self.result = os.path.join(self.folder, "ended")
            recorder = os.path.join(self.folder, "program.sh")
            with open(recorder, "w") as f:
                f.write(RECORDER.format(program=shlex.quote(os.path.abspath(binary)),
                                        result=shlex.quote(self.result)))
            os.chmod(recorder, os.stat(recorder).st_mode | stat.S_IEXEC)
            if log:
                self.log = open(log, "wb")
            self.port = free_port()
            # A process group of its own: the program and its web processes are
            # the driver's descendants, and none may outlive a failed start.
            self.driver = subprocess.Popen(
                ["WebKitWebDriver", f"--port={self.port}"],
                stdout=self.log, stderr=self.log, env=env or os.environ.copy(), process_group=0)
            self.base = f"http://127.0.0.1:{self.port}"
            # Generous, for a loaded machine; a driver that never answers still fails.
            deadline = time.time() + 60
            while True:
                try:
                    self._request("GET", "/status")
                    break
                except Exception:
                    if time.time() > deadline:
                        raise
                    time.sleep(0.1)
            caps = {"capabilities": {"alwaysMatch": {
                "webkitgtk:browserOptions": {"binary": recorder, "args": list(args)}}}}
            value = self._request("POST", "/session", caps, timeout=timeout)
            self.id = value["sessionId"]
            self._request("POST", f"/session/{self.id}/timeouts", {"script": 20000})
        except BaseException:
            self.close(expect_exit=False)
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

    def attach_again(self):
        """A new session on the program this one started. WebKitWebDriver ends
        a session whose page's web process died, while the program goes on and
        loads its page again; the new session drives that page. Close it with
        expect_exit=False: its own "program" only forwards the driver's
        connection, and closing it closes the program's window."""
        # The driver's child (the recorder) carries the driver's settings for
        # the program, its inspector server's address among them.
        launched = next(pid for pid, parent, _ in self.processes() if parent == self.driver.pid)
        with open(f"/proc/{launched}/environ", "rb") as f:
            env = dict(item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item)
        inspector = env[b"WEBKIT_INSPECTOR_SERVER"].decode()
        return Session(os.path.join(os.path.dirname(__file__), "attach_program.py"), args=[inspector])

    def ended(self):
        """(when, status) once the program has ended, None while it runs."""
        try:
            with open(self.result) as f:
                ended_at, code = f.read().split()
        except FileNotFoundError:
            return None
        return float(ended_at), int(code)

    def wait_ended(self, timeout=EXIT_WAIT_SECONDS):
        """(when, status) of the program's end, or None if it is still running after `timeout`."""
        deadline = time.time() + timeout
        while (ended := self.ended()) is None and time.time() < deadline:
            time.sleep(0.05)
        return ended

    def close(self, expect_exit=True):
        """Ends the session, which closes the window. With `expect_exit`, the
        program must then end by itself with status 0: a crash at close (a
        sanitizer's abort, a signal) fails the test. Whatever is left running
        is ended, and the session's files removed, in any case."""
        if self.closed:
            return
        self.closed = True
        ended = None
        try:
            if self.id is not None:
                try:
                    self._request("DELETE", f"/session/{self.id}")
                except Exception:
                    pass
                if expect_exit:
                    ended = self.wait_ended()
        finally:
            if self.driver is not None:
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
            shutil.rmtree(self.folder, ignore_errors=True)
        if expect_exit and self.id is not None:
            if ended is None:
                raise AssertionError("the program did not end within %d s of its session's end" % EXIT_WAIT_SECONDS)
            if ended[1] != 0:
                raise AssertionError("the program ended with status %d (128 + N: signal N)" % ended[1])


def log_file(test):
    """A file for a session's output, removed when `test` ends (even when the
    session does not start)."""
    fd, path = tempfile.mkstemp(prefix="sormavine-e2e-", suffix=".log")
    os.close(fd)
    test.addCleanup(remove_file, path)
    return path


def remove_file(path):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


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
