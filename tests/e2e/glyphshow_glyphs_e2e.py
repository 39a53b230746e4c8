"""End-to-end tests of glyphshow's built-in CP437 font: the real viewer under a private Xvfb, real
mouse presses, and the pixels a person sees, cell for cell against the font's glyphs.

Run with GLYPHSHOW_BIN and CP437ART_BIN set (CTest sets them), or make the README's screenshot
with Debian's Python (make screenshots does):
    /usr/bin/python3 tests/e2e/glyphshow_glyphs_e2e.py --screenshot docs/glyphshow-boxes.png
"""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import PIL.Image

import harness

CELL = 8  # pixels a side of a console cell in the built-in font
# A window opens within this, and shows its picture within this once it is there.
WINDOW_TIMEOUT_SECONDS = 15.0
PICTURE_TIMEOUT_SECONDS = 15.0


def helper(*args, cwd=None):
    """The standard output of cp437art, the test's own helper built with the project."""
    return subprocess.run([harness.binary("CP437ART_BIN"), *args], cwd=cwd, capture_output=True,
                          check=True, text=True, timeout=20).stdout


def glyphs():
    """Code -> 8 rows (ints, bit 7 leftmost) of the built-in tileset, as libtcod holds it."""
    table = {}
    for line in helper("glyphs").splitlines():
        code, rows = line.split()
        table[int(code)] = [int(rows[i:i + 2], 16) for i in range(0, 16, 2)]
    return table


class Cells:
    """A picture's cells as drawn: size, and (code, foreground, background) row by row."""

    def __init__(self, text):
        lines = text.splitlines()
        self.width, self.height = (int(v) for v in lines[0].split())
        self.cells = []
        for line in lines[1:]:
            v = [int(f) for f in line.split()]
            self.cells.append((v[0], tuple(v[1:4]), tuple(v[4:7])))
        assert len(self.cells) == self.width * self.height

    def codes(self):
        return {code for code, _, _ in self.cells}


def differing_cells(image, cells, font):
    """The cells whose pixels are not the glyph of their code in their foreground on their
    background, as (x, y, code)."""
    wrong = []
    for i, (code, fg, bg) in enumerate(cells.cells):
        cx, cy = i % cells.width, i // cells.width
        rows = font[code]
        for y in range(CELL):
            if any(image.pixel(cx * CELL + x, cy * CELL + y) != (fg if rows[y] & (0x80 >> x) else bg)
                   for x in range(CELL)):
                wrong.append((cx, cy, code))
                break
    return wrong


def wait_for_picture(display, viewer, title, cells, font):
    """The viewer's window titled title once it shows cells exactly; fails with what it shows
    instead."""
    deadline = time.monotonic() + WINDOW_TIMEOUT_SECONDS
    window = None
    while window is None:
        if not viewer.running():
            raise AssertionError(f"glyphshow ended ({viewer.process.returncode}) before {title!r} "
                                 f"showed; stderr {viewer.stderr()!r}")
        found = display.windows(name=title)
        if found:
            window = found[0]
        elif time.monotonic() > deadline:
            raise AssertionError(f"no window titled {title!r} within {WINDOW_TIMEOUT_SECONDS} s")
        else:
            time.sleep(0.05)
    size = (cells.width * CELL, cells.height * CELL)
    deadline = time.monotonic() + PICTURE_TIMEOUT_SECONDS
    while True:
        try:
            geometry = display.geometry(window)[2:]
            wrong = differing_cells(display.screenshot(window), cells, font) if geometry == size else None
        except (RuntimeError, KeyError, subprocess.CalledProcessError):
            # The window went meanwhile: SDL may replace the first window it maps with another of
            # the same title, which is the one to look at from now on.
            geometry, wrong = None, None
            found = display.windows(name=title)
            if found:
                window = found[-1]
        if geometry == size and not wrong:
            return window
        if time.monotonic() > deadline:
            raise AssertionError(f"window {title!r} is {geometry} px, want {size}; cells that differ "
                                 f"(x, y, code): {wrong[:12] if wrong else wrong}")
        time.sleep(0.1)


