"""End-to-end tests of glyph2png: the real converter run with no display at all, its PNGs read back
with Pillow, and compared pixel for pixel with what glyphshow shows of the same file under Xvfb."""
import glob
import gzip
import os
import pty
import random
import resource
import shutil
import stat
import struct
import subprocess
import tempfile
import time
import unittest

from PIL import Image

import harness
import console_art
from console_art import XpPicture, broken_corpus, picture_of

CELL_PIXELS = 8
USAGE_FIRST_LINE = b"usage: glyph2png [-s N] [-f FONT] [-o OUT.png | -d DIR] [-t TYPE] [-c N] [-i] [-b 8|9] [--layer N]\n"
VERSION_TEXT = f"glyph2png {os.environ.get('PROJECT_VERSION', '')}\n".encode()
TRY_HELP = "Try 'glyph2png --help' for more information."
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# PNG colour types as the header gives them.
PALETTE, RGB = 3, 2
# glyphshow's window opens within this, and shows its picture within this once it is there.
WINDOW_TIMEOUT_SECONDS = 15.0
PICTURE_TIMEOUT_SECONDS = 15.0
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
    """One finished run of glyph2png: status and both output streams. input (or stdin): bytes for
    its standard input (else none); as_nobody: run as the unprivileged user nobody (when the tests
    run as root); umask: the umask it starts with (-1: the tests' own)."""

    def __init__(self, args, cwd, timeout=RUN_TIMEOUT_SECONDS, input=None, as_nobody=False, stdin=None, umask=-1):
        input = stdin if input is None else input
        prefix = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] if as_nobody else []
        done = subprocess.run([*prefix, harness.binary("GLYPH2PNG_BIN"), *args], cwd=cwd,
                              env=harness.without_display(), input=input,
                              stdin=subprocess.DEVNULL if input is None else None, capture_output=True,
                              timeout=timeout, umask=umask)
        self.status, self.stdout, self.stderr = done.returncode, done.stdout, done.stderr

    def stderr_lines(self):
        return self.stderr.decode(errors="replace").splitlines()


def read_png(path):
    """The PNG at path as Pillow reads it, fully decoded."""
    with Image.open(path) as image:
        image.load()
        return image.copy(), image.format, dict(image.info)


