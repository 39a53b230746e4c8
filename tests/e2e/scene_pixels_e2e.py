"""End-to-end tests that glyph2png's PNG of a scene file is glyphshow's window of it, pixel for
pixel, at 8 x 16 and 9 x 16 cells: the real converter run at scale 1 with no display, the real
viewer under a private Xvfb, and a screenshot of the viewer's window. 9-pixel cells come from
SAUCE's flag or from glyph2png's -b 9, whose PNG must be the window of the same bytes with the flag
set (and -b 8 the window with the flag cleared).

Run with GLYPH2PNG_BIN and GLYPHSHOW_BIN set (CTest sets them)."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from PIL import Image

from harness import SCREEN_SIZE, E2ETest, binary, source_dir, without_display

# A window opens within this, and shows its picture within this once it is there.
WINDOW_TIMEOUT_SECONDS = 15.0
PICTURE_TIMEOUT_SECONDS = 15.0
RUN_TIMEOUT_SECONDS = 60

# SAUCE's TFlags: iCE colours (16 backgrounds, no blink), and the font width bits 01 (8) or 10 (9).
ICE = 0x01
EIGHT_PIXELS = 0x02
NINE_PIXELS = 0x04
FLAGS_AT = 128 - 23  # TFlags' place in the record, counted from the record's start
FIXTURE_COLUMNS = 40


def sauce_record(data_type, file_type, columns, rows, flags, font=b"IBM VGA"):
    """A SAUCE record without comments, after the EOF byte that ends the art."""
    record = b"SAUCE00" + b"pixels".ljust(35) + b"e2e".ljust(20) + b"".ljust(20) + b"20250101"
    record += (0).to_bytes(4, "little") + bytes([data_type, file_type])
    record += columns.to_bytes(2, "little") + rows.to_bytes(2, "little") + b"\0" * 4
    record += bytes([0, flags]) + font.ljust(22, b"\0")
    assert len(record) == 128 and record[FLAGS_AT] == flags
    return b"\x1a" + record


def ansi_art():
    """40 columns of ANSI, each row placed by ESC[row;1H:
    - rows 1-8: every glyph that prints (all but LF, CR, TAB, SUB and ESC), 32 a row, in the
      16 foregrounds (SGR 30-37 with and without bold) over backgrounds 40-47 with and without
      blink (bright under iCE, dark without), so that the joining glyphs C0-DF fill their ninth
      column and the others leave it to the background;
    - rows 9-10: xterm 256 colours, foreground and background, over the joining and the shading
      glyphs;
    - rows 11-12: 24-bit colours, foreground and background, both the SGR and PabloDraw's forms;
    - row 13: text, and boxes drawn with the joining glyphs, blinking on bright backgrounds;
    - row 14: a shade in 24-bit colours of its own, which take the picture past 256 colours, so
      that glyph2png writes RGB pixels rather than a palette's indices."""
    out = bytearray()
    printed = [g for g in range(256) if g not in (0x09, 0x0A, 0x0D, 0x1A, 0x1B)]
    for row in range(8):
        out += f"\x1b[{row + 1};1H".encode()
        for glyph in printed[row * 32:(row + 1) * 32]:
            fg, bg = glyph % 8, (glyph // 8 + 3) % 8
            if fg == bg:
                fg = 7 - fg
            bold = "1" if glyph % 3 else "22"
            blink = "5" if glyph % 2 else "25"
            out += f"\x1b[0;{bold};{blink};{30 + fg};{40 + bg}m".encode() + bytes([glyph])
    glyphs = bytes(range(0xC0, 0xE0)) + bytes(range(0xB0, 0xB8))  # 40: the joining glyphs, then shades and lines
    for row in range(2):
        out += f"\x1b[{9 + row};1H".encode()
        for x in range(FIXTURE_COLUMNS):
            n = (row * FIXTURE_COLUMNS + x) * 3 % 256
            out += f"\x1b[0;38;5;{n};48;5;{255 - n}m".encode() + bytes([glyphs[x]])
    out += b"\x1b[11;1H"
    for x in range(FIXTURE_COLUMNS):
        out += f"\x1b[0;38;2;{x * 6};{255 - x * 5};{x * 37 % 256};48;2;{x * 11 % 256};{x * 3};{200 - x * 4}m".encode()
        out += bytes([glyphs[x]])
    out += b"\x1b[12;1H\x1b[0m"
    for x in range(FIXTURE_COLUMNS):
        out += f"\x1b[1;{x * 6};{x * 2};{250 - x * 6}t\x1b[0;{20 + x * 5};{x * 29 % 256};{x}t".encode()
        out += bytes([glyphs[FIXTURE_COLUMNS - 1 - x]])
    out += b"\x1b[13;1H\x1b[0;5;1;33;44m" + b"iCE \xc9\xcd\xcd\xbb \xda\xc4\xc2\xbf \xc3\xc5\xb4 \xc0\xc1\xd9"
    out += b"\x1b[0;5;37;41m blink \x1b[0;5;30;47m\xdb\xdf\xdc\xdd\xde\xdb\x1b[0m ends"
    out += b"\x1b[14;1H"
    for x in range(FIXTURE_COLUMNS):
        out += f"\x1b[38;2;{x};{x * 5};255;48;2;255;{x * 5};{x}m".encode() + b"\xb1"
    out += b"\x1b[0m\r\n"
    return bytes(out)


def ansi_fixture(flags):
    return ansi_art() + sauce_record(1, 1, FIXTURE_COLUMNS, 14, flags)


def xterm_fixture(flags):
    """4 rows of xterm 256 colours alone, fewer than 257 in all, so that glyph2png writes them
    through a palette of 8-bit indices: the joining glyphs and the shades, in every foreground over
    every background."""
    out = bytearray()
    glyphs = bytes(range(0xC0, 0xE0)) + bytes(range(0xB0, 0xB8))
    for n in range(4 * FIXTURE_COLUMNS):
        out += f"\x1b[38;5;{n};48;5;{255 - n}m".encode() + bytes([glyphs[n % FIXTURE_COLUMNS]])
    return bytes(out) + b"\x1b[0m" + sauce_record(1, 1, FIXTURE_COLUMNS, 4, flags)


def xbin_fixture():
    """An XBin of 32 x 16 cells with its own palette and a 512-glyph font 14 rows high, non-blink:
    every glyph of both banks once (the foreground's high bit picks the second bank), 0 and the space
    lit too."""
    width, height, font_height = 32, 16, 14
    header = b"XBIN\x1a" + width.to_bytes(2, "little") + height.to_bytes(2, "little") + bytes([font_height])
    header += bytes([0x01 | 0x02 | 0x08 | 0x10])
    palette = b"".join(bytes([i * 4 % 64, (63 - i * 3) % 64, i * 9 % 64]) for i in range(16))
    font = b"".join(bytes([(g * 37 + r * 11 + (r * g >> 3)) & 0xFF ^ (0xFF if g >= 256 and r % 2 else 0)
                           for r in range(font_height)]) for g in range(512))
    cells = bytearray()
    for g in range(512):
        fg = g % 8 | (0x08 if g >= 256 else 0)
        bg = (fg + 1 + g // 8 % 15) % 16  # never the foreground: every lit pixel shows
        cells += bytes([g & 0xFF, bg << 4 | fg])
    return header + palette + font + bytes(cells)


def named_font_fixture(font, flags):
    """A BIN of every code once, 32 columns (SAUCE's FileType 16) by 8 rows, each in a colour pair of
    its own, whose SAUCE record names font."""
    cells = b"".join(bytes([g, (g % 15 + 1) | (g // 16 % 8) << 4]) for g in range(256))
    return cells + sauce_record(5, 16, 0, 0, flags, font)


def example(name):
    with open(os.path.join(source_dir(), "examples", name), "rb") as f:
        return f.read()


def with_flags(data, flags):
    """The file's bytes with its SAUCE record's TFlags replaced."""
    at = len(data) - 128 + FLAGS_AT
    assert data[len(data) - 128:len(data) - 123] == b"SAUCE"
    return data[:at] + bytes([flags]) + data[at + 1:]


def files():
    """Every file the cases read, by name."""
    sunset = example("sunset.ans")
    tiles = example("tiles.bin")
    found = {
        "eight-ice.ans": ansi_fixture(EIGHT_PIXELS | ICE),
        "nine-ice.ans": ansi_fixture(NINE_PIXELS | ICE),
        "eight-blink.ans": ansi_fixture(EIGHT_PIXELS),
        "nine-blink.ans": ansi_fixture(NINE_PIXELS),
        "xterm-eight.ans": xterm_fixture(EIGHT_PIXELS),
        "xterm-nine.ans": xterm_fixture(NINE_PIXELS),
        "banks.xb": xbin_fixture(),
        "sunset.ans": sunset,
        "sunset-eight.ans": with_flags(sunset, (sunset[-128 + FLAGS_AT] & ~0x06) | EIGHT_PIXELS),
        "tiles.bin": tiles,
        "tiles-nine.bin": with_flags(tiles, (tiles[-128 + FLAGS_AT] & ~0x06) | NINE_PIXELS),
    }
    for name in ("bulletin.pcb", "font.xb", "artworx.adf", "icedraw.idf", "tundra.tnd"):
        found[name] = example(name)
    found["vga-866.bin"] = named_font_fixture(b"IBM VGA 866", EIGHT_PIXELS)
    found["ega-850-nine.bin"] = named_font_fixture(b"IBM EGA 850", NINE_PIXELS)
    found["vga50-737.bin"] = named_font_fixture(b"IBM VGA50 737", EIGHT_PIXELS)
    found["ega-857.bin"] = named_font_fixture(b"IBM EGA 857", EIGHT_PIXELS)
    return found


# Each file glyphshow shows, its picture's size in cells and the cells' size in pixels, and the
# glyph2png runs (the file converted, glyph2png's options) whose PNGs must all be its window.
FIXTURES = (
    ("eight-ice.ans", (40, 14, 8, 16), (("eight-ice.ans", ()), ("eight-ice.ans", ("-b", "8")),
                                        ("nine-ice.ans", ("-b", "8")))),
    ("nine-ice.ans", (40, 14, 9, 16), (("nine-ice.ans", ()), ("nine-ice.ans", ("-b", "9")),
                                       ("eight-ice.ans", ("-b", "9")))),
    ("eight-blink.ans", (40, 14, 8, 16), (("eight-blink.ans", ()), ("nine-blink.ans", ("-b", "8")))),
    ("nine-blink.ans", (40, 14, 9, 16), (("nine-blink.ans", ()), ("eight-blink.ans", ("-b", "9")))),
    ("xterm-eight.ans", (40, 4, 8, 16), (("xterm-eight.ans", ()), ("xterm-nine.ans", ("-b", "8")))),
    ("xterm-nine.ans", (40, 4, 9, 16), (("xterm-nine.ans", ()), ("xterm-eight.ans", ("-b", "9")))),
    ("banks.xb", (32, 16, 8, 14), (("banks.xb", ()), ("banks.xb", ("-b", "8")))),
)
SAMPLES = (
    ("sunset.ans", (80, 25, 9, 16), (("sunset.ans", ()), ("sunset.ans", ("-b", "9")),
                                     ("sunset-eight.ans", ("-b", "9")))),  # SAUCE asks for 9 pixels
    ("sunset-eight.ans", (80, 25, 8, 16), (("sunset-eight.ans", ()), ("sunset.ans", ("-b", "8")))),
    ("tiles.bin", (80, 25, 8, 16), (("tiles.bin", ()), ("tiles-nine.bin", ("-b", "8")))),
    ("tiles-nine.bin", (80, 25, 9, 16), (("tiles-nine.bin", ()), ("tiles.bin", ("-b", "9")))),
    ("bulletin.pcb", (80, 14, 8, 16), (("bulletin.pcb", ()),)),
    ("font.xb", (40, 12, 8, 12), (("font.xb", ()),)),  # a font of its own, 12 rows high
    ("artworx.adf", (80, 10, 8, 16), (("artworx.adf", ()),)),  # a font of its own, 16 rows high
    ("icedraw.idf", (80, 12, 8, 16), (("icedraw.idf", ()),)),  # a font of its own, 16 rows high
    ("tundra.tnd", (80, 10, 8, 16), (("tundra.tnd", ()),)),
)

# Files whose SAUCE record names a built-in font other than the VGA's 8 x 16: the font's height,
# and glyph2png's -f of the same name draws the same.
NAMED_FONTS = (
    ("vga-866.bin", (32, 8, 8, 16), (("vga-866.bin", ()), ("vga-866.bin", ("-f", "IBM VGA 866")))),
    ("ega-850-nine.bin", (32, 8, 9, 14), (("ega-850-nine.bin", ()), ("ega-850-nine.bin", ("-b", "9")))),
    ("vga50-737.bin", (32, 8, 8, 8), (("vga50-737.bin", ()), ("vga50-737.bin", ("-f", "IBM VGA50 737")))),
    ("ega-857.bin", (32, 8, 8, 14), (("ega-857.bin", ()),)),
)


def differing_cells(expected, actual, width, cell_width, cell_height):
    """{(column, row): (x, y, PNG, window) of its first pixel that differs}, at most 12 cells."""
    cells = {}
    for i in range(0, min(len(expected), len(actual)), 3):
        if expected[i:i + 3] != actual[i:i + 3]:
            x, y = i // 3 % width, i // 3 // width
            cell = (x // cell_width, y // cell_height)
            if cell not in cells:
                cells[cell] = (x, y, tuple(expected[i:i + 3]), tuple(actual[i:i + 3]))
                if len(cells) >= 12:
                    break
    return cells


class SamePixels(E2ETest):
    """For each table: glyph2png converts every file, then one glyphshow shows the files in turn,
    and each window must be every PNG listed for it."""
    timeout_seconds = 240

    def setUp(self):
        super().setUp()
        self.work = tempfile.mkdtemp(prefix="scene-pixels-")
        self.addCleanup(shutil.rmtree, self.work, True)
        for name, data in files().items():
            with open(os.path.join(self.work, name), "wb") as f:
                f.write(data)

    def convert(self, name, options, png):
        """The RGB bytes and size of glyph2png's PNG of the file, at scale 1."""
        done = subprocess.run([binary("GLYPH2PNG_BIN"), "-s", "1", *options, "-o", png, name], cwd=self.work,
                              env=without_display(), stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=RUN_TIMEOUT_SECONDS)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""), (name, options))
        with Image.open(os.path.join(self.work, png)) as image:
            self.assertEqual(image.format, "PNG")
            rgb = image.convert("RGB")
        return rgb.size, rgb.tobytes()

    def shown(self, viewer, title, size, expected, cell):
        """Waits until glyphshow's window titled title is size and shows expected; returns it. The
        window is looked up again each time, as SDL may replace the first one it maps."""
        deadline = time.monotonic() + PICTURE_TIMEOUT_SECONDS
        geometry, shot = None, None
        while True:
            self.assertTrue(viewer.running(), f"glyphshow ended ({viewer.process.returncode}) before {title} "
                            f"showed; stderr {viewer.stderr()!r}")
            for window in self.display.windows(name=title):
                try:
                    geometry = self.display.geometry(window)[2:]
                    shot = self.display.screenshot(window).data if geometry == size else None
                except RuntimeError:  # gone meanwhile
                    geometry, shot = None, None
                if shot == expected:
                    return window
            if time.monotonic() > deadline:
                wrong = differing_cells(expected, shot, size[0], *cell) if shot is not None else None
                self.fail(f"{title}: the window is {geometry} px, the PNG {size}; cells that differ "
                          f"(column, row): (x, y, PNG, window): {wrong}")
            time.sleep(0.1)

    def check(self, table):
        pngs = {}
        for title, (columns, rows, cell_width, cell_height), runs in table:
            size = (columns * cell_width, rows * cell_height)
            self.assertLessEqual(size[0], SCREEN_SIZE[0], title)
            self.assertLessEqual(size[1], SCREEN_SIZE[1], title)
            for number, (name, options) in enumerate(runs):
                with self.subTest(title=title, converted=name, options=options):
                    png_size, data = self.convert(name, options, f"{title}.{number}.png")
                    self.assertEqual(png_size, size)
                    pngs[title, number] = data
        viewer = self.start([binary("GLYPHSHOW_BIN"), *(title for title, _, _ in table)], cwd=self.work)
        for title, (columns, rows, cell_width, cell_height), runs in table:
            size = (columns * cell_width, rows * cell_height)
            first = pngs.get((title, 0))
            self.assertIsNotNone(first, title)
            try:
                self.display.wait_focused_window(name=title, timeout=WINDOW_TIMEOUT_SECONDS)
            except AssertionError as error:
                self.fail(f"{error}; running {viewer.running()}, stderr {viewer.stderr()!r}")
            window = self.shown(viewer, title, size, first, (cell_width, cell_height))
            # One screenshot matched the first PNG; the other runs must have drawn the same.
            for number, (name, options) in enumerate(runs[1:], 1):
                with self.subTest(title=title, converted=name, options=options):
                    wrong = differing_cells(first, pngs[title, number], size[0], cell_width, cell_height)
                    self.assertEqual(wrong, {}, f"glyph2png {' '.join(options)} {name} (column, row): "
                                     f"(x, y, window, PNG)")
            self.display.press_over(window)
        self.assertEqual(viewer.wait(10), 0, viewer.stderr())
        self.assertEqual(viewer.stderr(), b"")

    def test_fixtures_at_8_and_9_pixels_with_ice_blink_256_and_24_bit_colours(self):
        self.check(FIXTURES)

    def test_scene_samples_and_their_9_and_8_pixel_twins(self):
        self.check(SAMPLES)

    def test_fonts_that_sauce_names(self):
        self.check(NAMED_FONTS)


if __name__ == "__main__":
    unittest.main()
