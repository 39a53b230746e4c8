"""End-to-end tests of glyphcat: its text read back by glyph2png and compared pixel for pixel with
glyph2png's own PNG of the file, its lines and statuses, packs against their extracted files, and
its text shown by a real xterm (and less -R in it) under Xvfb, each cell's colours compared with
the picture's."""
import fcntl
import glob
import os
import pty
import re
import resource
import shutil
import struct
import subprocess
import tempfile
import termios
import time
import unittest

from PIL import Image

import art_packs
import harness
from console_art import broken_corpus

RUN_TIMEOUT_SECONDS = 60
# A hostile pack ends within this time and memory, as glyph2png's do.
HOSTILE_SECONDS = 20
HOSTILE_RESIDENT_KIB = 400 * 1024
# The art scene's cells as glyph2png draws them with -f 8x16.
CELL_HEIGHT = 16
SGR = re.compile(rb"\x1b\[[0-9;]*m")
# VGA's 16 colours in ANSI order (SGR 30-37, then the bright 90-97).
VGA_ANSI = ["#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
            "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"]
VGA = {tuple(int(c[i:i + 2], 16) for i in (1, 3, 5)) for c in VGA_ANSI}
# The fixtures the fuzz targets replay, of the formats glyphcat reads.
FIXTURE_FOLDERS = ("scene_ansi", "scene_pcboard", "xp_load", "own_parsers", "count_cells_asc", "count_cells_apf",
                   "count_cells_xp", "format_choice")
# The first of each folder's fixtures in name order, a sample the same on every run: the fuzz
# targets' corpora hold hundreds that fuzzing learnt, three runs of the programs each.
FIXTURES_PER_FOLDER = 60
# A fixture whose picture is larger than this is passed over: its pixels are a few hundred MB in
# Python, and the reading it tests is the same as a small one's.
LARGEST_COMPARED_PIXELS = 1 << 23
# xterm's font: misc-fixed's 8 x 13 cells with Unicode's glyphs (xfonts-base).
XTERM_FONT = "-misc-fixed-medium-r-normal--13-120-75-75-c-80-iso10646-1"
XTERM_CELL = (8, 13)
XTERM_TIMEOUT_SECONDS = 20
# Code page 437's characters as glyphcat writes them (0 as a space, 1-31 and 127 as pictures), the
# only ones the art scene's reader turns back into glyphs.
CP437 = set(" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c"
            "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc"
            "\u2302") | set(bytes(range(32, 127)).decode("cp437")) | set(bytes(range(128, 256)).decode("cp437"))


def samples():
    found = sorted(glob.glob(os.path.join(harness.source_dir(), "examples", "*.*")))
    if not found:
        raise AssertionError("no samples in examples/")
    return found


def run(program, *args, env=None, input=None, cwd=None):
    done = subprocess.run([program, *args], capture_output=True, input=input,
                          stdin=subprocess.DEVNULL if input is None else None,
                          env=env if env is not None else harness.without_display(), cwd=cwd,
                          timeout=RUN_TIMEOUT_SECONDS)
    return done.returncode, done.stdout, done.stderr


def glyphcat(*args, **keywords):
    return run(harness.binary("GLYPHCAT_BIN"), *args, **keywords)


def glyph2png(*args):
    return run(harness.binary("GLYPH2PNG_BIN"), *args)


def columns_of(text):
    """The characters of the text's first row."""
    return len(SGR.sub(b"", text.split(b"\n", 1)[0]).decode())


def png_pixels(path):
    """The width x height a PNG's header says, read without decoding it."""
    with open(path, "rb") as f:
        head = f.read(24)
    return int.from_bytes(head[16:20], "big") * int.from_bytes(head[20:24], "big")


def rgb_of(path):
    with Image.open(path) as image:
        picture = image.convert("RGB")
        return picture.size, picture.tobytes()