def png_header(data):
    """(width, height, bit depth, colour type) from the IHDR chunk of a PNG's bytes."""
    if not data.startswith(PNG_SIGNATURE) or data[12:16] != b"IHDR":
        raise AssertionError(f"not a PNG: {data[:16]!r}")
    return (int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big"), data[24], data[25])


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
        """The PNG called name: indexed or RGB, no transparency, cells x 8 x scale pixels; the
        image as RGB."""
        image, kind, info = read_png(self.path(name))
        self.assertEqual(kind, "PNG", name)
        self.assertIn(image.mode, ("P", "RGB"), name)
        self.assertNotIn("transparency", info, name)
        self.assertEqual(image.size, (cells[0] * CELL_PIXELS * scale, cells[1] * CELL_PIXELS * scale), name)
        return image.convert("RGB")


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
                            self.assertIn(image.mode, ("P", "RGB"), name)
                            self.assertNotIn("transparency", image.info, name)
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


class PlainRexpaint(Glyph2pngTest):
    """A REXPaint file stored plain, as other writers store it, converts to the same PNG as the
    gzip file REXPaint writes, by its name and by its first bytes."""

    def test_the_same_png_as_its_gzip_twin(self):
        gzipped = self.copy(os.path.join(harness.source_dir(), "examples", "layers.xp"))
        with open(self.path(gzipped), "rb") as f:
            plain = gzip.decompress(f.read())
        for name in ("layers-plain.xp", "layers-plain"):
            with open(self.path(name), "wb") as f:
                f.write(plain)
        self.assert_converted(self.run_tool(gzipped))
        with open(self.path(gzipped + ".png"), "rb") as f:
            expected = f.read()
        for name in ("layers-plain.xp", "layers-plain"):
            with self.subTest(name=name):
                self.assert_converted(self.run_tool("-o", name + ".png", name))
                with open(self.path(name + ".png"), "rb") as f:
                    self.assertEqual(f.read(), expected)
                self.assert_converted(self.run_tool("--transparent", "-o", "clear-" + name + ".png", name))
        self.assert_converted(self.run_tool("--transparent", "-o", "clear.png", gzipped))
        with open(self.path("clear.png"), "rb") as f:
            clear = f.read()
        for name in ("layers-plain.xp", "layers-plain"):
            with open(self.path("clear-" + name + ".png"), "rb") as f:
                self.assertEqual(f.read(), clear, name)


class Transparency(Glyph2pngTest):
    """--transparent: the cells transparent in every layer of a REXPaint picture get alpha 0, every
    other pixel alpha 255 and the colour of the opaque PNG (an indexed PNG with a transparent entry
    when the picture has few colours, else RGBA)."""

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
                self.assertEqual((kind, clear.size), ("PNG", opaque.size))
                self.assertTrue(clear.mode == "RGBA" or (clear.mode == "P" and "transparency" in clear.info), clear.mode)
                clear = clear.convert("RGBA")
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


def asc_of(columns):
    """An .asc picture, as libtcod's writer lays it out (column by column, nine bytes a cell), of
    one row of cells, each (glyph, foreground, background)."""
    cells = b"".join(bytes([glyph, *fg, *bg, 0, 1]) for glyph, fg, bg in columns)
    return f"ASCII-Paint v0.3\n{len(columns)} 1\n#".encode() + cells


def apf_example():
    return next(path for path in example_files() if path.endswith(".apf"))


class CommandLine(Glyph2pngTest):
    """Long and short forms, --help and --version on standard output with status 0, and misuse:
    its line and the pointer to --help on standard error with status 2, nothing written."""

    def test_each_command_line(self):
        source = example_files()[0]
        name = self.copy(source)
        cells = cells_of(source)
        # (arguments, status, what shows: usage, version or a PNG at that name with that scale)
        for args, status, shows in [
                (["-h"], 0, "usage"),
                (["--help"], 0, "usage"),
                (["-h", name], 0, "usage"),
                (["--version"], 0, "version"),
                (["--output=long.png", name], 0, ("long.png", 1)),
                (["--output", "long.png", "--scale", "2", name], 0, ("long.png", 2)),
                (["-o", "short.png", "-s", "3", name], 0, ("short.png", 3)),
                ([name, "--scale=2", "-olast.png"], 0, ("last.png", 2)),
                ([], 2, "misuse"),
                (["-s", "2"], 2, "misuse"),
                (["--"], 2, "misuse"),
                (["-s", "9", name], 2, "misuse"),
                (["--scale=0", name], 2, "misuse"),
                (["-s"], 2, "misuse"),
                (["--output"], 2, "misuse"),
                (["-o", "out.png", name, name], 2, "misuse"),
                (["-o", "-", name, name], 2, "misuse"),
                (["-t", "png", name], 2, "misuse"),
                (["-c", "0", name], 2, "misuse"),
                (["-b", "7", name], 2, "misuse"),
                (["-i", "-t", "apf", name], 2, "misuse"),
                (["-q", "-o", "quiet.png", name], 0, ("quiet.png", 1)),
                (["--quiet", "--font=8x8", "-o", "quiet.png", name], 0, ("quiet.png", 1)),
                (["-Q", name], 2, "misuse"),
                (["-d", ".", "-o", "both.png", name], 2, "misuse"),
                (["--layer", "1", "picture.asc"], 2, "misuse"),
                (["--layer=0", "-t", "xp", name], 2, "misuse"),
                (["--layer=x", "-t", "xp", name], 2, "misuse"),
                (["-f", "", name], 2, "misuse"),
                (["--output-dir"], 2, "misuse")]:
            with self.subTest(args=args):
                before = sorted(os.listdir(self.work))
                run = self.run_tool(*args)
                self.assertEqual(run.status, status, run.stderr)
                if shows == "usage":
                    self.assertTrue(run.stdout.startswith(USAGE_FIRST_LINE), run.stdout)
                    self.assertIn(b"--version", run.stdout)
                    self.assertEqual(run.stderr, b"")
                elif shows == "version":
                    self.assertEqual((run.stdout, run.stderr), (VERSION_TEXT, b""))
                elif shows == "misuse":
                    self.assertEqual(run.stdout, b"")
                    lines = run.stderr_lines()
                    self.assertEqual(len(lines), 2, run.stderr)
                    self.assertTrue(lines[0].startswith("glyph2png: "), run.stderr)
                    self.assertEqual(lines[1], TRY_HELP)
                else:
                    output, scale = shows
                    self.assertEqual((run.stdout, run.stderr), (b"", b""))
                    self.assert_opaque_rgb(output, cells, scale)
                    os.remove(self.path(output))
                self.assertEqual(sorted(os.listdir(self.work)), before, "a run wrote a file it should not")


class StandardStreams(Glyph2pngTest):
    """- as FILE reads standard input, -o - writes the PNG, and nothing else, to standard output,
    and only once it is complete."""

    def test_standard_input_and_output(self):
        source = apf_example()
        name = self.copy(source)
        cells = cells_of(source)
        self.assert_converted(self.run_tool(name))
        expected = self.assert_opaque_rgb(name + ".png", cells).tobytes()
        with open(source, "rb") as f:
            picture = f.read()
        for args, stdin, written in [
                (["-o", "-", name], None, "-"),
                (["-o", "-", "-"], picture, "-"),
                (["--output=-", "--", "-"], picture, "-"),
                (["-o", "from-stdin.png", "-"], picture, "from-stdin.png"),
                (["-o", "dashed.png", "--", "-"], picture, "dashed.png")]:
            with self.subTest(args=args):
                run = self.run_tool(*args, input=stdin)
                self.assertEqual((run.status, run.stderr), (0, b""), run.stderr)
                if written == "-":
                    self.assertEqual(png_header(run.stdout)[:2], (cells[0] * CELL_PIXELS, cells[1] * CELL_PIXELS))
                    with open(self.path("stdout.png"), "wb") as f:
                        f.write(run.stdout)
                    written = "stdout.png"
                else:
                    self.assertEqual(run.stdout, b"")
                self.assertEqual(self.assert_opaque_rgb(written, cells).tobytes(), expected)
                os.remove(self.path(written))

    def test_names_a_shell_hands_over(self):
        # A descriptor the shell opened, the same by /proc/self/fd, and a process substitution:
        # each is read once, as what the descriptor holds, to the same PNG as the file itself.
        source = apf_example()
        name = self.copy(source)
        cells = cells_of(source)
        self.assert_converted(self.run_tool(name))
        expected = self.assert_opaque_rgb(name + ".png", cells).tobytes()
        for script in ['exec "$0" -o fd.png /dev/fd/4 4<"$1"',
                       'exec "$0" -o fd.png /proc/self/fd/4 4<"$1"',
                       'exec "$0" -o fd.png <(cat "$1")']:
            with self.subTest(script=script):
                done = subprocess.run(["bash", "-c", script, harness.binary("GLYPH2PNG_BIN"), name], cwd=self.work,
                                      env=harness.without_display(), stdin=subprocess.DEVNULL, capture_output=True,
                                      timeout=RUN_TIMEOUT_SECONDS)
                self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
                self.assertEqual(self.assert_opaque_rgb("fd.png", cells).tobytes(), expected)
                os.remove(self.path("fd.png"))

    # The writer waits longer than the trial load's 10 s limit.
    def test_a_pipe_whose_writer_waits(self):
        source = apf_example()
        name = self.copy(source)
        cells = cells_of(source)
        self.assert_converted(self.run_tool(name))
        expected = self.assert_opaque_rgb(name + ".png", cells).tobytes()
        for file in ("-", "/dev/stdin"):
            with self.subTest(file=file):
                done = subprocess.run(["bash", "-c", '(sleep 15; cat "$1") | "$0" -o late.png "$2"',
                                       harness.binary("GLYPH2PNG_BIN"), name, file], cwd=self.work,
                                      env=harness.without_display(), stdin=subprocess.DEVNULL, capture_output=True,
                                      timeout=RUN_TIMEOUT_SECONDS)
                self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
                self.assertEqual(self.assert_opaque_rgb("late.png", cells).tobytes(), expected)
                os.remove(self.path("late.png"))

    test_a_pipe_whose_writer_waits.timeout_seconds = 150

    def test_a_failed_conversion_writes_nothing_to_standard_output(self):
        for stdin in [b"", b"not a picture\x00 at all", b"ASCII-Paint v0.3\n0 3\n#\x01\x02"]:
            with self.subTest(stdin=stdin):
                run = self.run_tool("-o", "-", "-", input=stdin)
                self.assertEqual(run.status, 1)
                self.assertEqual(run.stdout, b"")
                self.assertEqual(len(run.stderr_lines()), 1, run.stderr)
                self.assertTrue(run.stderr_lines()[0].startswith("glyph2png: -: "), run.stderr)
        self.assertEqual(os.listdir(self.work), [])


class OutputRules(Glyph2pngTest):
    """What an output may replace: never its own input, a link's target rather than the link, a
    file's mode kept, no file the user may not write, and no made-up name beside a non-file."""

    def make(self, name, data=b"old", mode=None):
        with open(self.path(name), "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(self.path(name), mode)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def test_each_output_rule(self):
        source = example_files()[0]
        art = self.copy(source, "art" + os.path.splitext(source)[1])
        original = self.read(art)
        os.mkdir(self.path("sub"))
        os.symlink(art, self.path("art-link"))
        os.link(self.path(art), self.path("art-hard"))
        os.symlink(os.path.join("sub", "target.png"), self.path("link.png"))
        os.symlink("nowhere.png", self.path("sub/dangling.png"))
        os.symlink("link.png", self.path("link-to-link.png"))
        self.make("sub/target.png")
        self.make("private.png", mode=0o600)
        self.make("shared.png", mode=0o664)
        os.mkfifo(self.path("fifo.asc"))
        # (output, file, status, the line on standard error or None, the file that must hold a PNG)
        same = "not written: {} is {} itself"
        for output, file, status, line, png in [
                (art, art, 1, same.format(art, art), None),
                ("./" + art, art, 1, same.format("./" + art, art), None),
                ("art-link", art, 1, same.format("art-link", art), None),
                ("art-hard", art, 1, same.format("art-hard", art), None),
                (art, "art-link", 1, same.format(art, "art-link"), None),
                ("link.png", art, 0, None, "sub/target.png"),
                ("link-to-link.png", art, 0, None, "sub/target.png"),
                ("sub/dangling.png", art, 0, None, "sub/nowhere.png"),
                ("private.png", art, 0, None, "private.png"),
                ("shared.png", art, 0, None, "shared.png"),
                ("/dev/null", art, 0, None, None),
                (None, "fifo.asc", 1, "fifo.asc: not a regular file, so no fifo.asc.png beside it: "
                                      "name the output with -o", None),
                (None, "/dev/null", 1, "/dev/null: not a regular file, so no /dev/null.png beside it: "
                                       "name the output with -o", None),
                (None, "-", 1, "-: standard input has no name for its PNG: give one with -o "
                               "(- for standard output)", None)]:
            with self.subTest(output=output, file=file):
                links = {name: os.readlink(self.path(name)) for name in ("art-link", "link.png", "link-to-link.png")}
                modes = {name: stat.S_IMODE(os.stat(self.path(name)).st_mode) for name in ("private.png", "shared.png")}
                run = self.run_tool(*(["-o", output] if output else []), file)
                self.assertEqual(run.status, status, run.stderr)
                self.assertEqual(run.stdout, b"")
                if line is None:
                    self.assertEqual(run.stderr, b"")
                else:
                    prefix = "" if output is None else f"{file}: "
                    self.assertEqual(run.stderr_lines(), [f"glyph2png: {prefix}{line}"])
                self.assertEqual(self.read(art), original, "the input changed")
                self.assertEqual({name: os.readlink(self.path(name)) for name in links}, links, "a link changed")
                self.assertEqual({name: stat.S_IMODE(os.stat(self.path(name)).st_mode) for name in modes}, modes)
                self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))
                self.assertFalse(os.path.exists("/dev/null.png"))
                if png is not None:
                    self.assertEqual(self.read(png)[:8], PNG_SIGNATURE, png)
                self.assertEqual(partial_files(self.work) + partial_files(self.path("sub")), [])
        self.assertFalse(os.path.exists(self.path("fifo.asc.png")))

    def test_a_descriptor_that_holds_a_regular_file_gets_no_default_name(self):
        # /dev/stdin and /dev/fd/0 reach a regular file here, yet name no folder to put a PNG in.
        name = self.copy(example_files()[0])
        for file in ("/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"):
            with self.subTest(file=file), open(self.path(name), "rb") as stdin:
                done = subprocess.run([harness.binary("GLYPH2PNG_BIN"), file], cwd=self.work,
                                      env=harness.without_display(), stdin=stdin, capture_output=True,
                                      timeout=RUN_TIMEOUT_SECONDS)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertEqual(done.stderr.decode().splitlines(),
                                 [f"glyph2png: {file}: an open descriptor, not a file of its own, so no {file}.png "
                                  "beside it: name the output with -o"])
                self.assertFalse(os.path.exists(file + ".png"))
        self.assertEqual(sorted(os.listdir(self.work)), [name])

    def test_a_read_only_target_is_refused_to_a_plain_user(self):
        as_nobody = os.geteuid() == 0
        name = self.copy(example_files()[0])
        self.make("read-only.png", mode=0o444)
        # The folder is writable by anyone: only the file's own mode refuses.
        os.chmod(self.work, 0o777)
        os.chmod(self.path(name), 0o644)
        if as_nobody:
            os.chown(self.path("read-only.png"), 65534, 65534)
        run = Run(["-o", "read-only.png", name], self.work, as_nobody=as_nobody)
        self.assertEqual(run.status, 1)
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.stderr_lines(), [f"glyph2png: {name}: cannot write read-only.png: Permission denied"])
        self.assertEqual(self.read("read-only.png"), b"old")
        self.assertEqual(stat.S_IMODE(os.stat(self.path("read-only.png")).st_mode), 0o444)
        self.assertEqual(partial_files(self.work), [])


