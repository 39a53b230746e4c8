"""End-to-end tests of glyph2png: the real converter run with no display at all, its PNGs read back
with Pillow, and compared pixel for pixel with what glyphshow shows of the same file under Xvfb."""
import glob
import os
import shutil
import stat
import subprocess
import tempfile
import time
import unittest

from PIL import Image

import harness
from glyphshow_e2e import Picture, broken_corpus

CELL_PIXELS = 8
USAGE_FIRST_LINE = b"usage: glyph2png [-s N] [-o OUT.png] [--] FILE...\n"
# glyphshow's window opens within this, and shows its picture within this once it is there.
WINDOW_TIMEOUT_SECONDS = 15.0
PICTURE_TIMEOUT_SECONDS = 15.0
# A conversion run gets this long; the broken-file corpus, several hundred files, the longer one.
RUN_TIMEOUT_SECONDS = 60
CORPUS_TIMEOUT_SECONDS = 240
# At least this many variants of the corpus are converted in one run.
SMALLEST_CORPUS = 200


def example_files():
    """Every picture in examples/, .asc and .apf."""
    found = sorted(glob.glob(os.path.join(harness.source_dir(), "examples", "*.asc")) +
                   glob.glob(os.path.join(harness.source_dir(), "examples", "*.apf")))
    if not found:
        raise AssertionError("no pictures in examples/")
    return found


def cells_of(path):
    """(columns, rows) of an example; an .apf example is the same picture as the .asc of its name."""
    stem, _ = os.path.splitext(path)
    picture = Picture(stem + ".asc")
    return picture.width, picture.height


