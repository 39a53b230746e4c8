"""End-to-end tests of glyph2png on packs: zips and LHA packs of the project's own art give the PNGs
of their files byte for byte; hostile packs each give their line and status 1 and write nothing
outside the pack's folder."""
import os
import pty
import resource
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import zipfile
import zlib

import art_packs
import harness

RUN_TIMEOUT_SECONDS = 60
# A hostile pack is done with within this, and within this much memory (the largest resident set
# of any process the run made: glyph2png, the pack's reader, the trial loads).
HOSTILE_SECONDS = 20
HOSTILE_RESIDENT_KIB = 400 * 1024


def run(args, cwd):
    """(status, standard error's lines) of glyph2png run in cwd."""
    done = subprocess.run([harness.binary("GLYPH2PNG_BIN"), *args], cwd=cwd, env=harness.without_display(),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_TIMEOUT_SECONDS)
    return done.returncode, done.stderr.decode(errors="replace").splitlines()


def every_file(top):
    """Every file and folder under top, relative to it."""
    found = set()
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(folder, name), top))
    return found


def pngs_under(top):
    """{relative path: bytes} of every PNG under top."""
    found = {}
    for path in every_file(top):
        if path.endswith(".png"):
            with open(os.path.join(top, path), "rb") as f:
                found[path] = f.read()
    return found


def rar4_stored(members):
    """A RAR 4 pack of (name, bytes) members stored (method 0x30), as the RAR 4 format lays it out:
    the marker block, the archive header, a file header and the bytes for each member, the end
    block. Each header's CRC is the low 16 bits of the CRC-32 of the header from its type on."""
    def block(kind, flags, body):
        size = 7 + len(body)
        rest = struct.pack("<BHH", kind, flags, size) + body
        return struct.pack("<H", zlib.crc32(rest) & 0xFFFF) + rest

    out = b"Rar!\x1a\x07\x00" + block(0x73, 0, bytes(6))
    dos_time = (2024 - 1980) << 25 | 1 << 21 | 1 << 16
    for name, data in members:
        encoded = name.encode()
        body = struct.pack("<IIBIIBBHI", len(data), len(data), 0, zlib.crc32(data), dos_time, 20, 0x30,
                           len(encoded), 0x20) + encoded
        out += block(0x74, 0x8000, body) + data
    return out + block(0x7B, 0x4000, b"")


class Glyph2pngPacksTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="glyph2png-packs-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def write(self, name, data):
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def extracted(self, files, folders):
        """The art files written out, each in its folder (by name, "" for the top), and converted
        one folder at a time with -d into direct/: {path in the pack + .png: PNG bytes}."""
        by_folder = {}
        for name, data in files.items():
            folder = folders.get(name, "")
            self.write(os.path.join("extracted", folder, name), data)
            by_folder.setdefault(folder, []).append(os.path.join(folder, name))
        for folder, names in by_folder.items():
            os.makedirs(self.path("direct", folder), exist_ok=True)
            status, lines = run(["-q", "-d", os.path.join("..", "direct", folder), *names], self.path("extracted"))
            self.assertEqual((status, lines), (0, []))
        return pngs_under(self.path("direct"))


