"""End-to-end tests of glyph2png's libtcod on demand: the program links neither libtcod nor SDL, reads
every format (libtcod's .asc, .apf and .xp among them) with consoleart's own parsers, and loads
libtcod (with SDL) only for a tileset sheet, as the dynamic loader's own trace (LD_DEBUG=libs) shows;
and libarchive only for a pack, libseccomp never."""
import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import harness

RUN_TIMEOUT_SECONDS = 60
# Libraries that only libtcod brings along.
LIBTCOD_ONLY = ("libtcod", "libSDL2")
# Libraries no start of the program loads: libarchive (and what it brings along) comes with the
# first pack, and the child's system-call filter was built by libseccomp when the program was.
NEVER_AT_THE_START = ("libarchive", "libxml2", "libicu", "libseccomp")


def glyph2png():
    return harness.binary("GLYPH2PNG_BIN")


def example(name):
    return os.path.join(harness.source_dir(), "examples", name)


def traced_run(args, cwd, **extra):
    """glyph2png run with no display under the dynamic loader's trace: (status, the trace's lines
    about libraries found or started, the rest of standard error)."""
    env = harness.without_display(LD_DEBUG="libs", **extra)
    done = subprocess.run([glyph2png(), *args], cwd=cwd, env=env, capture_output=True,
                          timeout=RUN_TIMEOUT_SECONDS, stdin=subprocess.DEVNULL)
    lines = done.stderr.decode(errors="replace").splitlines()
    # Every trace line starts with the process id and a colon, then a tab.
    traced = [line for line in lines if ":\t" in line and line.split(":", 1)[0].strip().isdigit()]
    said = [line for line in lines if line not in traced]
    return done.returncode, traced, said


def libtcod_lines(traced):
    return [line for line in traced if any(name in line for name in LIBTCOD_ONLY)]


class LinkedLibraries(unittest.TestCase):
    def test_the_program_needs_neither_libtcod_nor_sdl(self):
        readelf = shutil.which("readelf")
        if readelf is None:
            self.skipTest("readelf (binutils) is not installed")
        dynamic = subprocess.run([readelf, "-d", glyph2png()], capture_output=True, text=True, check=True,
                                 timeout=RUN_TIMEOUT_SECONDS).stdout
        needed = [line for line in dynamic.splitlines() if "(NEEDED)" in line]
        self.assertTrue(needed, dynamic)  # the C++ runtime at least
        self.assertEqual([line for line in needed if any(name in line for name in LIBTCOD_ONLY)], [])

    def test_the_program_needs_neither_libarchive_nor_libseccomp(self):
        readelf = shutil.which("readelf")
        if readelf is None:
            self.skipTest("readelf (binutils) is not installed")
        dynamic = subprocess.run([readelf, "-d", glyph2png()], capture_output=True, text=True, check=True,
                                 timeout=RUN_TIMEOUT_SECONDS).stdout
        needed = [line for line in dynamic.splitlines() if "(NEEDED)" in line]
        self.assertTrue(needed, dynamic)
        self.assertEqual([line for line in needed if any(name in line for name in NEVER_AT_THE_START)], [])

    def test_libarchive_is_loaded_for_a_pack_alone(self):
        folder = tempfile.mkdtemp(prefix="glyph2png-libarchive-")
        self.addCleanup(shutil.rmtree, folder)
        ansi = os.path.join(folder, "hello.ans")
        with open(ansi, "wb") as art:
            art.write(b"\x1b[1;31mHello\x1b[0m\r\n")
        with zipfile.ZipFile(os.path.join(folder, "pack.zip"), "w", zipfile.ZIP_DEFLATED) as pack:
            pack.write(ansi, "hello.ans")
        for name, args, loaded in [("an ANSI file", ["-o", "hello.png", ansi], False),
                                   ("a zip pack", ["pack.zip"], True)]:
            with self.subTest(name):
                status, traced, said = traced_run(args, folder)
                self.assertEqual(status, 0, said)
                self.assertEqual(any("libarchive" in line for line in traced), loaded, traced)
                self.assertFalse(any("libseccomp" in line for line in traced), traced)


class OnDemand(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="glyph2png-libtcod-")
        self.addCleanup(shutil.rmtree, self.dir)

    def test_runs_without_a_tileset_sheet_load_no_libtcod(self):
        not_a_sheet = os.path.join(self.dir, "font.png")
        with open(not_a_sheet, "wb") as sheet:
            sheet.write(b"not a PNG at all")
        ansi = os.path.join(self.dir, "hello.ans")
        with open(ansi, "wb") as art:
            art.write(b"\x1b[1;31mHello\x1b[0m, \xdb\xb0 world\r\n")
        cases = [
            # The art scene's formats are read by consoleart's own parsers.
            ("an ANSI file", ["-o", "hello.png", ansi], 0),
            ("--help", ["--help"], 0),
            ("--version", ["--version"], 0),
            ("a missing file", ["-o", "out.png", "missing.asc"], 1),
            ("a PNG named as input", ["-o", "out.png", "picture.png"], 1),
            # The sheet is checked before libtcod reads it.
            ("a font that is no PNG sheet", ["-f", not_a_sheet, example("boxes.asc")], 1),
        ]
        # Every sample, libtcod's formats too, with each way of reading a .xp file.
        for sample in sorted(os.listdir(os.path.join(harness.source_dir(), "examples"))):
            cases.append((sample, ["-o", "sample.png", example(sample)], 0))
        cases.append(("a .xp file's transparent cells", ["--transparent", "-o", "sample.png", example("layers.xp")], 0))
        cases.append(("one layer of a .xp file", ["--layer", "2", "-o", "sample.png", example("layers.xp")], 0))
        cases.append(("a broken .apf file", ["-o", "sample.png", "-t", "apf", ansi], 1))
        for name, args, status in cases:
            with self.subTest(name):
                got, traced, said = traced_run(args, self.dir)
                self.assertEqual(got, status, said)
                self.assertTrue(traced, "LD_DEBUG gave no trace")
                self.assertEqual(libtcod_lines(traced), [])

    def test_a_tileset_sheet_loads_libtcod_and_converts_as_with_libtcod_loaded_from_the_start(self):
        sheet = os.path.join(harness.source_dir(), "data", "fonts", "terminal8x8_gs_tc.png")
        cases = [
            ("a tileset sheet over .asc", ["-f", sheet, example("boxes.asc")]),
            ("a tileset sheet over .apf", ["-f", sheet, example("boxes.apf")]),
            ("a tileset sheet over .xp", ["-f", sheet, example("layers.xp")]),
        ]
        for name, args in cases:
            with self.subTest(name):
                on_demand = os.path.join(self.dir, "on_demand.png")
                status, traced, said = traced_run(["-o", on_demand, *args], self.dir)
                self.assertEqual(status, 0, said)
                self.assertNotEqual(libtcod_lines(traced), [], "libtcod was never loaded")
                # With libtcod in the process from the start (as a program linked to it has it),
                # the on-demand load finds it there: the same PNG, byte for byte.
                started = [line.split("calling init: ", 1)[1] for line in traced
                           if "calling init: " in line and "libtcod" in line]
                self.assertEqual(len(started), 1, traced)
                preloaded = os.path.join(self.dir, "preloaded.png")
                status, _, said = traced_run(["-o", preloaded, *args], self.dir, LD_PRELOAD=started[0])
                self.assertEqual(status, 0, said)
                with open(on_demand, "rb") as first, open(preloaded, "rb") as second:
                    self.assertEqual(first.read(), second.read())


if __name__ == "__main__":
    unittest.main()
