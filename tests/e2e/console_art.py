"""Console-art files as the end-to-end tests read them themselves: an .asc picture's cells, a REXPaint
picture's layers composited as REXPaint shows them, and the broken-file corpus of the library's tests."""
import gzip
import os
import struct
import subprocess

from harness import binary

# The background that marks a REXPaint cell as transparent.
TRANSPARENT = (255, 0, 255)
BLACK = (0, 0, 0)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Picture:
    """An .asc picture as its bytes say: size, and each cell's glyph and background colour."""

    def __init__(self, path):
        data = read(path)
        header, _, rest = data.partition(b"\n")
        size, _, cells = rest.partition(b"\n")
        if not header.startswith(b"ASCII-Paint") or not cells.startswith(b"#"):
            raise ValueError(f"{path} is not an .asc picture")
        self.width, self.height = (int(v) for v in size.split())
        # Nine bytes a cell, column by column: glyph, foreground RGB, background RGB, two flags.
        self.glyph = {}
        self.foreground = {}
        self.background = {}
        for x in range(self.width):
            for y in range(self.height):
                at = 1 + 9 * (x * self.height + y)
                self.glyph[x, y] = cells[at]
                self.foreground[x, y] = tuple(cells[at + 1:at + 4])
                self.background[x, y] = tuple(cells[at + 4:at + 7])


class XpPicture:
    """A REXPaint picture, its layers composited: a higher layer's cell covers the ones below unless
    its background is 255,0,255; a cell transparent in every layer is black, code 0, and listed in
    transparent. Same members as Picture."""

    def __init__(self, path):
        data = gzip.decompress(read(path))
        _version, layers = struct.unpack_from("<ii", data, 0)
        at = 8
        self.glyph, self.foreground, self.background = {}, {}, {}
        self.transparent = set()
        for layer in range(layers):
            width, height = struct.unpack_from("<ii", data, at)
            at += 8
            if layer == 0:
                self.width, self.height = width, height
                self.transparent = {(x, y) for x in range(width) for y in range(height)}
            elif (width, height) != (self.width, self.height):
                raise ValueError(f"{path}: layers of different sizes")
            # Ten bytes a cell, column by column: 32-bit code, foreground RGB, background RGB.
            for x in range(width):
                for y in range(height):
                    code, = struct.unpack_from("<i", data, at)
                    fg, bg = tuple(data[at + 4:at + 7]), tuple(data[at + 7:at + 10])
                    at += 10
                    if bg == TRANSPARENT:
                        continue
                    self.glyph[x, y], self.foreground[x, y], self.background[x, y] = code, fg, bg
                    self.transparent.discard((x, y))
        for cell in self.transparent:
            self.glyph[cell], self.foreground[cell], self.background[cell] = 0, BLACK, BLACK


def picture_of(path):
    """The picture in an .asc or .xp file; for an .apf example, the .asc picture of its name."""
    stem, extension = os.path.splitext(path)
    if extension == ".xp":
        return XpPicture(path)
    return Picture(stem + ".asc" if extension == ".apf" else path)


def broken_corpus(good, directory):
    """Writes the unit tests' broken variants of the good picture into directory; their names."""
    done = subprocess.run([binary("CONSOLEART_CORPUS_BIN"), good, directory], capture_output=True, text=True,
                          timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"the corpus writer failed: {done.stderr}")
    return done.stdout.split()