class FileModes(Glyph2pngTest):
    """A new PNG gets the mode any new file gets, 0666 less the umask, as with shell redirection or
    cp; a PNG that replaces a file keeps that file's mode, whatever the umask."""

    def test_a_new_png_takes_the_umask_and_a_replaced_one_keeps_its_mode(self):
        name = self.copy(example_files()[0])
        # (umask, mode of the file already there or None, mode of the PNG)
        for umask, existing, expected in [
                (0o022, None, 0o644),
                (0o077, None, 0o600),
                (0o002, None, 0o664),
                (0o000, None, 0o666),
                (0o027, None, 0o640),
                (0o022, 0o600, 0o600),
                (0o077, 0o664, 0o664),
                (0o002, 0o640, 0o640),
                (0o000, 0o604, 0o604),
                (0o022, 0o755, 0o755)]:
            with self.subTest(umask=oct(umask), existing=None if existing is None else oct(existing)):
                output = self.path("out.png")
                if existing is not None:
                    with open(output, "wb") as f:
                        f.write(b"old")
                    os.chmod(output, existing)
                self.assert_converted(self.run_tool("-o", "out.png", name, umask=umask))
                self.assertEqual(stat.S_IMODE(os.stat(output).st_mode), expected)
                with open(output, "rb") as f:
                    self.assertEqual(f.read(8), PNG_SIGNATURE)
                self.assertEqual(partial_files(self.work), [])
                os.remove(output)