class Run:
    """One finished run of glyph2png: status and both output streams."""

    def __init__(self, args, cwd, timeout=RUN_TIMEOUT_SECONDS):
        done = subprocess.run([harness.binary("GLYPH2PNG_BIN"), *args], cwd=cwd, env=harness.without_display(),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
        self.status, self.stdout, self.stderr = done.returncode, done.stdout, done.stderr

    def stderr_lines(self):
        return self.stderr.decode(errors="replace").splitlines()


def read_png(path):
    """The PNG at path as Pillow reads it, fully decoded."""
    with Image.open(path) as image:
        image.load()
        return image.copy(), image.format, dict(image.info)


def scaled(image, scale):
    """The RGB bytes of image with every pixel a scale x scale block."""
    width, height = image.size
    data = image.tobytes()
    out = bytearray()
    for y in range(height):
        row = data[y * width * 3:(y + 1) * width * 3]
        wide = b"".join(row[x * 3:x * 3 + 3] * scale for x in range(width))
        out += wide * scale
    return bytes(out)


def differing_pixels(expected, width, actual):
    """(x, y, expected, actual) of every pixel that differs between two RGB byte strings."""
    wrong = []
    for i in range(0, min(len(expected), len(actual)), 3):
        if expected[i:i + 3] != actual[i:i + 3]:
            wrong.append((i // 3 % width, i // 3 // width, tuple(expected[i:i + 3]), tuple(actual[i:i + 3])))
    return wrong


def partial_files(directory):
    return [name for name in os.listdir(directory) if ".partial-" in name]


class Glyph2pngTest(unittest.TestCase):
    """glyph2png in a folder of its own, with no display."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="glyph2png-e2e-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def copy(self, source, name=None):
        """A copy of source in the work folder; its name there."""
        name = name or os.path.basename(source)
        shutil.copyfile(source, os.path.join(self.work, name))
        return name

    def path(self, name):
        return os.path.join(self.work, name)

    def run_tool(self, *args, **kwargs):
        return Run(args, self.work, **kwargs)

    def assert_converted(self, run):
        self.assertEqual((run.status, run.stdout, run.stderr), (0, b"", b""))

    def assert_opaque_rgb(self, name, cells, scale=1):
        """The PNG called name: 8-bit RGB, no transparency, cells x 8 x scale pixels; the image."""
        image, kind, info = read_png(self.path(name))
        self.assertEqual(kind, "PNG", name)
        self.assertEqual(image.mode, "RGB", name)
        self.assertNotIn("transparency", info, name)
        self.assertEqual(image.size, (cells[0] * CELL_PIXELS * scale, cells[1] * CELL_PIXELS * scale), name)
        return image


class AgainstGlyphshow(Glyph2pngTest):
    """Each example as glyph2png writes it is what glyphshow shows of it, pixel for pixel."""

    def test_every_example_converts_to_what_glyphshow_shows(self):
        names = [self.copy(path) for path in example_files()]
        self.assert_converted(self.run_tool(*names))
        self.assertEqual(partial_files(self.work), [])
        images = {name: self.assert_opaque_rgb(name + ".png", cells_of(self.path(name))) for name in names}

        glyphshow = harness.binary("GLYPHSHOW_BIN")
        with harness.Display() as display:
            for name in names:
                with self.subTest(name):
                    with display.start([glyphshow, name], cwd=self.work) as viewer:
                        display.wait_window(pid=viewer.pid, name=name, timeout=WINDOW_TIMEOUT_SECONDS)
                        window = self.shown_window(display, viewer, images[name], name)
                        display.press_over(window)
                        self.assertEqual(viewer.wait(10), 0, viewer.stderr())
                        self.assertEqual(viewer.stdout(), b"")

    def shown_window(self, display, viewer, image, name):
        """The viewer's window titled name once it shows exactly the image; fails with the pixels
        that differ. The window is looked up again each time: the one found first may be replaced."""
        width, height = image.size
        expected = image.tobytes()
        deadline = time.monotonic() + PICTURE_TIMEOUT_SECONDS
        while True:
            self.assertTrue(viewer.running(), f"glyphshow ended ({viewer.process.returncode}) before {name} "
                            f"showed; stderr {viewer.stderr()!r}")
            geometry, shot = None, None
            for window in display.windows(pid=viewer.pid, name=name):
                try:
                    geometry = display.geometry(window)[2:]
                    shot = display.screenshot(window).data if geometry == (width, height) else None
                except (RuntimeError, KeyError, AssertionError, subprocess.CalledProcessError):
                    geometry, shot = None, None  # the window went meanwhile
                if shot == expected:
                    return window
            if time.monotonic() > deadline:
                wrong = differing_pixels(expected, width, shot) if shot is not None else None
                self.fail(f"{name}: glyphshow's window is {geometry} px, the PNG {image.size}; "
                          f"{len(wrong) if wrong is not None else 'all'} of {width * height} pixels differ "
                          f"(x, y, PNG, window): {wrong[:8] if wrong else wrong}")
            time.sleep(0.1)


class Options(Glyph2pngTest):
    """-o, -s and -- as the usage text gives them."""

    def test_output_name_and_scale(self):
        source = example_files()[0]
        cells = cells_of(source)
        name = self.copy(source)
        self.assert_converted(self.run_tool(name))
        plain = self.assert_opaque_rgb(name + ".png", cells)
        for args, output, scale in [
                (["-o", "out.png"], "out.png", 1),
                (["-s", "3"], name + ".png", 3),
                (["-s3", "-o", "both.png"], "both.png", 3),
                (["-s", "1"], name + ".png", 1),
                (["-s", "8"], name + ".png", 8)]:
            with self.subTest(args=args):
                os.remove(self.path(name + ".png"))
                self.assert_converted(self.run_tool(*args, name))
                image = self.assert_opaque_rgb(output, cells, scale)
                self.assertEqual(differing_pixels(scaled(plain, scale), image.size[0], image.tobytes())[:8], [])
                if output != name + ".png":
                    self.assertFalse(os.path.exists(self.path(name + ".png")), "-o wrote the default name too")
                    os.rename(self.path(output), self.path(name + ".png"))
                self.assertEqual(partial_files(self.work), [])

    def test_double_dash_ends_the_options(self):
        source = example_files()[0]
        name = self.copy(source, "-x.asc" if source.endswith(".asc") else "-x.apf")
        rejected = self.run_tool(name)
        self.assertEqual(rejected.status, 2)
        self.assertFalse(os.path.exists(self.path(name + ".png")))
        self.assert_converted(self.run_tool("--", name))
        self.assert_opaque_rgb(name + ".png", cells_of(source))


class BrokenFiles(Glyph2pngTest):
    """The unit tests' broken variants of a good picture, all in one run."""

    timeout_seconds = 300

    def test_each_broken_file_is_converted_or_reported(self):
        for good in ("charset.asc", "charset.apf"):
            with self.subTest(good):
                folder = os.path.join(self.work, good.replace(".", "-"))
                os.makedirs(folder)
                names = broken_corpus(os.path.join(harness.source_dir(), "examples", good), folder)
                self.assertGreaterEqual(len(names), SMALLEST_CORPUS)
                run = Run(names, folder, timeout=CORPUS_TIMEOUT_SECONDS)
                self.assertEqual(run.stdout, b"")
                failed = {}
                for line in run.stderr_lines():
                    prefix, name, why = (line.split(": ", 2) + ["", ""])[:3]
                    self.assertEqual(prefix, "glyph2png", line)
                    self.assertIn(name, names, line)
                    self.assertNotIn(name, failed, f"two lines for {name}")
                    self.assertTrue(why, line)
                    failed[name] = why
                self.assertTrue(failed, "every broken file converted")
                self.assertEqual(run.status, 1)
                for name in names:
                    png = os.path.join(folder, name + ".png")
                    if name in failed:
                        self.assertFalse(os.path.exists(png), f"{name} failed ({failed[name]}) but has a PNG")
                    else:
                        self.assertTrue(os.path.exists(png), f"{name} reported nothing and has no PNG")
                        with Image.open(png) as image:
                            self.assertEqual(image.mode, "RGB", name)
                            self.assertEqual((image.size[0] % CELL_PIXELS, image.size[1] % CELL_PIXELS), (0, 0))
                self.assertEqual(partial_files(folder), [])


class Unwritable(Glyph2pngTest):
    """An output that cannot be written: one clear line, status 1, and no file left behind."""

    def test_output_that_cannot_be_written(self):
        name = self.copy(example_files()[0])
        os.mkdir(self.path("a-folder"))
        with open(self.path("a-file"), "wb"):
            pass
        # Each fails for root as well: no file can be made in /proc, nor under a plain file, and no
        # PNG can replace a folder.
        for output, reason in [("/proc/x.png", "No such file or directory"),
                               ("a-file/x.png", "Not a directory"),
                               ("a-folder", "Is a directory")]:
            with self.subTest(output):
                before = sorted(os.listdir(self.work))
                run = self.run_tool("-o", output, name)
                self.assertEqual(run.status, 1)
                self.assertEqual(run.stdout, b"")
                self.assertEqual(run.stderr_lines(), [f"glyph2png: {name}: cannot write {output}: {reason}"])
                self.assertEqual(sorted(os.listdir(self.work)), before)
                self.assertEqual(os.listdir(self.path("a-folder")), [])

    def test_read_only_folder(self):
        if os.geteuid() == 0:
            self.skipTest("permissions do not bind root")
        name = self.copy(example_files()[0])
        folder = self.path("read-only")
        os.mkdir(folder)
        os.chmod(folder, stat.S_IRUSR | stat.S_IXUSR | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
        self.addCleanup(os.chmod, folder, stat.S_IRWXU)
        output = os.path.join("read-only", "x.png")
        run = self.run_tool("-o", output, name)
        self.assertEqual(run.status, 1)
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.stderr_lines(), [f"glyph2png: {name}: cannot write {output}: Permission denied"])
        self.assertEqual(os.listdir(folder), [])


class Usage(Glyph2pngTest):
    """The usage text: on standard output when asked for, on standard error after a mistake."""

    def test_usage(self):
        name = self.copy(example_files()[0])
        for args, stream in [(["-h"], "stdout"),
                             ([], "stdout"),
                             (["-h", name], "stdout"),
                             (["-s", "9", "x.asc"], "stderr"),
                             (["-s", "0", name], "stderr"),
                             (["-s"], "stderr"),
                             (["-o", "out.png", name, name], "stderr"),
                             (["-q", name], "stderr")]:
            with self.subTest(args=args):
                before = sorted(os.listdir(self.work))
                run = self.run_tool(*args)
                self.assertEqual(run.status, 2)
                if stream == "stdout":
                    self.assertTrue(run.stdout.startswith(USAGE_FIRST_LINE), run.stdout)
                    self.assertEqual(run.stderr, b"")
                else:
                    self.assertEqual(run.stdout, b"")
                    problem, _, usage = run.stderr.partition(b"\n")
                    self.assertTrue(problem.startswith(b"glyph2png: "), run.stderr)
                    self.assertTrue(usage.startswith(USAGE_FIRST_LINE), run.stderr)
                self.assertEqual(sorted(os.listdir(self.work)), before, "a usage run wrote a file")


if __name__ == "__main__":
    unittest.main()
