"""Packs for the tests: zips of the project's own art written with Python's zipfile, LHA packs
written with Debian's lha, and hostile zips written byte by byte."""
import glob
import io
import os
import shutil
import struct
import subprocess
import zipfile
import zlib

from harness import source_dir
import scene_pixels_e2e

LOCAL, CENTRAL, END, END64, LOCATOR64 = 0x04034B50, 0x02014B50, 0x06054B50, 0x06064B50, 0x07064B50
UNIX = 3
SYMLINK_MODE = 0o120777
ENCRYPTED_FLAG = 0x1
# A member that inflates to this many bytes: a 10 GB bomb in about 10 MB.
BOMB_BYTES = 10 * 1024 ** 3
MEBIBYTE = 1 << 20


def art_files():
    """Every sample of examples/ and the scene tests' fixtures (every format read), by name."""
    found = {}
    for path in sorted(glob.glob(os.path.join(source_dir(), "examples", "*"))):
        if os.path.isfile(path):
            with open(path, "rb") as f:
                found[os.path.basename(path)] = f.read()
    found.update(scene_pixels_e2e.files())
    return found


def zip_of(members, compression=zipfile.ZIP_DEFLATED):
    """A zip of (name, bytes) pairs, written by Python's zipfile."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression) as pack:
        for name, data in members:
            pack.writestr(name, data)
    return out.getvalue()


def lha_of(folder, names, pack):
    """An LHA pack at pack of the files named, relative to folder, written by lha."""
    subprocess.run([shutil.which("lha"), "aq", os.path.abspath(pack), *names], cwd=folder, check=True,
                   capture_output=True, timeout=60)


def raw_zip(entries):
    """A zip written byte by byte from entries: dicts of name (bytes), data (as stored), and as
    wanted method (0 stored, 8 deflated), size (inflated, any: ZIP64 above 4 GiB), crc, flags,
    external attributes and the system that made them."""
    out = bytearray()
    central = bytearray()
    for entry in entries:
        name, data = entry["name"], entry["data"]
        method = entry.get("method", 0)
        size = entry.get("size", len(data))
        crc = entry.get("crc", zlib.crc32(data) if method == 0 else 0)
        flags = entry.get("flags", 0)
        wide = size >= 0xFFFFFFFF or len(data) >= 0xFFFFFFFF
        extra = struct.pack("<HHQQ", 1, 16, size, len(data)) if wide else b""
        version = 45 if wide else 20
        small_size = 0xFFFFFFFF if wide else size
        small_packed = 0xFFFFFFFF if wide else len(data)
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", LOCAL, version, flags, method, 0, 0x21, crc, small_packed, small_size,
                           len(name), len(extra)) + name + extra + data
        central += struct.pack("<IHHHHHHIIIHHHHHII", CENTRAL, (entry.get("system", 0) << 8) | version, version, flags,
                               method, 0, 0x21, crc, small_packed, small_size, len(name), len(extra), 0, 0, 0,
                               entry.get("external", 0), offset) + name + extra
    directory_at = len(out)
    out += central
    count = len(entries)
    out += struct.pack("<IHHHHIIH", END, 0, 0, count, count, len(central), directory_at, 0)
    return bytes(out)


def zeros_deflated(size):
    """A raw deflate stream of size zero bytes (a multiple of a mebibyte), made without deflating
    them all: after a full flush each mebibyte of zeros deflates to the same bytes."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    zeros = bytes(MEBIBYTE)
    first = packer.compress(zeros) + packer.flush(zlib.Z_FULL_FLUSH)
    again = packer.compress(zeros) + packer.flush(zlib.Z_FULL_FLUSH)
    return first + again * (size // MEBIBYTE - 1) + packer.flush()


def hostile_packs(outside):
    """Each hostile pack by its name: (bytes, words its line must hold). outside: a path outside
    every pack's folder that a member names."""
    art = scene_pixels_e2e.example("sunset.ans")
    good = zip_of([("a.ans", art), ("b.ans", art), ("c.ans", art)], zipfile.ZIP_STORED)
    level3 = raw_zip([{"name": b"inner.ans", "data": zeros_deflated(64 * MEBIBYTE), "method": 8,
                       "size": 4 * 1024 ** 3 - 2}])
    level2 = zip_of([(f"{i}.zip", level3) for i in range(16)])
    level1 = zip_of([(f"{i}.zip", level2) for i in range(16)])
    directory_at = struct.unpack("<I", good[-6:-2])[0]
    corrupt = bytearray(good)
    corrupt[directory_at:directory_at + 4] = b"JUNK"
    return {
        "nested.zip": (level1, "a pack inside the pack: not opened"),
        "ten-gigabytes.zip": (raw_zip([{"name": b"huge.ans", "data": zeros_deflated(BOMB_BYTES), "method": 8,
                                        "size": BOMB_BYTES}]), "a bomb"),
        "lying-size.zip": (raw_zip([{"name": b"huge.ans", "data": zeros_deflated(256 * MEBIBYTE), "method": 8,
                                     "size": 1000}]), "a bomb"),
        "climbs.zip": (raw_zip([{"name": b"../evil.ans", "data": art}]), "climbs out of its folder"),
        "absolute.zip": (raw_zip([{"name": outside.encode(), "data": art}]), "an absolute name"),
        "drive.zip": (raw_zip([{"name": b"C:\\evil.ans", "data": art}]), "a drive letter"),
        "backslash-climbs.zip": (raw_zip([{"name": b"art\\..\\..\\evil.ans", "data": art}]),
                                 "climbs out of its folder"),
        "symlink.zip": (raw_zip([{"name": b"link.ans", "data": outside.encode(), "system": UNIX,
                                  "external": SYMLINK_MODE << 16}]), "a link: not followed"),
        "twice.zip": (raw_zip([{"name": b"same.ans", "data": art}, {"name": b"same.ans", "data": art}]),
                      "a second member of that name"),
        "encrypted.zip": (raw_zip([{"name": b"secret.ans", "data": art, "flags": ENCRYPTED_FLAG}]),
                          "encrypted: not read"),
        "cut.zip": (good[:len(good) // 2], "cut or damaged"),
        "many.zip": (zip_of([(f"{i:05}", b"") for i in range(65536)], zipfile.ZIP_STORED), "more than 10000 members"),
        "corrupt-directory.zip": (bytes(corrupt), "not read as a pack"),
    }