class DescriptorOutputs(Glyph2pngTest):
    """-o naming one of glyph2png's own descriptors (/dev/stdout, /proc/self/fd/1, /dev/fd/1, or a
    link to one) writes the PNG into that descriptor as -o - writes it to standard output: into a
    pipe, or a file the shell opened, the same bytes as -o FILE; never over the input."""

    NAMES = ("-", "/dev/stdout", "/proc/self/fd/1", "/dev/fd/1", "/proc/thread-self/fd/1", "stdout-link.png")

    def setUp(self):
        super().setUp()
        self.art = self.copy(example_files()[0], "art" + os.path.splitext(example_files()[0])[1])
        os.symlink("/dev/stdout", self.path("stdout-link.png"))
        self.assert_converted(self.run_tool("-o", "expected.png", self.art))
        with open(self.path("expected.png"), "rb") as f:
            self.expected = f.read()
        self.assertTrue(self.expected.startswith(PNG_SIGNATURE))

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def assert_nothing_else_written(self, *also):
        self.assertEqual(sorted(os.listdir(self.work)), sorted([self.art, "expected.png", "stdout-link.png", *also]))

    def test_into_a_pipe(self):
        for name in self.NAMES:
            with self.subTest(name):
                done = subprocess.run(["bash", "-c", 'set -o pipefail; "$0" -o "$1" "$2" | cat > piped.png',
                                       harness.binary("GLYPH2PNG_BIN"), name, self.art],
                                      cwd=self.work, env=harness.without_display(), stdin=subprocess.DEVNULL,
                                      capture_output=True, timeout=RUN_TIMEOUT_SECONDS)
                self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
                self.assertEqual(self.read("piped.png"), self.expected)
                self.assertEqual(os.readlink(self.path("stdout-link.png")), "/dev/stdout")
                self.assert_nothing_else_written("piped.png")
                os.remove(self.path("piped.png"))

    def test_into_a_file_the_shell_opened(self):
        for name in self.NAMES:
            for mode, before in (("wb", b""), ("ab", b"kept ahead\n")):
                with self.subTest(name=name, mode=mode):
                    with open(self.path("redirected.png"), "wb") as f:
                        f.write(before)
                    with open(self.path("redirected.png"), mode) as stdout:
                        done = subprocess.run([harness.binary("GLYPH2PNG_BIN"), "-o", name, self.art],
                                              cwd=self.work, env=harness.without_display(),
                                              stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                                              timeout=RUN_TIMEOUT_SECONDS)
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    # Written at the descriptor's offset, as any program writes to its output.
                    self.assertEqual(self.read("redirected.png"), before + self.expected)
                    self.assert_nothing_else_written("redirected.png")
                    os.remove(self.path("redirected.png"))

    def test_never_over_its_input_nor_into_a_closed_descriptor(self):
        original = self.read(self.art)
        for name in self.NAMES:
            with self.subTest(name):
                with open(self.path(self.art), "ab") as stdout:
                    done = subprocess.run([harness.binary("GLYPH2PNG_BIN"), "-o", name, self.art],
                                          cwd=self.work, env=harness.without_display(),
                                          stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                                          timeout=RUN_TIMEOUT_SECONDS)
                self.assertEqual(done.returncode, 1)
                shown = "standard output" if name == "-" else name
                self.assertEqual(done.stderr.decode().splitlines(),
                                 [f"glyph2png: {self.art}: not written: {shown} is {self.art} itself"])
                self.assertEqual(self.read(self.art), original)
        # The test's own descriptors are closed in the child: 200 is open in none.
        run = self.run_tool("-o", "/dev/fd/200", self.art)
        self.assertEqual((run.status, run.stdout), (1, b""))
        self.assertEqual(run.stderr_lines(), [f"glyph2png: {self.art}: cannot write /dev/fd/200: Bad file descriptor"])
        self.assert_nothing_else_written()

    def test_a_failed_conversion_writes_nothing_into_the_descriptor(self):
        for name in self.NAMES[1:]:
            with self.subTest(name):
                run = self.run_tool("-o", name, "-", input=b"not a picture\x00 at all")
                self.assertEqual((run.status, run.stdout), (1, b""))
                self.assertEqual(len(run.stderr_lines()), 1, run.stderr)
                self.assertTrue(run.stderr_lines()[0].startswith("glyph2png: -: not loaded: "), run.stderr)
        self.assert_nothing_else_written()