class Glyphs(harness.E2ETest):
    """Pictures shown with the built-in font, in a working directory where libtcod would otherwise
    find a font of its own."""

    @classmethod
    def setUpClass(cls):
        cls.font = glyphs()

    def setUp(self):
        super().setUp()
        self.binary = harness.binary("GLYPHSHOW_BIN")
        self.work = tempfile.mkdtemp(prefix="glyphshow-glyphs-")
        self.addCleanup(shutil.rmtree, self.work, True)
        # libtcod's own fallback font: 16 x 16 tiles of 10 x 10 pixels, all lit.
        PIL.Image.new("L", (160, 160), 255).save(os.path.join(self.work, "terminal.png"))

    def test_charset_sample_shows_every_glyph_on_8_px_cells(self):
        cells = Cells(helper("sample", "charset"))
        self.assertEqual((cells.width, cells.height), (16, 16))
        self.assertEqual(cells.codes(), set(range(256)))
        for sample in ("charset.asc", "charset.xp"):
            with self.subTest(sample):
                shutil.copyfile(os.path.join(harness.source_dir(), "examples", sample), os.path.join(self.work, sample))
                viewer = self.start([self.binary, sample], cwd=self.work)
                window = wait_for_picture(self.display, viewer, sample, cells, self.font)
                self.assertEqual(self.display.geometry(window)[2:], (128, 128))
                self.display.press_over(window)
                self.assertEqual(viewer.wait(10), 0, viewer.stderr())
                self.assertEqual(viewer.stdout(), b"")

    def test_cp437_picture_looks_the_same_in_both_formats(self):
        cells = Cells(helper("picture", "art", cwd=self.work))
        self.assertTrue(set(range(1, 32)) <= cells.codes())
        self.assertTrue({176, 177, 178, 219, 201, 205, 186, 218, 196, 179, 197} <= cells.codes())
        viewer = self.start([self.binary, "art.asc", "art.apf"], cwd=self.work)
        for title in ("art.asc", "art.apf"):
            with self.subTest(title):
                window = wait_for_picture(self.display, viewer, title, cells, self.font)
                self.display.press_over(window)
        self.assertEqual(viewer.wait(10), 0, viewer.stderr())
        self.assertEqual(viewer.stdout(), b"")


class Screenshot(unittest.TestCase):
    def test_screenshot_helper(self):
        """The README's picture can be made again: a PNG of the boxes sample's window."""
        where = tempfile.mkdtemp(prefix="glyphshow-shot-")
        self.addCleanup(shutil.rmtree, where, True)
        with PIL.Image.open(save_screenshot(os.path.join(where, "boxes.png"))) as picture:
            self.assertEqual(picture.format, "PNG")
            size = picture.size
        cells = Cells(helper("sample", "boxes"))
        self.assertEqual(size, (cells.width * CELL, cells.height * CELL))


def save_screenshot(path, sample="boxes"):
    """Runs glyphshow on a sample under a private Xvfb and saves its window as a PNG at path once
    it shows the sample exactly."""
    path = os.path.abspath(path)
    cells = Cells(helper("sample", sample))
    font = glyphs()
    with harness.Display() as display:
        with display.start([harness.binary("GLYPHSHOW_BIN"), f"examples/{sample}.asc"],
                           cwd=harness.source_dir()) as viewer:
            window = wait_for_picture(display, viewer, f"examples/{sample}.asc", cells, font)
            display.save_png(path, window)
            display.press_over(window)
            viewer.wait(10)
    return path


if __name__ == "__main__":
    harness.main(save_screenshot, {"GLYPHSHOW_BIN": "glyphshow/glyphshow", "CP437ART_BIN": "tests/e2e/cp437art"})
