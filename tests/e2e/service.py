"""The standalone fake service, and the fake desktop portal, for end-to-end tests."""
import json
import os
import subprocess
import urllib.request


class FakeServiceProcess:
    """Runs sormavine-fake-service on the port the test build points at."""

    def __init__(self, port=18080, report_schema_file=None):
        extra = [report_schema_file] if report_schema_file else []
        self.proc = subprocess.Popen([os.environ["SORMAVINE_FAKE_SERVICE"], str(port), *extra],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.base_url = self.proc.stdout.readline().decode().strip()
        if not self.base_url:
            self.proc.kill()
            self.proc.wait()
            self.proc.stdout.close()
            raise RuntimeError("the fake service did not start")

    def next_reply(self, method, path, status, content_type, body):
        """The service answers the next `method` request to `path` with `status` and `body`."""
        request = urllib.request.Request(
            self.base_url + "test/next-reply", method="POST", headers={"Content-Type": "application/json"},
            data=json.dumps({"method": method, "path": path, "status": status,
                             "content_type": content_type, "body": body}).encode())
        with urllib.request.urlopen(request, timeout=10) as reply:
            if reply.status != 200:
                raise RuntimeError("the fake service refused a scripted reply")

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()


class FakePortalProcess:
    """The portal's file chooser, answering every dialog with `path`."""

    def __init__(self, path):
        self.proc = subprocess.Popen([os.environ["SORMAVINE_FAKE_PORTAL"], "file://" + path], stdout=subprocess.PIPE, text=True)
        if self.proc.stdout.readline().strip() != "ready":
            self.proc.kill()
            self.proc.wait()
            raise RuntimeError("the fake portal did not start")

    def stop(self):
        """Stops it and returns the requests it saw, as (method, title)."""
        self.proc.terminate()
        out, _ = self.proc.communicate(timeout=10)
        return [tuple(line.split("\t", 1)) for line in out.splitlines()]
