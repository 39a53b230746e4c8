"""End-to-end tests of how glyphshow draws a scene picture as the VGA showed it: blinking cells
that blink while the viewer waits (and never under iCE colours), and the legacy aspect (SAUCE's AR
bits, or --aspect), whose window is glyph2png's square picture with its pixel rows repeated as a
4:3 screen of 400 rows repeats them, at the stretched height, scrolled by the wheel when taller
than the screen. The real viewer runs under a private Xvfb with real X input; the real converter
draws the square pictures, with no display.

Run with GLYPHSHOW_BIN, GLYPHSHOW_SCENE_REFERENCE_BIN and GLYPH2PNG_BIN set (CTest sets them)."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from PIL import Image

from harness import SCREEN_SIZE, E2ETest, binary, without_display

# A window opens within this, and shows what it should within this once it is there.
WINDOW_TIMEOUT_SECONDS = 15.0
VIEW_TIMEOUT_SECONDS = 15.0
# Both phases of the blink are seen within this (each lasts about 0.23 s; a busy machine may
# draw late, never for seconds).
BLINK_SEEN_WITHIN_SECONDS = 20.0
# How long a picture that must not change is watched: several blink phases.
STILL_WATCHED_SECONDS = 1.5
RUN_TIMEOUT_SECONDS = 60
ROWS_PER_NOTCH = 3

# SAUCE's TFlags: iCE colours, the font width bits (01 8 pixels, 10 nine), the AR bits (01 legacy,
# 10 square).
ICE = 0x01
EIGHT_PIXELS = 0x02
NINE_PIXELS = 0x04
LEGACY = 0x08
SQUARE = 0x10
COLUMNS = 40


def sauce_record(columns, rows, flags):
    """A SAUCE record of an ANSI file without comments, after the EOF byte that ends the art."""
    record = b"SAUCE00" + b"look".ljust(35) + b"e2e".ljust(20) + b"".ljust(20) + b"20250101"
    record += (0).to_bytes(4, "little") + bytes([1, 1])
    record += columns.to_bytes(2, "little") + rows.to_bytes(2, "little") + b"\0" * 4
    record += bytes([0, flags]) + b"IBM VGA".ljust(22, b"\0")
    assert len(record) == 128
    return b"\x1a" + record


def art(rows, blink):
    """COLUMNS x rows cells of ANSI, each row placed by ESC[row;1H: every glyph that prints in
    turn, the 8 foregrounds with and without bold over the 8 backgrounds (never the same), the
    joining glyphs C0-DF among them; with blink, every third cell (from the second) also asks to
    blink (SGR 5), which under iCE makes its background bright instead."""
    printed = [g for g in range(256) if g not in (0x09, 0x0A, 0x0D, 0x1A, 0x1B, 0x20, 0x00, 0xFF)]
    out = bytearray()
    n = 0
    for row in range(rows):
        out += f"\x1b[{row + 1};1H".encode()
        for x in range(COLUMNS):
            glyph = printed[n % len(printed)]
            fg, bg = n % 8, (n // 8 + row) % 8
            if fg == bg:
                fg = 7 - fg
            bold = "1" if n % 5 < 2 else "22"
            flash = "5" if blink and n % 3 == 1 else "25"
            out += f"\x1b[0;{bold};{flash};{30 + fg};{40 + bg}m".encode() + bytes([glyph])
            n += 1
    return bytes(out + b"\x1b[0m")


def stretch_of(cell_width):
    """(drawn rows, source rows): 6:5 for 8-pixel cells, 27:20 for nine."""
    return (27, 20) if cell_width == 9 else (6, 5)


def stretched_height(height, stretch):
    return (height * stretch[0] + stretch[1] - 1) // stretch[1]


def source_row(y, stretch):
    return y * stretch[1] // stretch[0]


def stretched(rgb, width, height, stretch, top=0, rows=None):
    """Rows top .. top + rows - 1 of the RGB picture (width x height) stretched: drawn row y is
    the picture's row source_row(y)."""
    rows = stretched_height(height, stretch) - top if rows is None else rows
    line = width * 3
    return b"".join(rgb[source_row(y, stretch) * line:(source_row(y, stretch) + 1) * line]
                    for y in range(top, top + rows))


def differing_rows(expected, actual, width):
    """The first rows (at most 8) where two RGB pictures differ."""
    line = width * 3
    count = min(len(expected), len(actual)) // line
    return [y for y in range(count) if expected[y * line:(y + 1) * line] != actual[y * line:(y + 1) * line]][:8]


class Look(E2ETest):
    timeout_seconds = 240

    def setUp(self):
        super().setUp()
        self.work = tempfile.mkdtemp(prefix="glyphshow-look-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def file(self, name, data):
        with open(os.path.join(self.work, name), "wb") as f:
            f.write(data)
        return name

    def convert(self, name):
        """(width, height, RGB bytes) of glyph2png's PNG of the file at scale 1."""
        png = name + ".png"
        done = subprocess.run([binary("GLYPH2PNG_BIN"), "-s", "1", "-o", png, name], cwd=self.work,
                              env=without_display(), stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=RUN_TIMEOUT_SECONDS)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""), name)
        with Image.open(os.path.join(self.work, png)) as image:
            rgb = image.convert("RGB")
        return rgb.width, rgb.height, rgb.tobytes()

    def cells(self, name):
        """(width, height, cell width, cell height, [(fg, bg, blinks)]) of the parsed file."""
        lines = subprocess.run([binary("GLYPHSHOW_SCENE_REFERENCE_BIN"), "--cells", os.path.join(self.work, name)],
                               capture_output=True, check=True, timeout=30).stdout.decode().splitlines()
        width, height, cell_width, cell_height = (int(v) for v in lines[0].split())
        cells = []
        for line in lines[1:]:
            v = [int(f) for f in line.split()]
            cells.append((bytes(v[1:4]), bytes(v[4:7]), v[7] == 1))
        return width, height, cell_width, cell_height, cells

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

    def wait_view(self, viewer, window, size, expected):
        """Waits until the window is size and shows expected exactly."""
        deadline = time.monotonic() + VIEW_TIMEOUT_SECONDS
        while True:
            self.assertTrue(viewer.running(), f"the viewer ended ({viewer.process.returncode}); {viewer.stderr()!r}")
            geometry = self.display.geometry(window)[2:]
            shot = self.display.screenshot(window).data if geometry == size else None
            if shot == expected:
                return
            if time.monotonic() > deadline:
                wrong = differing_rows(expected, shot, size[0]) if shot is not None else None
                self.fail(f"the window is {geometry}, want {size}; rows that differ: {wrong}")
            time.sleep(0.05)

    # The blink.

    def test_blinking_cells_hide_and_show_their_glyphs_and_nothing_else_changes(self):
        for flags in (EIGHT_PIXELS, NINE_PIXELS):
            with self.subTest(flags=flags):
                name = self.file(f"blink-{flags}.ans", art(12, True) + sauce_record(COLUMNS, 12, flags))
                width, height, shown = self.convert(name)
                columns, rows, cell_width, cell_height, cells = self.cells(name)
                self.assertEqual((width, height), (columns * cell_width, rows * cell_height))
                # Hidden: every blinking cell its background alone.
                hidden = bytearray(shown)
                blinking = 0
                for i, (_, bg, blinks) in enumerate(cells):
                    if not blinks:
                        continue
                    blinking += 1
                    cx, cy = i % columns, i // columns
                    for y in range(cy * cell_height, (cy + 1) * cell_height):
                        at = (y * width + cx * cell_width) * 3
                        hidden[at:at + cell_width * 3] = bg * cell_width
                hidden = bytes(hidden)
                self.assertGreater(blinking, 100)
                self.assertNotEqual(hidden, shown)
                viewer = self.start([binary("GLYPHSHOW_BIN"), name], cwd=self.work)
                window = self.window(viewer, name)
                self.assertEqual(self.display.geometry(window)[2:], (width, height))
                # Every screenshot is one phase or the other, and both come, each more than once.
                seen = {"shown": 0, "hidden": 0}
                deadline = time.monotonic() + BLINK_SEEN_WITHIN_SECONDS
                last = None
                while min(seen.values()) < 2:
                    shot = self.display.screenshot(window).data
                    phase = "shown" if shot == shown else "hidden" if shot == hidden else None
                    if phase is None:
                        against = shown if last != "shown" else hidden
                        self.fail(f"a screenshot is neither phase; rows that differ from {last or 'shown'}: "
                                  f"{differing_rows(against, shot, width)}")
                    if phase != last:
                        seen[phase] += 1
                        last = phase
                    self.assertLess(time.monotonic(), deadline, f"phases seen: {seen}")
                    time.sleep(0.02)
                self.display.press_over(window)
                self.assertEqual(viewer.wait(10), 0, viewer.stderr())
                self.assertEqual(viewer.stderr(), b"")

    def test_under_ice_colours_nothing_blinks(self):
        name = self.file("ice.ans", art(12, True) + sauce_record(COLUMNS, 12, EIGHT_PIXELS | ICE))
        width, height, still = self.convert(name)
        self.assertFalse(any(blinks for _, _, blinks in self.cells(name)[4]))
        viewer = self.start([binary("GLYPHSHOW_BIN"), name], cwd=self.work)
        window = self.window(viewer, name)
        self.wait_view(viewer, window, (width, height), still)
        watched_until = time.monotonic() + STILL_WATCHED_SECONDS
        while time.monotonic() < watched_until:
            self.assertEqual(self.display.screenshot(window).data, still)
            time.sleep(0.02)
        self.display.press_over(window)
        self.assertEqual(viewer.wait(10), 0, viewer.stderr())

    # The legacy aspect.

    def test_a_legacy_aspect_stretches_the_square_picture_by_whole_pixel_rows(self):
        body = art(25, False)
        files = {
            # SAUCE's AR bits ask for it; glyph2png draws the twin whose bits say square.
            "legacy-eight.ans": (body + sauce_record(COLUMNS, 25, EIGHT_PIXELS | LEGACY), "square-eight.ans",
                                 body + sauce_record(COLUMNS, 25, EIGHT_PIXELS | SQUARE), ()),
            "legacy-nine.ans": (body + sauce_record(COLUMNS, 25, NINE_PIXELS | LEGACY), "square-nine.ans",
                                body + sauce_record(COLUMNS, 25, NINE_PIXELS | SQUARE), ()),
            # No record (80 columns): --aspect=legacy asks.
            "plain.ans": (body, "plain.ans", body, ("--aspect=legacy",)),
        }
        for name, (data, twin, twin_data, options) in files.items():
            with self.subTest(name):
                self.file(name, data)
                self.file(twin, twin_data)
                width, height, square = self.convert(twin)
                columns, rows, cell_width, cell_height, _ = self.cells(name)
                self.assertEqual((width, height), (columns * cell_width, rows * cell_height))
                stretch = stretch_of(cell_width)
                drawn = stretched_height(height, stretch)
                self.assertLessEqual(drawn, SCREEN_SIZE[1])
                self.assertEqual(drawn, {8: 480, 9: 540}[cell_width])
                viewer = self.start([binary("GLYPHSHOW_BIN"), *options, name], cwd=self.work)
                window = self.window(viewer, name)
                self.assertEqual(self.display.geometry(window)[2:], (width, drawn))
                self.wait_view(viewer, window, (width, drawn), stretched(square, width, height, stretch))
                self.display.press_over(window)
                self.assertEqual(viewer.wait(10), 0, viewer.stderr())
                self.assertEqual(viewer.stderr(), b"")

    def test_aspect_square_draws_a_legacy_file_square(self):
        name = self.file("legacy.ans", art(25, False) + sauce_record(COLUMNS, 25, EIGHT_PIXELS | LEGACY))
        twin = self.file("square.ans", art(25, False) + sauce_record(COLUMNS, 25, EIGHT_PIXELS | SQUARE))
        width, height, square = self.convert(twin)
        viewer = self.start([binary("GLYPHSHOW_BIN"), "--aspect=square", name], cwd=self.work)
        window = self.window(viewer, name)
        self.wait_view(viewer, window, (width, height), square)
        self.display.press_over(window)
        self.assertEqual(viewer.wait(10), 0, viewer.stderr())

    def test_a_stretched_picture_taller_than_the_screen_scrolls_by_the_wheel(self):
        rows = 80
        name = self.file("tall.ans", art(rows, False) + sauce_record(COLUMNS, rows, EIGHT_PIXELS | LEGACY))
        twin = self.file("tall-square.ans", art(rows, False) + sauce_record(COLUMNS, rows, EIGHT_PIXELS | SQUARE))
        width, height, square = self.convert(twin)
        stretch = stretch_of(8)
        drawn = stretched_height(height, stretch)  # 1536 rows, the screen 1024
        view = SCREEN_SIZE[1]
        self.assertGreater(drawn, view)
        viewer = self.start([binary("GLYPHSHOW_BIN"), name], cwd=self.work)
        window = self.window(viewer, name)
        # No window manager: the whole screen is usable, and the window is as tall as it.
        self.assertEqual(self.display.geometry(window)[2:], (width, view))
        self.wait_view(viewer, window, (width, view), stretched(square, width, height, stretch, 0, view))
        x, y, w, h = self.display.geometry(window)
        # (notches, top cell row): the view's top is that cell row's first drawn row, or the last
        # top there is, where the picture's last row is the window's last.
        for notches, top_row in ((-1, 3), (-2, 9), (1, 6), (-100, rows), (100, 0)):
            with self.subTest(notches=notches):
                self.display.move(x + w // 2, y + h // 2)
                button = "4" if notches > 0 else "5"
                self.display.x("xdotool", "click", "--repeat", str(abs(notches)), "--delay", "30", button)
                top = min(stretched_height(top_row * 16, stretch), drawn - view)
                self.wait_view(viewer, window, (width, view), stretched(square, width, height, stretch, top, view))
        self.display.press_over(window)
        self.assertEqual(viewer.wait(10), 0, viewer.stderr())


if __name__ == "__main__":
    unittest.main()
