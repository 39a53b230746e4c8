"""End-to-end tests of the installed programs: `cmake --install` into a temporary prefix, which is
then moved, and each program run by its installed name from elsewhere (frost and glyphshow from
/, glyph2png from a folder of its own, where it writes).

With INSTALLED_PREFIX set (/usr after installing the Debian package), the same tests run the
programs installed there instead, and nothing is installed.
"""
import os
import shutil
import subprocess
import tempfile
import unittest

import PIL.Image

import harness

WINDOW_TIMEOUT_SECONDS = 15.0
PICTURE_TIMEOUT_SECONDS = 10.0
RUN_TIMEOUT_SECONDS = 60
FROST_TITLE = "frost test"
FROST_SIZE = (80 * 8, 50 * 8)
SAMPLE = "boxes.asc"              # examples/boxes.asc: 40 x 14 cells
SAMPLE_SIZE = (40 * 8, 14 * 8)

# Everything `cmake --install` puts under the prefix, and nothing else: no test, benchmark or
# generator.
INSTALLED_FILES = {
    "bin/frost", "bin/glyphshow", "bin/glyph2png", "bin/glyphcat",
    "libexec/frost/frost",
    "share/frost/data/fonts/terminal8x8_gs_tc.png",
    "share/man/man1/glyphshow.1", "share/man/man1/glyph2png.1", "share/man/man1/glyphcat.1",
    "share/man/man6/frost.6",
    "share/applications/frost.desktop",
    "share/icons/hicolor/64x64/apps/frost.png", "share/icons/hicolor/128x128/apps/frost.png",
}


def files_under(root):
    return {os.path.relpath(os.path.join(folder, name), root)
            for folder, _, names in os.walk(root) for name in names}