class PackConversion(Glyph2pngPacksTest):
    # Some members go into folders of the pack, to be kept.
    FOLDERS = {"tiles.bin": "binary", "banks.xb": "binary/xbin", "layers.xp": "rexpaint"}

    def check_pack(self, pack_name, pack_bytes, files, not_art, said=()):
        expected = self.extracted(files, self.FOLDERS)
        self.write(pack_name, pack_bytes)
        os.makedirs(self.path("out"), exist_ok=True)
        status, lines = run(["-d", "out", pack_name], self.work)
        stem = os.path.splitext(pack_name)[0]
        self.assertEqual(lines, [*said, f"glyph2png: {pack_name}: {len(files)} pictures converted, {not_art} members "
                                 f"that are not art passed over"])
        self.assertEqual(status, 0)
        got = pngs_under(self.path("out", stem))
        self.assertEqual(sorted(got), sorted(expected))
        for name in expected:
            with self.subTest(member=name):
                self.assertEqual(got[name], expected[name], "not the PNG of the extracted file")

    def members(self, files):
        return [(os.path.join(self.FOLDERS.get(name, ""), name), data) for name, data in sorted(files.items())]

    def test_a_zip_of_every_format_gives_the_pngs_of_its_files(self):
        files = art_packs.art_files()
        others = [("setup.exe", b"MZ\x90\x00" + bytes(60)), ("logo.png", b"\x89PNG\r\n\x1a\n" + bytes(20)),
                  ("inner.zip", art_packs.zip_of([("x.ans", b"x")]))]
        # The pack inside is said and passed over, never opened.
        self.check_pack("art.zip", art_packs.zip_of(self.members(files) + others), files, len(others),
                        ["glyph2png: art.zip/inner.zip: a pack inside the pack: not opened"])

    def test_stored_and_zip64_members(self):
        files = art_packs.art_files()
        with zipfile.ZipFile(self.path("wide.zip"), "w") as pack:
            for number, (name, data) in enumerate(self.members(files)):
                info = zipfile.ZipInfo(name)
                info.compress_type = zipfile.ZIP_STORED if number % 2 else zipfile.ZIP_DEFLATED
                with pack.open(info, "w", force_zip64=True) as member:
                    member.write(data)
        with open(self.path("wide.zip"), "rb") as f:
            self.check_pack("wide.zip", f.read(), files, 0)

    def test_an_lha_pack_made_by_lha(self):
        files = art_packs.art_files()
        self.extracted(files, self.FOLDERS)
        names = [name for name, _ in self.members(files)]
        art_packs.lha_of(self.path("extracted"), names, self.path("art.lzh"))
        with open(self.path("art.lzh"), "rb") as f:
            pack = f.read()
        shutil.rmtree(self.path("direct"))
        shutil.rmtree(self.path("extracted"))
        self.check_pack("art.lzh", pack, files, 0)

    def test_a_stored_rar_written_by_hand(self):
        files = {name: data for name, data in art_packs.art_files().items() if name.endswith((".ans", ".asc"))}
        self.check_pack("art.rar", rar4_stored(sorted(files.items())), files, 0)

    def test_a_pack_by_its_signature_and_a_forced_type_for_a_file_that_is_none(self):
        art = art_packs.art_files()["sunset.ans"]
        self.write("sunset-pack", art_packs.zip_of([("sunset.ans", art)]))
        self.write("sunset", art)
        status, lines = run(["-q", "-t", "ansi", "sunset-pack", "sunset"], self.work)
        self.assertEqual((status, lines), (0, []))
        self.assertTrue(os.path.isfile(self.path("sunset-pack.d", "sunset.ans.png")))
        self.assertTrue(os.path.isfile(self.path("sunset.png")))

    def test_a_pack_beside_itself_and_its_folders_kept(self):
        art = art_packs.art_files()["sunset.ans"]
        # A name in UTF-8 (zip's flag) keeps its letters.
        self.write("in/Pack.ZIP", art_packs.zip_of([("a/b/c.ans", art), ("FILE_ID.DIZ", b"A pack\r\n"),
                                                    ("caf\u00e9.ans", art)]))
        status, lines = run(["in/Pack.ZIP"], self.work)
        self.assertEqual(status, 0, lines)
        written = {"a", "a/b", "a/b/c.ans.png", "FILE_ID.DIZ.png", "caf\u00e9.ans.png"}
        self.assertEqual(every_file(self.path("in", "Pack")), written)
        # Run again, the PNGs are replaced and nothing else is made.
        self.assertEqual(run(["-q", "in/Pack.ZIP"], self.work), (0, []))
        self.assertEqual(every_file(self.path("in", "Pack")), written)

    def test_two_packs_into_one_folder_are_refused_before_anything_is_read(self):
        art = art_packs.art_files()["sunset.ans"]
        self.write("art.zip", art_packs.zip_of([("a.ans", art)]))
        self.write("art.rar", rar4_stored([("a.ans", art)]))
        status, lines = run(["art.zip", "art.rar"], self.work)
        self.assertEqual((status, lines), (2, ["glyph2png: art.zip and art.rar would both be written into art: "
                                               "nothing converted"]))
        self.assertFalse(os.path.exists(self.path("art")))

    def test_a_link_in_the_packs_folder_is_not_followed(self):
        art = art_packs.art_files()["sunset.ans"]
        self.write("pack.zip", art_packs.zip_of([("sub/a.ans", art), ("b.ans", art)]))
        os.makedirs(self.path("elsewhere"))
        os.makedirs(self.path("pack"))
        os.symlink(self.path("elsewhere"), self.path("pack", "sub"))
        status, lines = run(["-q", "pack.zip"], self.work)
        self.assertEqual(status, 1)
        self.assertEqual(lines, ["glyph2png: pack.zip/sub/a.ans: pack/sub is a link or no folder: nothing written "
                                 "through it"])
        self.assertEqual(os.listdir(self.path("elsewhere")), [])
        self.assertTrue(os.path.isfile(self.path("pack", "b.ans.png")))