class IndexedColours(Glyph2pngTest):
    """A picture of at most 256 colours is indexed in the smallest bit depth that holds them, one of
    more is RGB; each decodes to its cells' colours."""

    def test_colour_count_picks_the_colour_type(self):
        for count, colour_type, depth in [(2, PALETTE, 1), (16, PALETTE, 4), (256, PALETTE, 8), (257, RGB, 8)]:
            with self.subTest(colours=count):
                colours = [(k % 256, k // 256 * 100, 50) for k in range(count)]
                # Full blocks show their foreground only; a space shows its background only.
                columns = [(219, colours[k], (1, 2, 3)) if k % 2 == 0 else (32, (4, 5, 6), colours[k])
                           for k in range(count)]
                name = f"colours-{count}.asc"
                with open(self.path(name), "wb") as f:
                    f.write(asc_of(columns))
                self.assert_converted(self.run_tool(name))
                with open(self.path(name + ".png"), "rb") as f:
                    header = png_header(f.read())
                self.assertEqual(header, (count * CELL_PIXELS, CELL_PIXELS, depth, colour_type))
                image = self.assert_opaque_rgb(name + ".png", (count, 1))
                expected = b"".join(bytes(colours[x // CELL_PIXELS]) for x in range(count * CELL_PIXELS))
                self.assertEqual(image.tobytes(), expected * CELL_PIXELS)


if __name__ == "__main__":
    unittest.main()


def split_layer(path, layer, out):
    """Writes layer (1 is the bottom) of the REXPaint file at path as a file of one layer, in the
    same bytes libtcod's writer gives a layer: the version, a layer count of 1, the layer."""
    data = gzip.decompress(console_art.read(path))
    version, layers = struct.unpack_from("<ii", data, 0)
    at = 8
    for index in range(layers):
        width, height = struct.unpack_from("<ii", data, at)
        size = 8 + width * height * 10
        if index == layer - 1:
            with open(out, "wb") as f:
                f.write(gzip.compress(struct.pack("<ii", version, 1) + data[at:at + size]))
            return
        at += size
    raise AssertionError(f"{path} has no layer {layer}")


def tileset_sheet(path, tile_width, tile_height):
    """A 16 x 16 sheet of RGBA tiles on magenta (code 0 all magenta), each code's tile a pattern of its own."""
    sheet = Image.new("RGBA", (16 * tile_width, 16 * tile_height), (255, 0, 255, 255))
    for code in range(1, 256):
        for y in range(tile_height):
            for x in range(tile_width):
                if (code >> (x % 8)) & 1 or (x + y) % 7 == 0:
                    sheet.putpixel((code % 16 * tile_width + x, code // 16 * tile_height + y),
                                   (255, 255 - x * 8, 200, 160 + y * 5))
    sheet.save(path)


class Tilesets(Glyph2pngTest):
    """-f/--font: a sheet's tile size makes the cell; a sheet that is none is refused in one line,
    status 1, before any picture is read, and nothing is written."""

    def test_a_sheet_sets_the_cell_size(self):
        name = self.copy(os.path.join(harness.source_dir(), "examples", "layers.xp"))
        picture = XpPicture(self.path(name))
        tileset_sheet(self.path("df.png"), 12, 12)
        for args, cell in ((["-f", "df.png"], (12, 12)), (["--font=df.png", "-s", "2"], (24, 24)),
                           (["-f", "8x8"], (8, 8))):
            with self.subTest(args=args):
                self.assert_converted(self.run_tool(*args, "-o", "out.png", name))
                image, kind, _ = read_png(self.path("out.png"))
                self.assertEqual(image.size, (picture.width * cell[0], picture.height * cell[1]))

    def test_the_built_in_8x16_font_makes_cells_8_by_16(self):
        name = self.copy(os.path.join(harness.source_dir(), "examples", "layers.xp"))
        picture = XpPicture(self.path(name))
        self.assert_converted(self.run_tool("--font", "8x16", "-o", "out.png", name))
        image, _, _ = read_png(self.path("out.png"))
        self.assertEqual(image.size, (picture.width * 8, picture.height * 16))

    def test_a_sheet_that_is_none_is_refused_before_anything_is_read(self):
        names = [self.copy(path) for path in example_files()[:3]]
        with open(self.path("text.png"), "wb") as f:
            f.write(b"not a picture\n")
        Image.new("RGB", (100, 100)).save(self.path("odd.png"))
        # A header of 16384 x 20000 pixels (1.2 GiB of RGBA) and nothing after it.
        with open(self.path("huge.png"), "wb") as f:
            f.write(PNG_SIGNATURE + b"\0\0\0\x0dIHDR" + struct.pack(">II", 16384, 20000) + b"\x08\x06\0\0\0" + b"\0" * 4)
        for sheet, says in (("missing.png", "No such file"), ("text.png", "not a PNG"),
                            ("odd.png", "not 16 columns and 16 rows"), ("huge.png", "more than 1024 MiB")):
            with self.subTest(sheet):
                before = sorted(os.listdir(self.work))
                run = self.run_tool("-f", sheet, *names)
                self.assertEqual(run.status, 1)
                self.assertEqual(len(run.stderr_lines()), 1, run.stderr)
                self.assertIn(says, run.stderr_lines()[0])
                self.assertIn(f"the font {sheet}", run.stderr_lines()[0])
                self.assertEqual(sorted(os.listdir(self.work)), before)


class Layers(Glyph2pngTest):
    """--layer N: one layer of a REXPaint file, as the same layer saved as a file of its own."""

    def test_each_layer_alone_is_that_layer_saved_alone(self):
        name = self.copy(os.path.join(harness.source_dir(), "examples", "layers.xp"))
        for layer in (1, 2):
            split_layer(self.path(name), layer, self.path(f"alone{layer}.xp"))
            for extra in ([], ["--transparent"]):
                with self.subTest(layer=layer, extra=extra):
                    self.assert_converted(self.run_tool(*extra, "--layer", str(layer), "-o", "picked.png", name))
                    self.assert_converted(self.run_tool(*extra, "-o", "own.png", f"alone{layer}.xp"))
                    with open(self.path("picked.png"), "rb") as a, open(self.path("own.png"), "rb") as b:
                        self.assertEqual(a.read(), b.read())

    def test_a_layer_the_file_lacks_is_refused(self):
        name = self.copy(os.path.join(harness.source_dir(), "examples", "layers.xp"))
        before = sorted(os.listdir(self.work))
        run = self.run_tool("--layer=3", name)
        self.assertEqual((run.status, run.stdout), (1, b""))
        self.assertEqual(run.stderr_lines(), [f"glyph2png: {name}: not loaded: the file has 2 layers, no layer 3"])
        self.assertEqual(sorted(os.listdir(self.work)), before)


class OutputFolder(Glyph2pngTest):
    """-d/--output-dir: each PNG in the folder, none beside its input; two inputs of one name and a
    missing folder refused before anything is written; *.png inputs refused by name."""

    def setUp(self):
        super().setUp()
        os.mkdir(self.path("art"))
        os.mkdir(self.path("other"))
        os.mkdir(self.path("out"))
        self.sources = example_files()
        for source in self.sources:
            shutil.copyfile(source, os.path.join(self.work, "art", os.path.basename(source)))

    def test_each_png_goes_into_the_folder(self):
        inputs = [os.path.join("art", os.path.basename(source)) for source in self.sources]
        self.assert_converted(self.run_tool("-q", "-d", "out", *inputs))
        self.assertEqual(sorted(os.listdir(self.path("out"))), sorted(os.path.basename(s) + ".png" for s in self.sources))
        self.assertEqual(sorted(os.listdir(self.path("art"))), sorted(os.path.basename(s) for s in self.sources))
        # The same PNG as beside the input; a trailing slash on the folder changes nothing.
        first = inputs[0]
        self.assert_converted(self.run_tool("--output-dir=out/", first))
        self.assert_converted(self.run_tool("-o", "beside.png", first))
        with open(self.path("beside.png"), "rb") as a, open(self.path("out/" + os.path.basename(first) + ".png"), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_what_is_refused_before_anything_is_written(self):
        name = os.path.basename(self.sources[0])
        shutil.copyfile(self.sources[0], self.path(os.path.join("other", name)))
        for args, status, says in (
                (["-d", "out", f"art/{name}", f"other/{name}"], 2,
                 f"glyph2png: art/{name} and other/{name} would both be written as out/{name}.png: nothing converted"),
                (["-d", "out", f"art/{name}", f"art/{name}"], 2,
                 f"glyph2png: art/{name} and art/{name} would both be written as out/{name}.png: nothing converted"),
                (["-d", "nowhere", f"art/{name}"], 1, "glyph2png: the output folder nowhere: No such file or directory"),
                (["-d", f"art/{name}", f"other/{name}"], 1, f"glyph2png: the output folder art/{name} is not a folder")):
            with self.subTest(args=args):
                run = self.run_tool(*args)
                self.assertEqual((run.status, run.stdout), (status, b""))
                self.assertEqual(run.stderr_lines(), [says])
                self.assertEqual(os.listdir(self.path("out")), [])

    def test_png_inputs_are_refused_by_name(self):
        name = os.path.basename(self.sources[0])
        self.assert_converted(self.run_tool("-d", "out", f"art/{name}"))
        # A re-run whose glob picks up the PNGs: they are refused, the rest converted again.
        shutil.copyfile(self.path(f"out/{name}.png"), self.path(f"art/{name}.png"))
        run = self.run_tool("-q", "-d", "out", f"art/{name}", f"art/{name}.png")
        self.assertEqual(run.status, 1)
        self.assertEqual(run.stderr_lines(), [f"glyph2png: art/{name}.png: not converted: a PNG picture, not console art"])
        self.assertEqual(sorted(os.listdir(self.path("out"))), [f"{name}.png"])


class ProgressLine(Glyph2pngTest):
    """Several files with standard error on a terminal: one line that updates, gone at the end; none
    on a pipe, none with -q."""

    def run_on_terminal(self, *args):
        """Runs glyph2png with standard error on a pseudo-terminal; (status, what the terminal got)."""
        main, side = pty.openpty()
        try:
            process = subprocess.Popen([harness.binary("GLYPH2PNG_BIN"), *args], cwd=self.work,
                                       env=harness.without_display(), stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=side)
        finally:
            os.close(side)
        got = b""
        while True:
            try:
                chunk = os.read(main, 4096)
            except OSError:  # the terminal's other side closed with the program
                break
            if not chunk:
                break
            got += chunk
        os.close(main)
        return process.wait(timeout=RUN_TIMEOUT_SECONDS), got

    def test_on_a_terminal_on_a_pipe_and_quiet(self):
        names = [self.copy(path) for path in example_files()]
        status, shown = self.run_on_terminal(*names)
        self.assertEqual(status, 0)
        # Each update returns to the line's start and clears it; the last clears the line away.
        updates = [part for part in shown.split(b"\r\x1b[K") if part]
        self.assertEqual(updates, [f"glyph2png: {i} of {len(names)} done: {name}".encode() for i, name in enumerate(names)])
        self.assertTrue(shown.endswith(b"\r\x1b[K"), shown[-40:])
        self.assertNotIn(b"\n", shown)
        status, shown = self.run_on_terminal("-q", *names)
        self.assertEqual((status, shown), (0, b""))
        status, shown = self.run_on_terminal(names[0])
        self.assertEqual((status, shown), (0, b""))
        self.assert_converted(self.run_tool(*names))  # standard error a pipe

    def test_a_message_takes_its_own_line(self):
        names = [self.copy(path) for path in example_files()[:2]]
        status, shown = self.run_on_terminal(names[0], "missing.asc", names[1])
        self.assertEqual(status, 1)
        lines = shown.replace(b"\r\n", b"\n").split(b"\n")
        self.assertEqual(len(lines), 2, shown)
        self.assertTrue(lines[0].endswith(b"\r\x1b[Kglyph2png: missing.asc: not loaded: No such file or directory"), lines[0])


# The art scene's files: ANSI as the editors write it, SAUCE records, and the largest pictures.
VGA = [(0, 0, 0), (0, 0, 0xAA), (0, 0xAA, 0), (0, 0xAA, 0xAA), (0xAA, 0, 0), (0xAA, 0, 0xAA), (0xAA, 0x55, 0),
       (0xAA, 0xAA, 0xAA), (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
       (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]
# A conversion of the largest accepted picture stays under this peak resident size.
PEAK_MEMORY_BYTES = 256 << 20


def sauce_record(title=b"", author=b"", group=b"", date=b"", width=80, lines=25, flags=0, comments=()):
    """The EOF byte, a comment block when there are comments, and a SAUCE record of an ANSI file."""
    def field(text, size):
        return text[:size].ljust(size, b" ")
    block = b"COMNT" + b"".join(field(c, 64) for c in comments) if comments else b""
    return (b"\x1a" + block + b"SAUCE00" + field(title, 35) + field(author, 20) + field(group, 20) + field(date, 8) +
            bytes(4) + bytes([1, 1]) + width.to_bytes(2, "little") + lines.to_bytes(2, "little") + bytes(4) +
            bytes([len(comments), flags]) + b"IBM VGA".ljust(22, b"\0"))


def editor_ansi(columns, rows, seed=1):
    """ANSI art as the editors write it: SGR before every cell, runs of blank cells skipped with
    CUF (ESC[nC), a full line left to wrap by itself and a shorter one ended with CR LF."""
    rng = random.Random(seed)
    out = bytearray()
    for _ in range(rows):
        x = 0
        while x < columns:
            if rng.random() < 0.15 and x < columns - 1:
                n = min(rng.randint(1, 6), columns - 1 - x)
                out += b"\x1b[%dC" % n
                x += n
                continue
            out += b"\x1b[%d;%d;%dm" % (rng.choice((0, 1)), 30 + rng.randrange(8), 40 + rng.randrange(8))
            out.append(rng.choice(b"\xb0\xb1\xb2\xdb\xdc\xdf\xc4\xcdA."))
            x += 1
    return bytes(out)


class ArtScene(Glyph2pngTest):
    """The art scene's files: drawn at their own size, SAUCE's choices overridden by -c, -i and -b,
    its fields in the PNG's text chunks, --sauce, and the largest pictures within memory."""

    def test_a_tall_ansi_converts_within_memory(self):
        columns, rows = 80, 3064
        with open(self.path("tall.ans"), "wb") as f:
            f.write(editor_ansi(columns, rows) + sauce_record(b"Tall", b"Someone", b"Group", b"20250101", columns, rows))
        run = self.run_tool("tall.ans")
        self.assert_converted(run)
        with open(self.path("tall.ans.png"), "rb") as f:
            data = f.read()
        self.assertEqual(png_header(data)[:2], (640, 49024))
        self.assertEqual(png_header(data)[3], PALETTE)
        image, _, info = read_png(self.path("tall.ans.png"))
        self.assertEqual(image.size, (640, 49024))
        self.assertEqual(info.get("Title"), "Tall")
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
        self.assertLess(peak, PEAK_MEMORY_BYTES)

    def test_the_widest_and_tallest_pictures_accepted_stay_within_memory(self):
        # 4096 x 1024 cells and 80 x 52428, the largest the cell limit takes, as BIN (two bytes a cell).
        rng = random.Random(3)
        for name, columns, rows in [("wide.bin", 4096, 1024), ("tallest.bin", 80, 52428)]:
            with self.subTest(name):
                with open(self.path(name), "wb") as f:
                    f.write(rng.randbytes(columns * rows * 2))
                # --still: the peak counts this process's own too (each run's fork starts as its
                # copy), and here half the random cells blink, a two-frame PNG of 139 MB held here;
                # glyph2png's own peak for that one is checked in glyph2png/tests.
                run = self.run_tool("--still", "-c", str(columns), "-o", "-", name, timeout=CORPUS_TIMEOUT_SECONDS)
                self.assertEqual((run.status, run.stderr), (0, b""))
                self.assertEqual(png_header(run.stdout)[:2], (columns * 8, rows * 16))
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
        self.assertLess(peak, PEAK_MEMORY_BYTES)
        with open(self.path("over.bin"), "wb") as f:
            f.write(bytes(4096 * 1025 * 2))
        run = self.run_tool("-c", "4096", "over.bin")
        self.assertEqual(run.status, 0, run.stderr)
        self.assertIn(b"cut at 1024 rows", run.stderr)

    def test_columns_ice_and_bits_override_sauce(self):
        # 40 blinking red cells, then a glyph: SAUCE says 40 columns, 9-pixel cells, no iCE.
        art = b"\x1b[5;41m" + b" " * 40 + b"\x1b[0m\xdb"
        with open(self.path("art.ans"), "wb") as f:
            f.write(art + sauce_record(b"T", width=40, lines=2, flags=0x04))
        for args, size, background in [
                ([], (360, 32), VGA[4]),
                (["-c", "80"], (720, 16), VGA[4]),
                (["--bits=8"], (320, 32), VGA[4]),
                (["-i"], (360, 32), VGA[12]),
                (["--columns=41", "--ice", "-b", "8"], (328, 16), VGA[12]),
                (["-s", "2"], (720, 64), VGA[4])]:
            with self.subTest(args=args):
                self.assert_converted(self.run_tool(*args, "-o", "out.png", "art.ans"))
                image, _, _ = read_png(self.path("out.png"))
                self.assertEqual(image.size, size)
                self.assertEqual(image.convert("RGB").getpixel((0, 0)), background)

    def test_sauce_fields_are_text_chunks_and_sauce_prints_them(self):
        record = sauce_record(b"Caf\x82", b"An Artist", b"A Group", b"19961231", flags=0x01,
                              comments=[b"smile \x01", b"second"])
        with open(self.path("s.ans"), "wb") as f:
            f.write(b"\x1b[1;32mhello" + record)
        with open(self.path("none.ans"), "wb") as f:
            f.write(b"no record here")
        self.assert_converted(self.run_tool("s.ans"))
        _, _, info = read_png(self.path("s.ans.png"))
        self.assertEqual({k: info.get(k) for k in ("Title", "Author", "Group", "Creation Time", "Comment")},
                         {"Title": "Caf\u00e9", "Author": "An Artist", "Group": "A Group",
                          "Creation Time": "1996-12-31", "Comment": "smile \u263a\nsecond"})

        before = sorted(os.listdir(self.work))
        run = self.run_tool("--sauce", "s.ans")
        self.assertEqual((run.status, run.stderr), (0, b""))
        lines = run.stdout.decode().splitlines()
        for line in ["Title: Caf\u00e9", "Author: An Artist", "Group: A Group", "Date: 1996-12-31", "iCE colours: yes",
                     "Comment: smile \u263a", "Comment: second"]:
            self.assertIn(line, lines)
        self.assertTrue(all(": " in line for line in lines), lines)
        run = self.run_tool("--sauce", "none.ans")
        self.assertEqual((run.status, run.stdout, run.stderr), (1, b"", b"glyph2png: none.ans: no SAUCE record\n"))
        self.assertEqual(sorted(os.listdir(self.work)), before, "--sauce wrote a file")

    def test_every_format_is_a_type(self):
        run = self.run_tool("-t", "nope", "x")
        self.assertEqual(run.status, 2)
        problem = run.stderr.split(b"\n")[0]
        for name in (b"asc", b"apf", b"xp", b"ansi", b"bin", b"xbin", b"adf", b"idf", b"pcboard", b"tundra"):
            self.assertIn(name, problem)
        # Any bytes are a BIN picture: two bytes a cell, 160 columns.
        with open(self.path("cells"), "wb") as f:
            f.write(bytes([0xDB, 0x1E]) * 320)
        self.assert_converted(self.run_tool("-t", "bin", "-o", "bin.png", "cells"))
        image, _, _ = read_png(self.path("bin.png"))
        self.assertEqual(image.size, (160 * 8, 2 * 16))
        self.assertEqual(image.convert("RGB").getpixel((0, 0)), VGA[14])