class InstalledTest(harness.E2ETest):
    def setUp(self):
        super().setUp()
        self.scratch = tempfile.mkdtemp(prefix="installed-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.prefix = os.environ.get("INSTALLED_PREFIX")
        if not self.prefix:
            staged = os.path.join(self.scratch, "staged")
            done = subprocess.run([harness.binary("CMAKE_COMMAND"), "--install", harness.binary("PROJECT_BINARY_DIR"),
                                   "--prefix", staged], capture_output=True, text=True, stdin=subprocess.DEVNULL,
                                  timeout=RUN_TIMEOUT_SECONDS)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            # Moved after installing: nothing installed may depend on where the prefix was.
            self.prefix = os.path.join(self.scratch, "moved")
            os.rename(staged, self.prefix)
        self.work = os.path.join(self.scratch, "work")
        os.mkdir(self.work)
        shutil.copy(os.path.join(harness.source_dir(), "examples", SAMPLE), self.work)
        self.runtime_dir = os.path.join(self.scratch, "runtime")
        os.mkdir(self.runtime_dir, 0o700)

    def installed(self, name):
        return os.path.join(self.prefix, "bin", name)

    def test_installs_the_programs_and_their_files_only(self):
        if os.environ.get("INSTALLED_PREFIX"):
            self.skipTest("the prefix holds more than this project")
        self.assertEqual(files_under(self.prefix), INSTALLED_FILES)
        for program in ("bin/frost", "bin/glyphshow", "bin/glyph2png", "bin/glyphcat", "libexec/frost/frost"):
            self.assertTrue(os.access(os.path.join(self.prefix, program), os.X_OK), program)
        for size in (64, 128):
            with PIL.Image.open(os.path.join(self.prefix, f"share/icons/hicolor/{size}x{size}/apps/frost.png")) as icon:
                self.assertEqual((icon.format, icon.size), ("PNG", (size, size)))

    def test_frost_opens_its_window_from_another_directory_and_closes_with_status_0(self):
        arguments = ["two words", "--"]
        frost = self.start([self.installed("frost"), *arguments], cwd="/", XDG_RUNTIME_DIR=self.runtime_dir)
        self.display.wait_window(pid=frost.pid, name=FROST_TITLE, timeout=WINDOW_TIMEOUT_SECONDS)
        # The window that takes input: SDL may replace the first one it maps.
        window = self.display.wait_focused_window(frost.pid, timeout=WINDOW_TIMEOUT_SECONDS)
        self.assertTrue(harness.poll(lambda: self.display.geometry(window)[2:] == FROST_SIZE, PICTURE_TIMEOUT_SECONDS),
                        f"frost's window is {self.display.geometry(window)[2:]} px, not {FROST_SIZE}")
        # The launcher became the installed binary, in the data folder, with the arguments as given.
        with open(f"/proc/{frost.pid}/cmdline", "rb") as f:
            argv = f.read().split(b"\0")[:-1]
        self.assertEqual([os.fsdecode(a) for a in argv[1:]], arguments)
        self.assertEqual(os.path.realpath(os.fsdecode(argv[0])),
                         os.path.realpath(os.path.join(self.prefix, "libexec", "frost", "frost")))
        self.assertEqual(os.path.realpath(f"/proc/{frost.pid}/cwd"),
                         os.path.realpath(os.path.join(self.prefix, "share", "frost")))
        subprocess.run([harness.binary("XCLOSE_BIN"), str(window)], env=self.display.env(), check=True, timeout=10)
        self.assertEqual(frost.wait(10), 0, frost.stderr())

    def test_glyph2png_converts_a_sample_in_the_working_directory(self):
        done = subprocess.run([self.installed("glyph2png"), SAMPLE], cwd=self.work, env=harness.without_display(),
                              capture_output=True, stdin=subprocess.DEVNULL, timeout=RUN_TIMEOUT_SECONDS)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        with PIL.Image.open(os.path.join(self.work, SAMPLE + ".png")) as image:
            self.assertEqual((image.format, image.size), ("PNG", SAMPLE_SIZE))
            self.assertGreater(len(set(image.convert("RGB").getdata())), 2)

    def test_glyphcat_writes_a_sample_from_another_directory(self):
        done = subprocess.run([self.installed("glyphcat"), "--colors=16", os.path.join(self.work, SAMPLE)], cwd="/",
                              env=harness.without_display(), capture_output=True, stdin=subprocess.DEVNULL,
                              timeout=RUN_TIMEOUT_SECONDS)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        rows = done.stdout.decode().split("\n")
        self.assertEqual((len(rows), rows[-1]), (SAMPLE_SIZE[1] // 8 + 1, ""))
        self.assertTrue(all(row.endswith("\x1b[m") for row in rows[:-1]))

    def test_glyphshow_shows_a_sample_from_another_directory(self):
        # What glyphshow must show: the PNG of the same file, pixel for pixel.
        subprocess.run([self.installed("glyph2png"), "-o", "expected.png", SAMPLE], cwd=self.work,
                       env=harness.without_display(), check=True, stdin=subprocess.DEVNULL,
                       timeout=RUN_TIMEOUT_SECONDS)
        with PIL.Image.open(os.path.join(self.work, "expected.png")) as image:
            expected = image.convert("RGB").tobytes()
        sample = os.path.join(self.work, SAMPLE)
        viewer = self.start([self.installed("glyphshow"), sample], cwd="/")
        self.display.wait_window(pid=viewer.pid, name=sample, timeout=WINDOW_TIMEOUT_SECONDS)
        # The window titled so may yet be re-made at the picture's size: each look finds it again.
        window = harness.poll(lambda: self.window_showing(viewer, sample, expected), PICTURE_TIMEOUT_SECONDS, 0.1)
        self.assertTrue(window, f"{sample}: no window of {SAMPLE_SIZE} px showed its PNG "
                                f"(windows: {self.display.windows(pid=viewer.pid)}, stderr {viewer.stderr()!r})")
        self.display.press_over(window)
        self.assertEqual(viewer.wait(10), 0, viewer.stderr())
        self.assertEqual(viewer.stdout(), b"")

    def window_showing(self, viewer, name, pixels):
        """The viewer's window titled name if it is the sample's size and shows exactly pixels."""
        for window in self.display.windows(pid=viewer.pid, name=name):
            try:
                if (self.display.geometry(window)[2:] == SAMPLE_SIZE
                        and self.display.screenshot(window).data == pixels):
                    return window
            except (RuntimeError, KeyError, AssertionError, subprocess.CalledProcessError):
                pass  # the window went while it was looked at
        return None


if __name__ == "__main__":
    unittest.main()
