"""End-to-end tests of glyphshow's scene pictures: every scene format's sample, chosen by its name,
by its bytes under a name that says nothing and on standard input, in a window of its cells (8 x 16,
9 x 16 when SAUCE asks, the file's own font's height); a picture taller than the screen scrolled by
the mouse wheel, and the wheel never moving on. The real viewer runs under a private Xvfb with real
X input and reads each file through its confined child. Every window is compared pixel for pixel
with a picture drawn here from the font's 8-pixel glyph rows and the cells' colours, as
glyphshow_scene_reference (a test tool that parses the file in its own process) reports them.

Run with GLYPHSHOW_BIN and GLYPHSHOW_SCENE_REFERENCE_BIN set (CTest sets them)."""
import os
import shutil
import subprocess
import tempfile
import time

from harness import SCREEN_SIZE, E2ETest, binary, source_dir

# A window opens within this, and shows what it should within this once it is there.
WINDOW_TIMEOUT_SECONDS = 15.0
VIEW_TIMEOUT_SECONDS = 10.0
# How long the viewer must stay on a picture after input that must not move it on.
STAYS_SECONDS = 1.0
ROWS_PER_NOTCH = 3
TALL_ROWS = 300
# Each scene sample in examples/: its size in cells and the size of its cells in pixels.
SAMPLES = {
    "sunset.ans": (80, 25, 9, 16),  # SAUCE asks for 9-pixel cells
    "tall.ans": (80, 320, 8, 16),
    "tiles.bin": (80, 25, 8, 16),
    "font.xb": (40, 12, 8, 12),  # a font of its own, 12 rows high
    "artworx.adf": (80, 10, 8, 16),
    "icedraw.idf": (80, 12, 8, 16),
    "bulletin.pcb": (80, 14, 8, 16),
    "tundra.tnd": (80, 10, 8, 16),
}


def reference_output(*args):
    return subprocess.run([binary("GLYPHSHOW_SCENE_REFERENCE_BIN"), *args], capture_output=True, check=True,
                          timeout=30).stdout.decode()


class Picture:
    """A parsed scene picture as the reference reports it: size in cells, cell size, cells, font."""

    def __init__(self, path):
        lines = reference_output("--cells", path).splitlines()
        self.width, self.height, self.cell_width, self.cell_height = (int(v) for v in lines[0].split())
        self.cells = []
        for line in lines[1:]:
            v = [int(f) for f in line.split()]
            self.cells.append((v[0], bytes(v[1:4]), bytes(v[4:7])))
        assert len(self.cells) == self.width * self.height
        self.font = [bytes.fromhex(line) for line in reference_output("--font", path).splitlines()]

    def glyph_pixels(self, glyph):
        """The glyph's cell as rows of booleans, cell_width wide: in 9-pixel cells the ninth column
        repeats the eighth for the joining glyphs C0-DF and is unlit for the others."""
        rows = []
        for row in self.font[glyph]:
            lit = [bool(row & (0x80 >> x)) for x in range(8)]
            if self.cell_width == 9:
                lit.append(lit[7] if 0xC0 <= (glyph & 0xFF) <= 0xDF else False)
            rows.append(lit)
        return rows

    def rendering(self, top, rows):
        """RGB bytes of rows top .. top + rows - 1 drawn at the cell size."""
        out = bytearray()
        glyphs = {}
        for cy in range(top, top + rows):
            line = self.cells[cy * self.width:(cy + 1) * self.width]
            for py in range(self.cell_height):
                for glyph, fg, bg in line:
                    if glyph not in glyphs:
                        glyphs[glyph] = self.glyph_pixels(glyph)
                    for lit in glyphs[glyph][py]:
                        out += fg if lit else bg
        return bytes(out)


def wrong_cells(picture, image, top, rows):
    """(column, row) of the cells whose pixels differ from the rendering, at most 12."""
    wrong = []
    for cy in range(rows):
        for cx in range(picture.width):
            glyph, fg, bg = picture.cells[(top + cy) * picture.width + cx]
            lit = picture.glyph_pixels(glyph)
            if any(image.pixel(cx * picture.cell_width + x, cy * picture.cell_height + y) != tuple(fg if lit[y][x] else bg)
                   for y in range(picture.cell_height) for x in range(picture.cell_width)):
                wrong.append((cx, top + cy))
                if len(wrong) >= 12:
                    return wrong
    return wrong


def tall_ansi():
    """80 x 300 cells of ANSI: row n starts "row NNNN", its colours 24-bit and its own, the glyphs
    text, shades, blocks and lines."""
    out = b""
    for n in range(TALL_ROWS):
        out += f"\x1b[38;2;{n * 7 % 256};{n * 13 % 256};{(255 - n) % 256}m".encode()
        out += f"\x1b[48;2;{n * 3 % 256};{n * 5 % 256};{n * 11 % 256}m".encode()
        out += f"row {n:04d} ".encode()
        out += bytes(0x20 + (n + i) % 95 if i % 3 else 0xB0 + (n + i) % 48 for i in range(71))
    return out