def on_a_terminal(columns, *args, cwd=None):
    """glyphcat's output and standard error with standard output a terminal of that width."""
    main, side = pty.openpty()
    fcntl.ioctl(side, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    attributes = termios.tcgetattr(side)
    attributes[1] &= ~termios.OPOST  # no CR added before each newline
    termios.tcsetattr(side, termios.TCSANOW, attributes)
    process = subprocess.Popen([harness.binary("GLYPHCAT_BIN"), *args], stdin=subprocess.DEVNULL, stdout=side,
                               stderr=subprocess.PIPE, env=harness.without_display(), cwd=cwd)
    os.close(side)
    out = b""
    while True:
        try:
            chunk = os.read(main, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    os.close(main)
    err = process.stderr.read()
    process.wait(RUN_TIMEOUT_SECONDS)
    return process.returncode, out, err


class RoundTripTest(unittest.TestCase):
    """glyphcat's text as glyph2png reads it back (UTF-8 ANSI, xterm's wrap, the picture's columns
    and cell width), drawn with the 8 x 16 font, against glyph2png's PNG of the file itself."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="glyphcat-e2e-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def path(self, name):
        return os.path.join(self.work, name)

    def round_trip(self, file, colors):
        """None when the file gives no picture to either program (both say so, status 1), when its
        picture is larger than LARGEST_COMPARED_PIXELS, or when a .xp picture holds a character
        beyond code page 437, which the reader has no glyph for;
        else the pixels that differ between the two PNGs (a size that differs fails the test)."""
        reference = self.path("reference.png")
        status, _, _ = glyph2png("-f", "8x16", "-o", reference, "--", file)
        if status == 0 and png_pixels(reference) > LARGEST_COMPARED_PIXELS:
            return None
        cat_status, text, said = glyphcat(f"--colors={colors}", "--width=0", "--", file)
        self.assertEqual(cat_status, status, f"{file}: glyphcat says {said!r}")
        if status != 0:
            self.assertTrue(said.startswith(b"glyphcat: ") and said.count(b"\n") == 1, said)
            return None
        with open(self.path("f.ans"), "wb") as f:
            f.write(text)
        if not set(SGR.sub(b"", text).decode()) <= CP437 | {"\n"}:
            return None
        columns = columns_of(text)
        size, expected = rgb_of(reference)
        bits = size[0] // columns
        back = self.path("back.png")
        status, _, said = glyph2png("-f", "8x16", "-c", str(columns), "-b", str(bits), "--wrap=terminal", "-o", back,
                                    self.path("f.ans"))
        self.assertEqual(status, 0, said)
        back_size, actual = rgb_of(back)
        self.assertEqual(back_size, size, file)
        return sum(1 for i in range(0, len(expected), 3) if expected[i:i + 3] != actual[i:i + 3])

    def test_every_sample_comes_back_pixel_for_pixel_in_24_bits(self):
        for file in samples():
            with self.subTest(file=os.path.basename(file)):
                self.assertEqual(self.round_trip(file, "24bit"), 0)

    def test_samples_in_the_16_vga_colours_come_back_in_16_colours(self):
        in_vga = []
        for file in samples():
            glyph2png("-f", "8x16", "-o", self.path("colours.png"), file)
            with Image.open(self.path("colours.png")) as image:
                if set(image.convert("RGB").getdata()) <= VGA:
                    in_vga.append(file)
        self.assertGreaterEqual(len(in_vga), 3, "samples drawn in the 16 VGA colours alone")
        for file in in_vga:
            with self.subTest(file=os.path.basename(file)):
                self.assertEqual(self.round_trip(file, "16"), 0)

    # Some three hundred files, three runs of the programs each: under a minute on a quiet machine.
    def test_every_fixture_comes_back_pixel_for_pixel_in_24_bits(self):
        fixtures = [f for folder in FIXTURE_FOLDERS
                    for f in sorted(glob.glob(os.path.join(harness.source_dir(), "fuzz", "corpus", folder, "*")))[
                        :FIXTURES_PER_FOLDER]]
        corpus = os.path.join(self.work, "corpus")
        os.mkdir(corpus)
        fixtures += [os.path.join(corpus, name) for name in
                     broken_corpus(os.path.join(harness.source_dir(), "examples", "boxes.asc"), corpus)]
        pictures = 0
        # A fixture of codes beyond code page 437 (a .xp file among them) is no picture to compare.
        for file in fixtures:
            with self.subTest(file=os.path.relpath(file, harness.source_dir())):
                differing = self.round_trip(file, "24bit")
                if differing is not None:
                    pictures += 1
                    self.assertEqual(differing, 0)
        self.assertGreater(pictures, 100, "fixtures that give a picture")

    test_every_fixture_comes_back_pixel_for_pixel_in_24_bits.timeout_seconds = 300


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="glyphcat-e2e-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.sample = os.path.join(harness.source_dir(), "examples", "boxes.asc")

    def test_usage_version_and_mistakes(self):
        status, out, err = glyphcat("--help")
        self.assertEqual((status, err), (0, b""))
        self.assertTrue(out.startswith(b"usage: glyphcat "), out)
        self.assertEqual(glyphcat("--version")[:2], (0, f"glyphcat {os.environ.get('PROJECT_VERSION', '')}\n".encode()))
        for args in (["--colors=8", "x"], [], ["--width=x", "x"], ["-q", "x"]):
            with self.subTest(args=args):
                status, out, err = glyphcat(*args)
                self.assertEqual((status, out), (2, b""))
                self.assertEqual(err.count(b"\n"), 2, err)
                self.assertTrue(err.endswith(b"Try 'glyphcat --help' for more information.\n"), err)

    def test_bad_input_is_one_line_with_status_1_and_the_others_are_still_written(self):
        with open(os.path.join(self.work, "bad.xp"), "wb") as f:
            f.write(b"no picture")
        alone = glyphcat("--colors=16", self.sample)
        self.assertEqual(alone[0], 0)
        status, out, err = glyphcat("--colors=16", "missing.ans", self.sample, "bad.xp", cwd=self.work)
        self.assertEqual(status, 1)
        self.assertEqual(out, alone[1])
        lines = err.decode().splitlines()
        self.assertEqual(len(lines), 2, lines)
        self.assertTrue(lines[0].startswith("glyphcat: missing.ans: not loaded"), lines)
        self.assertTrue(lines[1].startswith("glyphcat: bad.xp: not loaded"), lines)

    def test_each_row_ends_reset_and_standard_input_reads_as_a_file(self):
        with open(self.sample, "rb") as f:
            status, out, _ = glyphcat("--colors=256", "-t", "asc", "-", input=f.read())
        self.assertEqual(status, 0)
        self.assertEqual(out, glyphcat("--colors=256", self.sample)[1])
        rows = out.split(b"\n")
        self.assertEqual(rows[-1], b"")
        self.assertEqual(len(rows) - 1, 14)
        for row in rows[:-1]:
            self.assertTrue(row.endswith(b"\x1b[m"), row)
            self.assertEqual(len(SGR.sub(b"", row).decode()), 40)
        # Nothing but SGR, text and newlines.
        self.assertNotIn(b"\x1b", SGR.sub(b"", out))

    def test_colours_by_the_environment(self):
        cases = [({"COLORTERM": "truecolor", "TERM": "xterm"}, b"38;2;"),
                 ({"COLORTERM": "24bit"}, b"38;2;"),
                 ({"TERM": "xterm-256color"}, b"38;5;"),
                 ({"TERM": "xterm"}, None)]
        for variables, marker in cases:
            with self.subTest(variables=variables):
                env = {k: v for k, v in harness.without_display().items() if k not in ("COLORTERM", "TERM")}
                env.update(variables)
                status, out, _ = glyphcat(self.sample, env=env)
                self.assertEqual(status, 0)
                if marker is None:
                    self.assertNotIn(b"38;", out)
                    self.assertIn(b"\x1b[93;40m", out)
                else:
                    self.assertIn(marker, out)

    def on_a_terminal(self, columns, *args):
        return on_a_terminal(columns, *args)

    def test_a_terminal_narrower_than_the_picture_cuts_it_with_one_line(self):
        status, out, err = self.on_a_terminal(30, "--colors=16", self.sample)
        self.assertEqual(status, 0)
        self.assertEqual({len(SGR.sub(b"", row).decode()) for row in out.split(b"\n")[:-1]}, {30})
        self.assertEqual(err.decode().splitlines(), [
            f"glyphcat: {self.sample}: 40 columns cut to 30, the terminal's width (--width=0 cuts none)"])
        status, out, err = self.on_a_terminal(30, "--colors=16", "--width=0", self.sample)
        self.assertEqual((status, err, columns_of(out)), (0, b"", 40))
        status, out, err = self.on_a_terminal(30, "--colors=16", "--width=12", self.sample)
        self.assertEqual((status, columns_of(out)), (0, 12))
        self.assertEqual(err.count(b"\n"), 1)
        # A pipe is no terminal: no cut.
        status, out, err = glyphcat("--colors=16", self.sample)
        self.assertEqual((status, err, columns_of(out)), (0, b"", 40))

    def test_an_output_file_is_the_same_text_and_never_an_input(self):
        out_file = os.path.join(self.work, "out.txt")
        self.assertEqual(glyphcat("--colors=24bit", "-o", out_file, self.sample)[0], 0)
        with open(out_file, "rb") as f:
            self.assertEqual(f.read(), glyphcat("--colors=24bit", self.sample)[1])
        copy = os.path.join(self.work, "copy.asc")
        shutil.copy(self.sample, copy)
        status, out, err = glyphcat("-o", copy, copy)
        self.assertEqual((status, out), (1, b""))
        self.assertIn(b"is also an input", err)
        with open(copy, "rb") as f, open(self.sample, "rb") as g:
            self.assertEqual(f.read(), g.read())
        self.assertEqual(sorted(os.listdir(self.work)), ["copy.asc", "out.txt"])


class PackTest(unittest.TestCase):
    """glyphcat PACK: each art member's text as the extracted file gives it, FILE_ID first, the
    refused members said, the hostile packs ended with their lines."""
    # Some members go into folders of the pack.
    FOLDERS = {"tiles.bin": "binary", "banks.xb": "binary/xbin", "layers.xp": "rexpaint"}
    LABEL = b"\x1b[1;33mA pack\x1b[0m of every format\r\n"
    NOT_ART = [("setup.exe", b"MZ\x90\x00" + bytes(60)), ("logo.png", b"\x89PNG\r\n\x1a\n" + bytes(20))]

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="glyphcat-packs-e2e-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def path(self, *names):
        return os.path.join(self.work, *names)

    def write(self, name, data):
        os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
        with open(self.path(name), "wb") as f:
            f.write(data)

    def members(self):
        """Every sample and fixture, some in folders, FILE_ID.DIZ last in the pack; then files that are not art."""
        art = [(os.path.join(self.FOLDERS.get(name, ""), name), data) for name, data in sorted(art_packs.art_files().items())]
        return art + [("FILE_ID.DIZ", self.LABEL)], self.NOT_ART

    def one_by_one(self, art, *options):
        """glyphcat's status, text and lines for the members extracted and named one by one, FILE_ID.ANS and
        .DIZ first, each line's name as PACK/MEMBER names it."""
        for name, data in art:
            self.write(os.path.join("extracted", name), data)
        labels = [name for name, _ in art if name in ("FILE_ID.ANS", "FILE_ID.DIZ")]
        names = labels + [name for name, _ in art if name not in labels]
        status, out, err = glyphcat(*options, *names, cwd=self.path("extracted"))
        return status, out, [line.replace("glyphcat: ", "", 1) for line in err.decode().splitlines()]

    def check_pack(self, pack, art, not_art):
        status, out, lines = self.one_by_one(art, "--colors=24bit")
        got_status, got_out, got_err = glyphcat("--colors=24bit", pack, cwd=self.work)
        self.assertEqual(got_status, status)
        self.assertEqual(got_out, out, "not the text of the extracted files")
        self.assertEqual(got_err.decode().splitlines(),
                         [f"glyphcat: {pack}/{line}" for line in lines] +
                         [f"glyphcat: {pack}: {len(art)} pictures written, {not_art} members that are not art passed "
                          "over"])
        return got_out

    def test_a_zip_and_an_lha_pack_give_the_text_of_their_files_one_by_one(self):
        art, not_art = self.members()
        self.write("art.zip", art_packs.zip_of(art + not_art))
        zipped = self.check_pack("art.zip", art, len(not_art))
        # FILE_ID.DIZ, last in the pack, comes first.
        label = glyphcat("--colors=24bit", "FILE_ID.DIZ", cwd=self.path("extracted"))[1]
        self.assertTrue(label and zipped.startswith(label))
        # The same members packed by lha.
        for name, data in not_art:
            self.write(os.path.join("extracted", name), data)
        art_packs.lha_of(self.path("extracted"), [name for name, _ in art + not_art], self.path("art.lzh"))
        self.assertEqual(self.check_pack("art.lzh", art, len(not_art)), zipped)
    test_a_zip_and_an_lha_pack_give_the_text_of_their_files_one_by_one.timeout_seconds = 300

    def test_an_output_file_holds_every_members_text_in_turn(self):
        art = [("b.ans", art_packs.art_files()["sunset.ans"]), ("a.asc", art_packs.art_files()["boxes.asc"]),
               ("FILE_ID.ANS", self.LABEL)]
        self.write("art.zip", art_packs.zip_of(art))
        status, out, err = glyphcat("--colors=256", "-o", "out.txt", "art.zip", cwd=self.work)
        self.assertEqual((status, out, err), (0, b"", b""))
        with open(self.path("out.txt"), "rb") as f:
            self.assertEqual(f.read(), self.one_by_one(art, "--colors=256")[1])

    def test_on_a_terminal_a_line_names_each_member_of_a_pack_of_several(self):
        sunset, boxes = art_packs.art_files()["sunset.ans"], art_packs.art_files()["boxes.asc"]
        self.write("two.zip", art_packs.zip_of([("sub/sunset.ans", sunset), ("FILE_ID.DIZ", self.LABEL)]))
        self.write("one.zip", art_packs.zip_of([("boxes.asc", boxes), ("notes.exe", b"MZ")]))
        self.write("sub/sunset.ans", sunset)
        self.write("FILE_ID.DIZ", self.LABEL)
        self.write("boxes.asc", boxes)
        text = {name: glyphcat("--colors=16", name, cwd=self.work)[1] for name in ("sub/sunset.ans", "FILE_ID.DIZ",
                                                                                   "boxes.asc")}
        status, out, err = on_a_terminal(100, "--colors=16", "two.zip", "one.zip", "boxes.asc", cwd=self.work)
        self.assertEqual(status, 0, err)
        self.assertEqual(out, b"==> two.zip/FILE_ID.DIZ <==\n" + text["FILE_ID.DIZ"] +
                         b"\n==> two.zip/sub/sunset.ans <==\n" + text["sub/sunset.ans"] +
                         text["boxes.asc"] + text["boxes.asc"])
        self.assertEqual(err.decode().splitlines(),
                         ["glyphcat: one.zip: 1 picture written, 1 member that is not art passed over"])
        # A pipe gets the text alone.
        self.assertEqual(glyphcat("--colors=16", "two.zip", cwd=self.work)[:2],
                         (0, text["FILE_ID.DIZ"] + text["sub/sunset.ans"]))

    def test_a_pack_by_its_signature_and_standard_input_never_one(self):
        sunset = art_packs.art_files()["sunset.ans"]
        pack = art_packs.zip_of([("sunset.ans", sunset)])
        self.write("sunset-pack", pack)
        self.write("sunset.ans", sunset)
        alone = glyphcat("--colors=16", "sunset.ans", cwd=self.work)
        self.assertEqual(glyphcat("--colors=16", "sunset-pack", cwd=self.work), alone)
        # Standard input is read as a picture, never looked into as a pack: a zip is no picture.
        status, out, err = glyphcat("--colors=16", "-", input=pack)
        self.assertEqual((status, out), (1, b""))
        self.assertTrue(err.startswith(b"glyphcat: -: not loaded"), err)

    def test_each_hostile_pack_gives_its_lines_and_status_1(self):
        outside = os.path.join(tempfile.gettempdir(), f"glyphcat-evil-{os.getpid()}.ans")
        self.addCleanup(lambda: os.path.exists(outside) and os.remove(outside))
        sunset = glyphcat("--colors=16", os.path.join(harness.source_dir(), "examples", "sunset.ans"))[1]
        for name, (data, words) in art_packs.hostile_packs(outside).items():
            with self.subTest(pack=name):
                self.write(os.path.join("packs", name), data)
                started = time.monotonic()
                status, out, err = glyphcat("--colors=16", os.path.join("packs", name), cwd=self.work)
                took = time.monotonic() - started
                lines = err.decode().splitlines()
                self.assertEqual(status, 1, lines)
                self.assertTrue(any(words in line for line in lines), lines)
                for line in lines:
                    self.assertTrue(line.startswith(f"glyphcat: packs/{name}"), line)
                # What a pack holds besides is written as its files would be: sunset.ans's text, whole.
                self.assertEqual(len(out) % len(sunset), 0)
                self.assertEqual(out, sunset * (len(out) // len(sunset)))
                self.assertFalse(os.path.lexists(outside))
                self.assertLess(took, HOSTILE_SECONDS)
        self.assertLess(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, HOSTILE_RESIDENT_KIB)
    test_each_hostile_pack_gives_its_lines_and_status_1.timeout_seconds = 300


class XtermTest(harness.E2ETest):
    """glyphcat's text in Debian's xterm under Xvfb, with a bitmap font of 8-pixel cells and VGA's
    16 colours as its own (-xrm), each cell's colours in the screenshot against the picture's in
    glyph2png's PNG of the file (8-pixel cells, 16 rows each)."""

    sample = "sunset.ans"  # 80 x 25 cells in VGA's colours, iCE: bright backgrounds

    def setUp(self):
        super().setUp()
        harness.tool("xterm")
        self.work = tempfile.mkdtemp(prefix="glyphcat-xterm-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.file = os.path.join(harness.source_dir(), "examples", self.sample)
        glyph2png("-f", "8x16", "-b", "8", "-o", os.path.join(self.work, "reference.png"), self.file)
        with Image.open(os.path.join(self.work, "reference.png")) as image:
            self.reference = image.convert("RGB")
        self.columns, self.rows = self.reference.width // 8, self.reference.height // CELL_HEIGHT

    def xterm(self, title, command):
        """An xterm one row taller than the picture running command, its window once drawn."""
        resources = [f"XTerm*color{i}: {c}" for i, c in enumerate(VGA_ANSI)]
        resources += ["XTerm*background: #000000", "XTerm*foreground: #aaaaaa", "XTerm*cursorColor: #000000"]
        args = [harness.tool("xterm"), "-u8", "-fa", "", "-fn", XTERM_FONT, "-geometry",
                f"{self.columns}x{self.rows + 1}+0+0", "-b", "0", "-bw", "0", "+sb", "-T", title]
        for resource in resources:
            args += ["-xrm", resource]
        program = self.start(args + ["-e", "sh", "-c", command], cwd=self.work, LC_ALL="C.UTF-8", TERM="xterm",
                             LESS="", LESSCHARSET="utf-8")
        window = self.display.wait_window(name=title, timeout=XTERM_TIMEOUT_SECONDS)
        return program, window

    def cell_colours(self, image, x, y, width, height):
        return {image.getpixel((x * width + i, y * height + j)) for j in range(height) for i in range(width)}

    def differing_cells(self, window):
        """The cells whose colours on the screen are not the picture's: (x, y, screen, picture)."""
        shot = self.display.grab(window)
        wrong = []
        for y in range(self.rows):
            for x in range(self.columns):
                screen = self.cell_colours(shot, x, y, *XTERM_CELL)
                picture = self.cell_colours(self.reference, x, y, 8, CELL_HEIGHT)
                if screen != picture:
                    wrong.append((x, y, sorted(screen), sorted(picture)))
        return wrong

    def assert_shows_the_picture(self, title, command):
        program, window = self.xterm(title, command)
        wrong = harness.poll(lambda: not self.differing_cells(window), XTERM_TIMEOUT_SECONDS, 0.2)
        if not wrong:
            self.display.save_png(os.path.join(self.work, "xterm.png"), window)
            wrong = self.differing_cells(window)
            self.fail(f"{len(wrong)} of {self.columns * self.rows} cells differ, such as {wrong[:5]} "
                      f"(stderr {program.stderr()!r})")

    def test_xterm_shows_each_cell_in_the_pictures_colours(self):
        glyphcat_bin = harness.binary("GLYPHCAT_BIN")
        for colors in ("16", "24bit"):
            with self.subTest(colors=colors):
                self.assert_shows_the_picture(
                    f"glyphcat {colors}",
                    f"printf '\\033[?25l'; '{glyphcat_bin}' --colors={colors} '{self.file}'; exec sleep 600")

    def test_less_shows_the_same(self):
        text = os.path.join(self.work, "sunset.txt")
        status, _, _ = glyphcat("--colors=16", "-o", text, self.file)
        self.assertEqual(status, 0)
        self.assert_shows_the_picture("less", f"exec less -R '{text}'")


def save_screenshot(path):
    """The README's picture: glyphcat's text of the sample in xterm, in 16 colours; its path."""
    class Shot(XtermTest):
        def runTest(self):
            glyphcat_bin = harness.binary("GLYPHCAT_BIN")
            _, window = self.xterm("glyphcat", f"printf '\\033[?25l'; '{glyphcat_bin}' --colors=16 '{self.file}'; "
                                               "exec sleep 600")
            if not harness.poll(lambda: not self.differing_cells(window), XTERM_TIMEOUT_SECONDS, 0.2):
                raise AssertionError("xterm did not show the picture")
            self.display.save_png(path, window)
    shot = Shot()
    shot.setUp()
    try:
        shot.runTest()
    finally:
        shot.doCleanups()
    return path


if __name__ == "__main__":
    harness.main(save_screenshot, {"GLYPHCAT_BIN": "glyphcat/glyphcat", "GLYPH2PNG_BIN": "glyph2png/glyph2png"})
