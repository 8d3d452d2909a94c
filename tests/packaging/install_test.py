"""`cmake --install` lays out a desktop application the desktop's validators accept, and the
package target's .deb names the right package, version and library dependencies."""
import glob
import os
import struct
import subprocess
import tempfile
import unittest

BUILD = os.environ["SORMAVINE_BUILD_DIR"]
APP_ID = os.environ["SORMAVINE_APP_ID"]
PACKAGE = os.environ["SORMAVINE_PACKAGE_NAME"]
VERSION = os.environ["SORMAVINE_VERSION"]

# The icon list of the package, in its order, with the side of each square picture.
ICONS = [
    ("linux/icon.png", 512), ("linux/16x16.png", 16), ("linux/24x24.png", 24), ("linux/32x32.png", 32),
    ("linux/48x48.png", 48), ("linux/64x64.png", 64), ("linux/128x128.png", 128), ("linux/256x256.png", 256),
    ("linux/512x512.png", 512), ("linux/128x128@2x.png", 256), ("macos/icon.icns", None), ("windows/icon.ico", None),
]


def run(*args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    entry = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line:
                key, value = line.rstrip("\n").split("=", 1)
                entry[key] = value
    return entry


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.prefix = os.path.join(cls.tmp.name, "usr")
        done = run("cmake", "--install", BUILD, "--prefix", cls.prefix)
        assert done.returncode == 0, done.stdout + done.stderr

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_the_executable_desktop_entry_and_metadata_are_valid(self):
        self.assertTrue(os.access(self.path("bin", PACKAGE), os.X_OK))
        entry_file = self.path("share", "applications", APP_ID + ".desktop")
        checked = run("desktop-file-validate", entry_file)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertEqual(checked.stdout.strip(), "", "warnings from desktop-file-validate")
        entry = desktop_entry(entry_file)
        self.assertEqual(entry["Exec"], PACKAGE)
        self.assertEqual(entry["Icon"], APP_ID)
        self.assertEqual(entry["StartupWMClass"], entry["Name"])
        self.assertIn("MedicalSoftware", entry["Categories"].split(";"))

        metainfo = self.path("share", "metainfo", APP_ID + ".metainfo.xml")
        checked = run("appstreamcli", "validate", "--no-net", "--pedantic", metainfo)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_the_icon_list_is_drawn_and_the_hicolor_theme_has_every_size(self):
        for name, side in ICONS:
            path = os.path.join(BUILD, "icons", name)
            self.assertTrue(os.path.getsize(path) > 0, name)
            if side:
                self.assertEqual(png_size(path), (side, side), name)
        with open(os.path.join(BUILD, "icons", "macos", "icon.icns"), "rb") as f:
            self.assertEqual(f.read(4), b"icns")
        listed = run("icotool", "-l", os.path.join(BUILD, "icons", "windows", "icon.ico")).stdout
        for side in (16, 32, 48, 256):
            self.assertIn(f"--width={side} --height={side}", listed)

        for side in (16, 24, 32, 48, 64, 128, 256, 512):
            path = self.path("share", "icons", "hicolor", f"{side}x{side}", "apps", APP_ID + ".png")
            self.assertEqual(png_size(path), (side, side))
        self.assertEqual(png_size(self.path("share", "icons", "hicolor", "128x128@2", "apps", APP_ID + ".png")),
                         (256, 256))
        self.assertTrue(os.path.exists(self.path("share", "icons", "hicolor", "scalable", "apps", APP_ID + ".svg")))


class DebianPackage(unittest.TestCase):
    def test_the_package_names_itself_its_version_and_its_libraries(self):
        with tempfile.TemporaryDirectory() as out:
            built = run("cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out,
                        cwd=BUILD)
            self.assertEqual(built.returncode, 0, built.stdout + built.stderr)
            debs = glob.glob(os.path.join(out, "*.deb"))
            self.assertEqual(len(debs), 1, debs)
            field = lambda name: run("dpkg-deb", "-f", debs[0], name).stdout.strip()  # noqa: E731
            self.assertEqual(field("Package"), PACKAGE)
            self.assertEqual(field("Version"), VERSION)
            self.assertEqual(field("Description").splitlines()[0], "Cliente desktop multiplataforma do Sormavine")
            self.assertEqual(field("Maintainer"), "Sormavine")
            depends = [d.strip().split(" ")[0] for d in field("Depends").split(",")]
            for library in ("libgtk-3-0", "libwebkit2gtk-4.1-0", "libsecret-1-0", "libcurl4", "libqpdf29",
                            "libbrotli1", "libasound2"):
                self.assertIn(library, depends)
            files = run("dpkg-deb", "-c", debs[0]).stdout
            for path in ("./usr/bin/" + PACKAGE, f"./usr/share/applications/{APP_ID}.desktop",
                         f"./usr/share/metainfo/{APP_ID}.metainfo.xml",
                         f"./usr/share/icons/hicolor/256x256/apps/{APP_ID}.png"):
                self.assertIn(path, files)


if __name__ == "__main__":
    unittest.main(verbosity=2)