def bin_with_sauce(nine):
    """Every glyph once, 32 columns of BIN, with SAUCE asking for 9 or 8-pixel cells; colours from
    the attribute byte, all 16 foregrounds and 8 backgrounds."""
    pairs = b"".join(bytes([g, (g * 5 + 1) % 128]) for g in range(256))
    record = b"SAUCE00" + b" " * (35 + 20 + 20 + 8) + b"\0" * 4 + bytes([5, 16]) + b"\0" * 8 + b"\0"
    record += bytes([0x04 if nine else 0x02]) + b"\0" * 22
    return pairs + b"\x1a" + record


class SceneWindows(E2ETest):
    timeout_seconds = 180

    def setUp(self):
        super().setUp()
        self.work = tempfile.mkdtemp(prefix="glyphshow-scene-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def file(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return name

    def window(self, viewer, title):
        """The visible window titled title that takes input, once the viewer waits for input."""
        try:
            window = self.display.wait_focused_window(name=title, timeout=WINDOW_TIMEOUT_SECONDS)
        except AssertionError as error:
            self.fail(f"{error}; running {viewer.running()}, stderr {viewer.stderr()!r}")
        x, y, width, height = self.display.geometry(window)
        self.display.move(x + width // 2, y + height // 2)
        self.display.wait_ready(window)
        return window

    def wait_view(self, viewer, window, picture, top, rows):
        """Waits until the window shows the picture's rows top .. top + rows - 1 exactly."""
        want = picture.rendering(top, rows)
        size = (picture.width * picture.cell_width, rows * picture.cell_height)
        deadline = time.monotonic() + VIEW_TIMEOUT_SECONDS
        image = None
        while True:
            self.assertTrue(viewer.running(), f"the viewer ended ({viewer.process.returncode}); {viewer.stderr()!r}")
            geometry = self.display.geometry(window)[2:]
            if geometry == size:
                image = self.display.screenshot(window)
                if image.data == want:
                    return
            if time.monotonic() > deadline:
                detail = wrong_cells(picture, image, top, rows) if image is not None and geometry == size else None
                self.fail(f"window is {geometry}, want {size}; for rows from {top}, cells that differ: {detail}")
            time.sleep(0.1)

    def wheel(self, window, notches):
        """Turns the wheel over the window: positive away from the user (X button 4), negative
        towards (button 5)."""
        x, y, width, height = self.display.geometry(window)
        self.display.move(x + width // 2, y + height // 2)
        button = "4" if notches > 0 else "5"
        self.display.x("xdotool", "click", "--repeat", str(abs(notches)), "--delay", "30", button)

    def test_tall_picture_fits_the_screen_and_scrolls_by_the_wheel(self):
        name = self.file("tall.ans", tall_ansi())
        picture = Picture(os.path.join(self.work, name))
        self.assertEqual((picture.width, picture.height, picture.cell_width, picture.cell_height), (80, 300, 8, 16))
        viewer = self.start([binary("GLYPHSHOW_BIN"), name], cwd=self.work)
        window = self.window(viewer, name)
        _, _, width, height = self.display.geometry(window)
        # No wider than the picture, as tall as the screen holds whole rows (no window manager:
        # the whole screen is usable).
        self.assertEqual(width, 80 * 8)
        self.assertLessEqual(height, SCREEN_SIZE[1])
        rows = SCREEN_SIZE[1] // 16
        self.assertEqual(height, rows * 16)
        self.wait_view(viewer, window, picture, 0, rows)
        last_top = TALL_ROWS - rows
        # (notches, top row after them): down, up, past the bottom, past the top.
        for notches, top in ((-5, 15), (2, 9), (-1, 12), (-200, last_top), (-1, last_top), (1, last_top - 3),
                             (200, 0), (3, 0)):
            with self.subTest(notches=notches, top=top):
                self.wheel(window, notches)
                self.wait_view(viewer, window, picture, top, rows)
        # A wheel turn is no press: the viewer is still on the picture.
        time.sleep(STAYS_SECONDS)
        self.assertTrue(viewer.running())
        self.assertEqual(self.display.windows(name=name), [window])
        self.display.press_over(window)
        self.assertEqual(viewer.wait(10), 0, viewer.stderr())
        self.assertEqual(viewer.stderr(), b"")

    def test_nine_and_eight_pixel_cells_are_the_glyphs_in_the_cells_colours(self):
        nine = self.file("nine.bin", bin_with_sauce(True))
        eight = self.file("eight.bin", bin_with_sauce(False))
        viewer = self.start([binary("GLYPHSHOW_BIN"), nine, eight], cwd=self.work)
        for name, cell_width in ((nine, 9), (eight, 8)):
            with self.subTest(name):
                picture = Picture(os.path.join(self.work, name))
                self.assertEqual((picture.width, picture.height, picture.cell_width, picture.cell_height),
                                 (32, 8, cell_width, 16))
                window = self.window(viewer, name)
                self.wait_view(viewer, window, picture, 0, picture.height)
                # The wheel over a picture that fits changes nothing and does not move on.
                self.wheel(window, -2)
                time.sleep(STAYS_SECONDS)
                self.wait_view(viewer, window, picture, 0, picture.height)
                self.display.press_over(window)
        self.assertEqual(viewer.wait(10), 0, viewer.stderr())


class EveryFormat(E2ETest):
    """Each sample's window: as wide as its cells, as tall as its rows or the screen's whole rows,
    showing its first rows exactly."""
    timeout_seconds = 240

    def setUp(self):
        super().setUp()
        self.work = tempfile.mkdtemp(prefix="glyphshow-scene-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.pictures = {name: Picture(os.path.join(source_dir(), "examples", name)) for name in SAMPLES}

    def expect_window(self, viewer, title, name):
        picture = self.pictures[name]
        width, height, cell_width, cell_height = SAMPLES[name]
        self.assertEqual((picture.width, picture.height, picture.cell_width, picture.cell_height), SAMPLES[name])
        rows = min(height, SCREEN_SIZE[1] // cell_height)
        window = SceneWindows.window(self, viewer, title)
        self.assertEqual(self.display.geometry(window)[2:], (width * cell_width, rows * cell_height))
        SceneWindows.wait_view(self, viewer, window, picture, 0, rows)
        self.display.press_over(window)

    def test_each_sample_by_its_name_and_by_its_bytes_under_a_name_that_says_nothing(self):
        files = []
        for name in SAMPLES:
            shutil.copyfile(os.path.join(source_dir(), "examples", name), os.path.join(self.work, name))
            # The same bytes under a name without an extension: read by what they are.
            unnamed = "bytes-of-" + name.replace(".", "-")
            shutil.copyfile(os.path.join(source_dir(), "examples", name), os.path.join(self.work, unnamed))
            files += [name, unnamed]
        viewer = self.start([binary("GLYPHSHOW_BIN"), *files], cwd=self.work)
        for title in files:
            with self.subTest(title):
                self.expect_window(viewer, title, title if title in SAMPLES else
                                   next(n for n in SAMPLES if title == "bytes-of-" + n.replace(".", "-")))
        self.assertEqual(viewer.wait(10), 0, viewer.stderr())
        self.assertEqual(viewer.stderr(), b"")

    def test_each_sample_on_standard_input(self):
        for name in SAMPLES:
            with self.subTest(name), open(os.path.join(source_dir(), "examples", name), "rb") as stdin:
                viewer = self.start([binary("GLYPHSHOW_BIN"), "/dev/stdin"], cwd=self.work, stdin=stdin)
                self.expect_window(viewer, "/dev/stdin", name)
                self.assertEqual(viewer.wait(10), 0, viewer.stderr())
                self.assertEqual(viewer.stderr(), b"")


class LibtcodFormats(E2ETest):
    timeout_seconds = 120

    def test_wheel_does_not_move_on_from_a_libtcod_picture(self):
        work = tempfile.mkdtemp(prefix="glyphshow-scene-")
        self.addCleanup(shutil.rmtree, work, True)
        for name in ("boxes.asc", "charset.asc"):
            shutil.copyfile(os.path.join(source_dir(), "examples", name), os.path.join(work, name))
        viewer = self.start([binary("GLYPHSHOW_BIN"), "boxes.asc", "charset.asc"], cwd=work)
        window = self.display.wait_focused_window(name="boxes.asc", timeout=WINDOW_TIMEOUT_SECONDS)
        x, y, width, height = self.display.geometry(window)
        self.display.move(x + width // 2, y + height // 2)
        self.display.wait_ready(window)
        # Each notch at a person's pace (press, hold, release), both ways.
        for button in (5, 4, 5, 4):
            self.display.click(x + width // 2, y + height // 2, button=button)
        time.sleep(STAYS_SECONDS)
        self.assertTrue(viewer.running())
        self.assertEqual(self.display.windows(name="boxes.asc"), [window])
        self.assertEqual(self.display.windows(name="charset.asc"), [])
        # A button press still moves on, and the 8 x 8 glyphs come back after it.
        self.display.press_over(window)
        charset = self.display.wait_focused_window(name="charset.asc", timeout=WINDOW_TIMEOUT_SECONDS)
        self.assertEqual(self.display.geometry(charset)[2:], (16 * 8, 16 * 8))
        self.display.press_over(charset)
        self.assertEqual(viewer.wait(10), 0, viewer.stderr())


if __name__ == "__main__":
    import unittest
    unittest.main()
