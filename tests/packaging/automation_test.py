"""Whether the executable can be driven by WebDriver: the shipped build must not
be (no automation calls into WebKit, no automation probe command), and the
build types that ship refuse to be configured with automation at all. On a
test build the same probe must find automation, or its silence proves nothing.

Arguments: the test classes to run (Present, Absent, Refused)."""
import os
import subprocess
import sys
import tempfile
import unittest

APP = os.environ["SORMAVINE_APP"]
SOURCE = os.environ["SORMAVINE_SOURCE_DIR"]

# What only an automation build links or holds.
AUTOMATION_SYMBOLS = ("webkit_web_context_set_automation_allowed", "webkit_automation_session_set_application_info")
AUTOMATION_TEXTS = (b"automation-started", b"__automation_channel_probe")


def imported_symbols(path):
    done = subprocess.run(["nm", "-D", "--undefined-only", path], capture_output=True, text=True, check=True)
    return {line.split()[-1].split("@")[0] for line in done.stdout.splitlines() if line.strip()}


def automation_found(path):
    symbols = imported_symbols(path)
    with open(path, "rb") as f:
        content = f.read()
    return ([s for s in AUTOMATION_SYMBOLS if s in symbols] + [t.decode() for t in AUTOMATION_TEXTS if t in content])


class Present(unittest.TestCase):
    def test_the_probe_finds_every_mark_of_automation(self):
        self.assertEqual(sorted(automation_found(APP)), sorted(list(AUTOMATION_SYMBOLS) +
                                                               [t.decode() for t in AUTOMATION_TEXTS]))


class Absent(unittest.TestCase):
    def test_the_executable_carries_no_automation(self):
        self.assertTrue(imported_symbols(APP), "no dynamic symbols read")
        self.assertEqual(automation_found(APP), [])


class Refused(unittest.TestCase):
    def test_the_build_types_that_ship_refuse_automation(self):
        for build_type in ("Release", "MinSizeRel"):
            with self.subTest(build_type=build_type), tempfile.TemporaryDirectory() as build:
                done = subprocess.run(
                    ["cmake", "-S", SOURCE, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=" + build_type,
                     "-DSORMAVINE_AUTOMATION=ON"], capture_output=True, text=True)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn("SORMAVINE_AUTOMATION is for test builds only", done.stdout + done.stderr)


if __name__ == "__main__":
    names = sys.argv[1:]
    suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(globals()[n]) for n in names)
    sys.exit(0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1)
