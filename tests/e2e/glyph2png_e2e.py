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
from console_art import XpPicture, broken_corpus, picture_of

CELL_PIXELS = 8
USAGE_FIRST_LINE = b"usage: glyph2png [-s N] [-o OUT.png] [-t asc|apf|xp] [--transparent] [--] FILE...\n"
# glyphshow's window opens within this, and shows its picture within this once it is there.
WINDOW_TIMEOUT_SECONDS = 15.0
PICTURE_TIMEOUT_SECONDS = 5.0
# A conversion run gets this long; the broken-file corpus, several hundred files, the longer one.
RUN_TIMEOUT_SECONDS = 60
CORPUS_TIMEOUT_SECONDS = 240
# At least this many variants of the corpus are converted in one run.
SMALLEST_CORPUS = 200


def example_files():
    """Every picture in examples/: .asc, .apf and .xp."""
    found = sorted(glob.glob(os.path.join(harness.source_dir(), "examples", "*.asc")) +
                   glob.glob(os.path.join(harness.source_dir(), "examples", "*.apf")) +
                   glob.glob(os.path.join(harness.source_dir(), "examples", "*.xp")))
    if not found:
        raise AssertionError("no pictures in examples/")
    return found


def cells_of(path):
    """(columns, rows) of an example."""
    picture = picture_of(path)
    return picture.width, picture.height


class Run:
    """One finished run of glyph2png: status and both output streams; stdin, bytes for its standard
    input."""

    def __init__(self, args, cwd, timeout=RUN_TIMEOUT_SECONDS, stdin=None):
        done = subprocess.run([harness.binary("GLYPH2PNG_BIN"), *args], cwd=cwd, env=harness.without_display(),
                              input=stdin, stdin=None if stdin is not None else subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)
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

    def test_each_broken_file_is_converted_or_reported(self):
        for good in ("charset.asc", "charset.apf", "charset.xp"):
            with self.subTest(good):
                folder = os.path.join(self.work, good.replace(".", "-"))
                os.makedirs(folder)
                names = broken_corpus(os.path.join(harness.source_dir(), "examples", good), folder)
                self.assertGreaterEqual(len(names), SMALLEST_CORPUS)
                run = Run(names, folder, timeout=CORPUS_TIMEOUT_SECONDS)
                self.assertEqual(run.stdout, b"")
                failed = {}
                warned = set()
                for line in run.stderr_lines():
                    prefix, name, why = (line.split(": ", 2) + ["", ""])[:3]
                    self.assertEqual(prefix, "glyph2png", line)
                    self.assertIn(name, names, line)
                    self.assertNotIn(name, failed, f"two lines for {name}")
                    self.assertNotIn(name, warned, f"two lines for {name}")
                    self.assertTrue(why, line)
                    # A file that ends early converts, and says so.
                    if why.startswith("the file ends after "):
                        warned.add(name)
                    else:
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
                            # Opaque without --transparent, whatever the cells.
                            self.assertEqual(image.mode, "RGB", name)
                            self.assertEqual((image.size[0] % CELL_PIXELS, image.size[1] % CELL_PIXELS), (0, 0))
                self.assertEqual(partial_files(folder), [])


class Types(Glyph2pngTest):
    """-t and --type read a file in the format they name, whatever the name says: standard input
    in each of the three formats converts to the same PNG as the file itself."""

    def test_a_forced_format_on_standard_input(self):
        for sample, forced in [("boxes.asc", ["-t", "asc"]), ("boxes.apf", ["-t", "apf"]), ("layers.xp", ["-t", "xp"]),
                               ("colours.asc", ["--type", "asc"]), ("charset.xp", ["--type=xp"])]:
            with self.subTest(sample=sample, forced=forced):
                name = self.copy(os.path.join(harness.source_dir(), "examples", sample))
                self.assert_converted(self.run_tool(name))
                expected = self.assert_opaque_rgb(name + ".png", cells_of(self.path(name)))
                with open(self.path(name), "rb") as f:
                    data = f.read()
                self.assert_converted(self.run_tool(*forced, "-o", "stdin.png", "/dev/stdin", stdin=data))
                image = self.assert_opaque_rgb("stdin.png", cells_of(self.path(name)))
                self.assertEqual(differing_pixels(expected.tobytes(), image.size[0], image.tobytes())[:8], [])

    def test_a_forced_format_is_the_only_one_tried(self):
        name = self.copy(os.path.join(harness.source_dir(), "examples", "boxes.asc"))
        for forced in ("apf", "xp"):
            with self.subTest(forced):
                run = self.run_tool("-t", forced, name)
                self.assertEqual((run.status, run.stdout), (1, b""))
                self.assertEqual(len(run.stderr_lines()), 1, run.stderr)
                self.assertTrue(run.stderr_lines()[0].startswith(f"glyph2png: {name}: not loaded: "), run.stderr)
                self.assertFalse(os.path.exists(self.path(name + ".png")))
        # Without -t the name's loader reads it, and with the name hiding it, the first bytes.
        hidden = self.copy(self.path(name), "boxes.apf")
        self.assert_converted(self.run_tool(hidden))
        self.assert_opaque_rgb(hidden + ".png", (40, 14))

    def test_a_file_that_ends_early_converts_with_one_warning(self):
        with open(self.path("cut.asc"), "wb") as f:
            f.write(open(os.path.join(harness.source_dir(), "examples", "boxes.asc"), "rb").read()[:200])
        run = self.run_tool("cut.asc")
        self.assertEqual((run.status, run.stdout), (0, b""))
        self.assertEqual(run.stderr_lines(),
                         ["glyph2png: cut.asc: the file ends after 19 of the 560 cells its header announces"])
        self.assert_opaque_rgb("cut.asc.png", (40, 14))


class Transparency(Glyph2pngTest):
    """--transparent: the cells transparent in every layer of a REXPaint picture get alpha 0, every
    other pixel alpha 255 and the colour of the opaque PNG."""

    def test_cells_transparent_in_every_layer_get_alpha_zero(self):
        name = self.copy(os.path.join(harness.source_dir(), "examples", "layers.xp"))
        picture = XpPicture(self.path(name))
        self.assertTrue(picture.transparent)
        for scale in (1, 2):
            with self.subTest(scale=scale):
                self.assert_converted(self.run_tool("-s", str(scale), "-o", "opaque.png", name))
                opaque = self.assert_opaque_rgb("opaque.png", (picture.width, picture.height), scale)
                self.assert_converted(self.run_tool("--transparent", "-s", str(scale), "-o", "clear.png", name))
                clear, kind, _ = read_png(self.path("clear.png"))
                self.assertEqual((kind, clear.mode, clear.size), ("PNG", "RGBA", opaque.size))
                side = CELL_PIXELS * scale
                wrong = []
                for y in range(clear.size[1]):
                    for x in range(clear.size[0]):
                        r, g, b, a = clear.getpixel((x, y))
                        want_alpha = 0 if (x // side, y // side) in picture.transparent else 255
                        if a != want_alpha or (a == 255 and (r, g, b) != opaque.getpixel((x, y))):
                            wrong.append((x, y, (r, g, b, a)))
                self.assertEqual(wrong[:8], [])

    def test_a_picture_without_transparent_cells_stays_opaque(self):
        for sample in ("boxes.asc", "charset.xp"):
            with self.subTest(sample):
                name = self.copy(os.path.join(harness.source_dir(), "examples", sample))
                self.assert_converted(self.run_tool("--transparent", name))
                self.assert_opaque_rgb(name + ".png", cells_of(self.path(name)))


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
