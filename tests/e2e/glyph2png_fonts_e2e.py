"""End-to-end tests of the fonts a SAUCE record names, against ansilove (Debian's ansilove, the
converter most users run): a BIN of every code in white on black, converted by glyph2png with a
record naming the font and by ansilove with its own name for the same code page, compared glyph by
glyph at 8 pixels. Code pages 850, 857, 865 and 866 agree in every pixel; 437 differs where our
glyphs were drawn for the three codes code page 865 holds other letters at (and 8F at 8 x 16, 91
at 8 x 8, which console-data's fonts draw a little differently); 737 is another drawing of the same
letters, and only the letters differ.

Run with GLYPH2PNG_BIN set (CTest sets it); skipped without ansilove."""
import os
import shutil
import subprocess
import tempfile
import unittest

from PIL import Image

from harness import binary, without_display

RUN_TIMEOUT_SECONDS = 60
COLUMNS = 32
WHITE_ON_BLACK = 0x0F


def sauce_record(font):
    """A BinaryText record of 32 columns (FileType 16), naming font, after the EOF byte."""
    record = b"SAUCE00" + b"fonts".ljust(35) + b"e2e".ljust(20) + b"".ljust(20) + b"20270103"
    record += (0).to_bytes(4, "little") + bytes([5, COLUMNS // 2]) + b"\0" * 8 + bytes([0, 0])
    record += font.ljust(22, b"\0")
    assert len(record) == 128
    return b"\x1a" + record


def every_code():
    return b"".join(bytes([code, WHITE_ON_BLACK]) for code in range(256))


def codes_that_differ(first, second, height):
    """{code: pixels that differ} between two pictures of the 256 codes, 32 a row, 8 pixels wide."""
    differ = {}
    a, b = first.load(), second.load()
    for code in range(256):
        x0, y0 = code % COLUMNS * 8, code // COLUMNS * height
        count = sum((a[x0 + x, y0 + y] > 128) != (b[x0 + x, y0 + y] > 128) for y in range(height) for x in range(8))
        if count:
            differ[code] = count
    return differ


# ansilove's font, the SAUCE name of ours, the glyphs' height, and the codes whose glyphs differ
# (None: any among the code page's letters, 80-AF and E0-FE).
CASES = (
    ("80x25", b"IBM VGA", 16, {0x8F, 0x9B, 0x9D}),
    ("80x50", b"IBM VGA50", 8, {0x91, 0x9D}),
    ("latin1", b"IBM VGA 850", 16, set()),
    ("turkish", b"IBM VGA 857", 16, set()),
    ("nordic", b"IBM VGA 865", 16, set()),
    ("russian", b"IBM VGA 866", 16, set()),
    ("greek", b"IBM VGA 737", 16, None),
)


@unittest.skipIf(shutil.which("ansilove") is None, "ansilove is not installed (scripts/packages.txt lists it)")
class AgainstAnsilove(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="glyph2png-fonts-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def run_program(self, command):
        done = subprocess.run(command, cwd=self.work, env=without_display(), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=RUN_TIMEOUT_SECONDS)
        self.assertEqual(done.returncode, 0, (command, done.stderr))
        return done

    def test_code_pages_draw_as_ansilove_draws_them(self):
        with open(os.path.join(self.work, "plain.bin"), "wb") as f:
            f.write(every_code())
        for ansilove_font, name, height, differ in CASES:
            with self.subTest(font=name.decode()):
                art = f"{ansilove_font}.bin"
                with open(os.path.join(self.work, art), "wb") as f:
                    f.write(every_code() + sauce_record(name))
                done = self.run_program([binary("GLYPH2PNG_BIN"), "-o", f"ours-{ansilove_font}.png", art])
                self.assertEqual(done.stderr, b"")
                self.run_program(["ansilove", "-f", ansilove_font, "-c", str(COLUMNS), "-o",
                                  f"ansilove-{ansilove_font}.png", "plain.bin"])
                with Image.open(os.path.join(self.work, f"ours-{ansilove_font}.png")) as ours, \
                        Image.open(os.path.join(self.work, f"ansilove-{ansilove_font}.png")) as theirs:
                    self.assertEqual(ours.size, (COLUMNS * 8, 256 // COLUMNS * height))
                    self.assertEqual(theirs.size, ours.size)
                    found = codes_that_differ(ours.convert("L"), theirs.convert("L"), height)
                if differ is None:
                    letters = set(range(0x80, 0xB0)) | set(range(0xE0, 0xFF))
                    self.assertEqual(set(found) - letters, set(), found)
                else:
                    self.assertEqual(set(found), differ, found)


if __name__ == "__main__":
    unittest.main()