class HostilePacks(Glyph2pngPacksTest):
    def test_each_gives_its_line_and_status_1_and_writes_nothing_outside(self):
        outside = os.path.join(tempfile.gettempdir(), f"evil-{os.getpid()}.ans")
        self.addCleanup(lambda: os.path.exists(outside) and os.remove(outside))
        for name, (data, words) in art_packs.hostile_packs(outside).items():
            with self.subTest(pack=name):
                self.write(os.path.join("packs", name), data)
                os.makedirs(self.path("out"), exist_ok=True)
                before = every_file(self.work)
                started = time.monotonic()
                status, lines = run(["-q", "-d", "out", os.path.join("packs", name)], self.work)
                took = time.monotonic() - started
                self.assertEqual(status, 1, lines)
                self.assertTrue(any(words in line for line in lines), lines)
                for line in lines:
                    self.assertTrue(line.startswith(f"glyph2png: packs/{name}"), line)
                stem = os.path.splitext(name)[0]
                made = {path for path in every_file(self.work) - before if path not in ("out", f"out/{stem}")}
                self.assertTrue(all(path.startswith(f"out/{stem}/") for path in made), made)
                self.assertFalse(os.path.lexists(outside))
                self.assertFalse(os.path.lexists(self.path("evil.ans")))
                self.assertFalse(os.path.lexists(self.path("out", "evil.ans.png")))
                self.assertLess(took, HOSTILE_SECONDS)
        self.assertLess(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, HOSTILE_RESIDENT_KIB)


class PackProgress(Glyph2pngPacksTest):
    def test_the_progress_line_counts_members(self):
        art = art_packs.art_files()["sunset.ans"]
        self.write("pack.zip", art_packs.zip_of([("a.ans", art), ("b.ans", art)]))
        self.write("c.ans", art)
        # Thumbnails, a narrower picture and the pages change nothing the line or the summary says.
        for options in ([], ["--thumbnails=40", "--max-width=200"], ["--gallery"]):
            with self.subTest(options=options):
                main, side = pty.openpty()
                try:
                    process = subprocess.Popen([harness.binary("GLYPH2PNG_BIN"), *options, "pack.zip", "c.ans"],
                                               cwd=self.work, env=harness.without_display(),
                                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=side)
                finally:
                    os.close(side)
                shown = b""
                while True:
                    try:
                        chunk = os.read(main, 4096)
                    except OSError:
                        break
                    if not chunk:
                        break
                    shown += chunk
                os.close(main)
                self.assertEqual(process.wait(timeout=RUN_TIMEOUT_SECONDS), 0)
                updates = [part for part in shown.split(b"\r\x1b[K") if part]
                # The pack's two members take its place: three in all.
                self.assertEqual(updates, [b"glyph2png: 0 of 3 done: pack.zip/a.ans",
                                           b"glyph2png: 1 of 3 done: pack.zip/b.ans",
                                           b"glyph2png: pack.zip: 2 pictures converted, 0 members that are not art "
                                           b"passed over\r\n", b"glyph2png: 2 of 3 done: c.ans"])
                if options:
                    self.assertTrue(os.path.exists(self.path("pack", "a.ans.thumb.png")))

if __name__ == "__main__":
    unittest.main()
