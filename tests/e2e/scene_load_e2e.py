"""End-to-end tests of both programs reading the art scene's formats through the confined trial
load: glyph2png's -t for every format and its choice by content on standard input, and hostile
files (cut escapes, a million parameters, far cursor moves, a million newlines, SAUCE widths of 0
and 65535, a comment count with no comments, XBin sizes of 0 and 65535, runs past a row, the file
or the cell limit, a 512-glyph XBin without a font, TundraDraw positions near 2^31) in both: each
gives a picture or one line (glyph2png's status 1, and nothing written when it drew nothing;
glyphshow's window shows the picture before again), and no process of the run passes 1 GB.

Run with GLYPH2PNG_BIN and GLYPHSHOW_BIN set (CTest sets them)."""
import os
import resource
import shutil
import subprocess
import tempfile
import unittest

from harness import E2ETest, binary, source_dir

RUN_TIMEOUT_SECONDS = 60
WINDOW_TIMEOUT_SECONDS = 30
MOST_RESIDENT_KIB = 1 << 20  # 1 GB
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# The format each scene sample is, by its word for -t.
SAMPLES = {
    "sunset.ans": "ansi", "tall.ans": "ansi", "tiles.bin": "bin", "font.xb": "xbin", "artworx.adf": "adf",
    "icedraw.idf": "idf", "bulletin.pcb": "pcboard", "tundra.tnd": "tundra",
}
# Until glyph2png draws scene pictures it says so, once; then it writes a PNG.
NOT_DRAWN = "not converted: scene art needs"


def sample(name):
    with open(os.path.join(source_dir(), "examples", name), "rb") as f:
        return f.read()


def sauce(art, width=0, comment_count=None, data_type=1, file_type=1):
    record = (b"SAUCE00" + b" " * (35 + 20 + 20 + 8) + len(art).to_bytes(4, "little") + bytes([data_type, file_type])
              + width.to_bytes(2, "little") + b"\0" * 6 + bytes([comment_count or 0, 0]) + b"\0" * 22)
    assert len(record) == 128
    return art + b"\x1a" + record


def xbin(width, height, flags, rest):
    return b"XBIN\x1a" + width.to_bytes(2, "little") + height.to_bytes(2, "little") + bytes([16, flags]) + rest


def be32(v):
    return v.to_bytes(4, "big")


ROWS_AT_80 = (16 << 20) // 80

# (file name, bytes, whether a picture comes back, whether it is cut short)
HOSTILE = [
    ("cut-escape.ans", b"ab\x1b[1;3", True, False),
    ("million-parameters.ans", b"A\x1b[" + b"1;" * 1000000 + b"31mB", True, False),
    ("down-2147483647.ans", b"A\x1b[2147483647BB", True, True),
    ("cup-far-off.ans", b"A\x1b[2147483647;2147483647HB", True, True),
    ("million-newlines.ans", b"A" + b"\n" * 1000000 + b"B", True, True),
    ("every-row-to-the-limit.ans", b"A\n" * (ROWS_AT_80 + 10), True, True),
    ("sauce-width-65535.ans", sauce(b"A", width=65535), False, False),
    ("sauce-width-0.ans", sauce(b"A", width=0), True, False),
    ("255-comments-none-there.ans", sauce(b"A", comment_count=255), True, False),
    ("xbin-0x0.xb", xbin(0, 0, 0, b"A\x07"), False, False),
    ("xbin-65535x65535.xb", xbin(65535, 65535, 0, b"A\x07"), False, False),
    ("xbin-run-past-the-row.xb", xbin(3, 2, 0x04, b"\xc4A\x07"), True, True),
    ("xbin-run-past-the-file.xb", xbin(3, 2, 0x04, b"\x3fA\x07B"), True, True),
    ("xbin-512-glyphs-no-font.xb", xbin(2, 1, 0x10, b"A\x0fB\x07"), True, False),
    ("idf-runs-of-65535.idf", b"\x041.4" + b"\0" * 4 + b"\x4f\x00\x00\x00" + b"\x01\x00\xff\xffA\x1f" * 400
     + b"\0" * (4096 + 48), True, True),
    ("tundra-far-off.tnd", b"\x18TUNDRA24\x01" + be32(0x7FFFFFF0) + be32(0x7FFFFFF0) + b"AB", False, False),
    ("tundra-far-off-then-back.tnd", b"\x18TUNDRA24\x01" + be32(0x7FFFFFF0) + be32(0x7FFFFFF0) + b"A\x01"
     + be32(0) + be32(0) + b"B", True, True),
]


def children_peak_kib():
    return resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss


class Glyph2pngScene(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="glyph2png-scene-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def run_tool(self, *args, stdin=b""):
        return subprocess.run([binary("GLYPH2PNG_BIN"), *args], input=stdin, capture_output=True, cwd=self.work,
                              timeout=RUN_TIMEOUT_SECONDS)

    def assert_scene_picture(self, done, name, output):
        """A scene picture was read: a PNG written, or (until glyph2png draws them) one line and
        nothing written."""
        lines = done.stderr.decode().splitlines()
        if done.returncode == 0:
            with open(os.path.join(self.work, output), "rb") as f:
                self.assertEqual(f.read(8), PNG_SIGNATURE)
            os.remove(os.path.join(self.work, output))
            return
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(len(lines), 1, done.stderr)
        self.assertIn(f"glyph2png: {name}: {NOT_DRAWN}", lines[0])
        self.assertFalse(os.path.exists(os.path.join(self.work, output)))

    def test_type_reads_each_format_and_nothing_else(self):
        for name, word in SAMPLES.items():
            with self.subTest(name):
                done = self.run_tool("-t", word, "-o", "out.png", "-", stdin=sample(name))
                self.assert_scene_picture(done, "-", "out.png")
        # A format forced on bytes that are not it: that parser's reason, and nothing written.
        for word, name, words in (("xbin", "sunset.ans", "no XBin signature"), ("tundra", "font.xb", "no TundraDraw signature"),
                                  ("idf", "tiles.bin", "no IDF signature"), ("asc", "font.xb", "")):
            with self.subTest(forced=word, bytes=name):
                done = self.run_tool("-t", word, "-o", "out.png", "-", stdin=sample(name))
                self.assertEqual(done.returncode, 1, done.stderr)
                lines = done.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, done.stderr)
                self.assertTrue(lines[0].startswith("glyph2png: -: not loaded: "), lines[0])
                self.assertIn(words, lines[0])
                self.assertFalse(os.path.exists(os.path.join(self.work, "out.png")))

    def test_standard_input_is_read_by_its_bytes(self):
        for name in SAMPLES:
            with self.subTest(name):
                done = self.run_tool("-o", "out.png", "-", stdin=sample(name))
                self.assert_scene_picture(done, "-", "out.png")

    def test_unknown_type_lists_every_format(self):
        done = self.run_tool("-t", "png", "a")
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"-t/--type takes asc, apf, xp, ansi, bin, xbin, adf, idf, pcboard or tundra, not 'png'",
                      done.stderr)

    def test_hostile_files_give_a_picture_or_one_line(self):
        for name, data, picture, _cut in HOSTILE:
            with self.subTest(name):
                with open(os.path.join(self.work, name), "wb") as f:
                    f.write(data)
                output = name + ".png"
                done = self.run_tool(name)
                if picture:
                    self.assert_scene_picture(done, name, output)
                else:
                    self.assertEqual(done.returncode, 1, done.stderr)
                    lines = done.stderr.decode().splitlines()
                    self.assertEqual(len(lines), 1, done.stderr)
                    self.assertTrue(lines[0].startswith(f"glyph2png: {name}: not loaded: "), lines[0])
                    self.assertFalse(os.path.exists(os.path.join(self.work, output)))
                os.remove(os.path.join(self.work, name))
        self.assertLess(children_peak_kib(), MOST_RESIDENT_KIB)


class GlyphshowHostile(E2ETest):
    timeout_seconds = 300

    def test_hostile_files_give_a_window_or_one_line_and_the_viewer_goes_on(self):
        work = tempfile.mkdtemp(prefix="glyphshow-scene-")
        self.addCleanup(shutil.rmtree, work, True)
        names = []
        for name, data, _picture, _cut in HOSTILE:
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
            names.append(name)
        viewer = self.start([binary("GLYPHSHOW_BIN"), *names], cwd=work)
        # A file that gives no picture shows the one before again, under its own name.
        for name, _data, picture, _cut in HOSTILE:
            with self.subTest(name):
                try:
                    window = self.display.wait_focused_window(name=name, timeout=WINDOW_TIMEOUT_SECONDS)
                except AssertionError as error:
                    self.fail(f"no window for {name} takes input: {error}; {viewer.stderr()!r}")
                self.display.wait_ready(window)
                self.display.press_over(window)
        self.assertEqual(viewer.wait(30), 0, viewer.stderr())
        lines = viewer.stderr().decode().splitlines()
        # One line for each file that gives no picture, one for each cut short, nothing else.
        expected = {f"glyphshow: {name}: " for name, _d, picture, cut in HOSTILE if cut or not picture}
        self.assertEqual(len(lines), len(expected), lines)
        for name, _data, picture, cut in HOSTILE:
            mine = [line for line in lines if line.startswith(f"glyphshow: {name}: ")]
            self.assertEqual(len(mine), 1 if cut or not picture else 0, (name, lines))
            if not picture:
                self.assertTrue(mine[0].startswith(f"glyphshow: {name}: not loaded: "), mine[0])
        self.assertLess(children_peak_kib(), MOST_RESIDENT_KIB)


if __name__ == "__main__":
    unittest.main()
