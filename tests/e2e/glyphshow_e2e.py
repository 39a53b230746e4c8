"""End-to-end tests of glyphshow: the real viewer under Xvfb, real X input, and the windows a person sees."""
import ctypes
import ctypes.util
import os
import select
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import unittest

from harness import E2ETest, binary, poll, source_dir

USAGE = b"glyphshow <file1> <file2> ...\nversion 1\n"

# While a window opens, SDL maps it, replaces it with another and maps that one, all within a
# millisecond: a window counts as shown once it has stayed mapped this long.
SETTLED_SECONDS = 0.25
# How long a window must stay after input that must not advance the viewer.
STAYS_SECONDS = 1.0
# A picture that loads waits for its window well within this; a spinning load takes 2 s first.
WINDOW_TIMEOUT_SECONDS = 15.0


def examples(name):
    return os.path.join(source_dir(), "examples", name)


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
        self.background = {}
        for x in range(self.width):
            for y in range(self.height):
                at = 1 + 9 * (x * self.height + y)
                self.glyph[x, y] = cells[at]
                self.background[x, y] = tuple(cells[at + 4:at + 7])


# --- watching windows -------------------------------------------------------------------------

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XPending.argtypes = [ctypes.c_void_p]
_x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
_EVENT_KINDS = {16: "create", 17: "destroy", 18: "unmap", 19: "map"}


class _XEvent(ctypes.Union):
    # XEvent is 24 longs; in the create, destroy, unmap and map events the child window is the sixth.
    _fields_ = [("type", ctypes.c_int), ("longs", ctypes.c_long * 24)]


class WindowLog:
    """Every top-level window created, mapped, unmapped or destroyed on a display, in order.

    Window ids say little here: each new window of the viewer comes from a new X connection, which
    hands out the same ids again, so a re-created window usually has the id of the one it replaces.
    The order of map and unmap events tells them apart."""

    def __init__(self, display):
        self._display = _x11.XOpenDisplay(display.name.encode())
        if not self._display:
            raise RuntimeError(f"cannot open display {display.name}")
        _x11.XSelectInput(self._display, _x11.XDefaultRootWindow(self._display), _SUBSTRUCTURE_NOTIFY_MASK)
        # Once the server has the selection, no event is missed.
        _x11.XSync(self._display, 0)
        self._events = []
        self._sync_waiting = []
        self._lock = threading.Lock()
        self._stop = False
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        fd = _x11.XConnectionNumber(self._display)
        event = _XEvent()
        while not self._stop:
            with self._lock:
                waiting, self._sync_waiting = self._sync_waiting, []
            if waiting:
                # Every event the server made so far is in the queue after a round trip.
                _x11.XSync(self._display, 0)
            while _x11.XPending(self._display):
                _x11.XNextEvent(self._display, ctypes.byref(event))
                kind = _EVENT_KINDS.get(event.type)
                if kind is not None:
                    with self._lock:
                        self._events.append((time.monotonic(), kind, event.longs[5]))
            for done in waiting:
                done.set()
            select.select([fd], [], [], 0.05)

    def sync(self):
        """Returns once every event the server has sent so far is in the log."""
        done = threading.Event()
        with self._lock:
            self._sync_waiting.append(done)
        if not done.wait(5):
            raise AssertionError("the window log did not catch up")

    def close(self):
        self._stop = True
        self._thread.join()
        _x11.XCloseDisplay(self._display)

    def mark(self):
        """A position in the log: what happens from here on."""
        with self._lock:
            return len(self._events)

    def events(self, since=0):
        with self._lock:
            return list(self._events[since:])

    def mapped_since(self, mark):
        """(window, time mapped) of each window mapped after mark and still mapped."""
        mapped = {}
        for when, kind, window in self.events(mark):
            if kind == "map":
                mapped[window] = when
            elif kind in ("unmap", "destroy"):
                mapped.pop(window, None)
        return mapped


# --- the tests --------------------------------------------------------------------------------


class GlyphshowTest(E2ETest):
    """Runs glyphshow in an empty working directory (no stray terminal.png) and watches its windows."""

    def setUp(self):
        super().setUp()
        self.binary = binary("GLYPHSHOW_BIN")
        self.work = tempfile.mkdtemp(prefix="glyphshow-e2e-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.log = WindowLog(self.display)
        self.addCleanup(self.log.close)

    def run_viewer(self, *files):
        self.mark = self.log.mark()
        self.after = "at the start"
        self.viewer = self.start([self.binary, *files], cwd=self.work)
        return self.viewer

    def file(self, name, data=None, source=None):
        """A file in the working directory, from bytes or a copy of source; returns its name."""
        path = os.path.join(self.work, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if source is not None:
            shutil.copyfile(source, path)
        elif data is not None:
            with open(path, "wb") as f:
                f.write(data)
        return name

    # What a person sees.

    def next_window(self, titles, picture=None, timeout=WINDOW_TIMEOUT_SECONDS):
        """The window shown after the last one: mapped since the mark, titled with one of titles,
        and, with a picture, showing it (which only the window the viewer keeps ever does), else
        mapped for SETTLED_SECONDS. Returns (window, title) and moves the mark past it."""
        titles = [titles] if isinstance(titles, str) else list(titles)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.assertTrue(self.viewer.running(), f"glyphshow ended ({self.viewer.process.returncode}) "
                            f"{self.after}; stderr {self.viewer.stderr()!r}")
            now = time.monotonic()
            for window, since in self.log.mapped_since(self.mark).items():
                title = self.display.x("xdotool", "getwindowname", str(window), check=False)
                if title == "" or title[:-1] not in titles:
                    continue
                title = title[:-1]
                if picture is not None and self.shows(window, picture):
                    self.mark = self.log.mark()
                    return window, title
                if picture is None and now - since >= SETTLED_SECONDS:
                    self.mark = self.log.mark()
                    return window, title
            time.sleep(0.05)
        self.fail(f"no window titled {titles} within {timeout} s {self.after}; "
                  f"stderr {self.viewer.stderr()!r}")

    def shows(self, window, picture):
        """Whether the window shows the picture: its size a whole number of cells of the picture's
        count, and every cell mostly its background colour (a glyph covers less than half a cell)."""
        try:
            _, _, width, height = self.display.geometry(window)
            if width % picture.width or height % picture.height:
                return False
            image = self.display.screenshot(window)
        except (RuntimeError, KeyError, AssertionError, subprocess.CalledProcessError):
            return False  # gone meanwhile
        cell_w, cell_h = width // picture.width, height // picture.height
        for (x, y), background in picture.background.items():
            counts = {}
            for py in range(y * cell_h, (y + 1) * cell_h):
                for px in range(x * cell_w, (x + 1) * cell_w):
                    colour = image.pixel(px, py)
                    counts[colour] = counts.get(colour, 0) + 1
            if max(counts, key=counts.get) != background:
                return False
        return True

    def cells(self, window, cell):
        _, _, width, height = self.display.geometry(window)
        self.assertEqual((width % cell[0], height % cell[1]), (0, 0), f"{width} x {height} px")
        return width // cell[0], height // cell[1]

    def stays(self, seconds=STAYS_SECONDS):
        """True when no window opens or closes for that long."""
        mark = self.log.mark()
        time.sleep(seconds)
        self.log.sync()
        return self.log.events(mark) == []

    # Input at a person's pace, over the window (keyboard focus follows the pointer).

    def point_over(self, window):
        x, y, width, height = self.display.geometry(window)
        self.display.move(x + width // 2, y + height // 2)

    def press_button(self, window, button=1):
        self.point_over(window)
        self.display.mouse_down(button)
        time.sleep(0.15)
        self.display.mouse_up(button)

    def advance(self, window):
        self.press_button(window)

    def assert_silent(self):
        self.assertEqual(self.viewer.stdout(), b"", "glyphshow wrote on standard output")


class Viewer(GlyphshowTest):
    """What the viewer shows, one file after another."""

    def test_no_file_prints_usage_and_opens_no_window(self):
        viewer = self.run_viewer()
        self.assertEqual(viewer.wait(10), 1)
        self.assertEqual(viewer.stdout(), USAGE)
        self.assertEqual(viewer.stderr(), b"")
        self.log.sync()
        self.assertEqual(self.log.events(self.mark), [])

    def test_titles_and_sizes_in_cells(self):
        boxes = Picture(examples("boxes.asc"))
        charset = Picture(examples("charset.asc"))
        self.file("art/boxes.asc", source=examples("boxes.asc"))
        charset_apf = examples("charset.apf")
        self.run_viewer("missing.asc", "art/boxes.asc", charset_apf, "gone.apf", "", "art/boxes.asc")

        # A first file that does not exist: the initial 1 x 1 console, which gives the cell size.
        window, _ = self.next_window("missing.asc")
        _, _, cell_w, cell_h = self.display.geometry(window)
        self.assertGreater(cell_w, 0)
        self.assertGreater(cell_h, 0)
        self.advance(window)

        # Relative and absolute paths, as given, and each window the picture's size in cells.
        window, _ = self.next_window("art/boxes.asc", boxes)
        self.assertEqual(self.cells(window, (cell_w, cell_h)), (40, 14))
        self.advance(window)
        window, _ = self.next_window(charset_apf, charset)
        self.assertEqual(self.cells(window, (cell_w, cell_h)), (19, 5))
        self.advance(window)

        # A missing file after a good one shows the good picture again under the missing name, and
        # so does the empty argument.
        window, _ = self.next_window("gone.apf", charset)
        self.assertEqual(self.cells(window, (cell_w, cell_h)), (19, 5))
        self.advance(window)
        window, _ = self.next_window("", charset)
        self.assertEqual(self.cells(window, (cell_w, cell_h)), (19, 5))
        self.advance(window)

        window, _ = self.next_window("art/boxes.asc", boxes)
        self.advance(window)
        self.assertEqual(self.viewer.wait(10), 0)
        self.assert_silent()

    def test_cell_size_from_two_pictures(self):
        colours = Picture(examples("colours.asc"))
        charset = Picture(examples("charset.asc"))
        self.run_viewer(examples("colours.apf"), examples("charset.asc"))
        first, _ = self.next_window(examples("colours.apf"), colours)
        _, _, w1, h1 = self.display.geometry(first)
        self.advance(first)
        second, _ = self.next_window(examples("charset.asc"), charset)
        _, _, w2, h2 = self.display.geometry(second)
        # 32 x 12 and 19 x 5 cells: the differences are 13 and 7 cells.
        self.assertEqual(((w1 - w2) % 13, (h1 - h2) % 7), (0, 0))
        cell = ((w1 - w2) // 13, (h1 - h2) // 7)
        self.assertEqual((w1, h1, w2, h2), (32 * cell[0], 12 * cell[1], 19 * cell[0], 5 * cell[1]))
        self.advance(second)
        self.assertEqual(self.viewer.wait(10), 0)

    def test_same_file_twice_is_shown_twice(self):
        charset = Picture(examples("charset.asc"))
        self.file("twice.asc", source=examples("charset.asc"))
        self.run_viewer("twice.asc", "twice.asc")
        first, _ = self.next_window("twice.asc", charset)
        self.advance(first)
        # The second showing is a new window, whatever its id: the first one went away.
        second, _ = self.next_window("twice.asc", charset)
        self.assertTrue(self.viewer.running())
        self.advance(second)
        self.assertEqual(self.viewer.wait(10), 0)
        self.assert_silent()


class Input(GlyphshowTest):
    """What moves the viewer on: a key release or a button press, nothing else."""

    def setUp(self):
        super().setUp()
        self.boxes = Picture(examples("boxes.asc"))
        self.charset = Picture(examples("charset.asc"))
        self.run_viewer(examples("boxes.asc"), examples("charset.asc"), examples("boxes.apf"))

    def test_key_press_alone_does_not_advance_and_release_does(self):
        window, _ = self.next_window(examples("boxes.asc"), self.boxes)
        self.point_over(window)
        self.display.x("xdotool", "keydown", "space")
        try:
            self.assertTrue(self.stays(), "a key press moved the viewer on")
        finally:
            self.display.x("xdotool", "keyup", "space")
        window, _ = self.next_window(examples("charset.asc"), self.charset)
        self.point_over(window)
        self.display.key("Return")
        window, _ = self.next_window(examples("boxes.apf"), self.boxes)
        self.point_over(window)
        self.display.key("a")
        self.assertEqual(self.viewer.wait(10), 0)
        self.assert_silent()

    def test_button_press_advances_and_motion_and_release_do_not(self):
        window, _ = self.next_window(examples("boxes.asc"), self.boxes)
        self.point_over(window)
        self.display.mouse_down(1)
        window, _ = self.next_window(examples("charset.asc"), self.charset)
        # The release of that press, and motion over the new window, leave it where it is.
        self.display.mouse_up(1)
        x, y, width, height = self.display.geometry(window)
        for step in range(1, 6):
            self.display.move(x + step * width // 7, y + step * height // 7)
        self.assertTrue(self.stays(), "a button release or motion moved the viewer on")
        # Another button than the first counts as well.
        self.press_button(window, button=3)
        window, _ = self.next_window(examples("boxes.apf"), self.boxes)
        self.advance(window)
        self.assertEqual(self.viewer.wait(10), 0)
        self.assert_silent()


# --- broken files -----------------------------------------------------------------------------


def truncations(data, dense):
    """Every length up to dense (the headers), then a spread through the cells to the last byte."""
    lengths = sorted(set(range(min(dense, len(data)))) | {dense + 9, dense + 50, len(data) // 2,
                                                          len(data) // 2 + 1, len(data) - 2, len(data) - 1})
    return [(f"truncated-{n}", data[:n]) for n in lengths]


def flips(data, positions):
    out = []
    for at in positions:
        if at < len(data):
            flipped = bytearray(data)
            flipped[at] ^= 0xFF
            out.append((f"flipped-{at}", bytes(flipped)))
    return out


FORGED_SIZES = [("huge", 5000, 5000), ("wide", 2000000, 2), ("max", 2147483647, 2147483647),
                ("zero", 0, 0), ("zero-width", 0, 5), ("negative", -1, -1), ("negative-width", -7, 3)]


def forged_asc(data, width, height):
    size = f"\n{width} {height}\n".encode()
    assert size in data
    return [(f"forged-{label}", data.replace(size, f"\n{w} {h}\n".encode(), 1)) for label, w, h in FORGED_SIZES]


def forged_apf(data, width, height):
    size = struct.pack("<ii", width, height)
    assert size in data
    return [(f"forged-{label}", data.replace(size, struct.pack("<ii", w, h))) for label, w, h in FORGED_SIZES]


class BrokenFiles(GlyphshowTest):
    """Each broken file leaves the viewer running and silent on standard output, and the good
    picture after it shows as it should."""

    GOOD = "charset"

    def run_corpus(self, extension, broken):
        good_picture = Picture(examples(self.GOOD + ".asc"))
        good = self.file("good" + extension, source=examples(self.GOOD + extension))
        names = []
        for label, data in broken:
            name = label + extension
            if data is None:
                os.mkdir(os.path.join(self.work, name))
            elif data is not False:
                self.file(name, data)
            names.append(name)
        argv = [good]
        for name in names:
            argv += [name, good]
        self.run_viewer(*argv)

        window, _ = self.next_window(good, good_picture)
        _, _, width, height = self.display.geometry(window)
        for name in names:
            self.after = f"after {name}"
            self.advance(window)
            window, title = self.next_window([name, good])
            if title == name:
                # Either the good picture again (a load that failed or was refused) or what the file
                # held; either way the viewer must take the next event and show the next file.
                self.advance(window)
                window, _ = self.next_window(good, good_picture)
            else:
                # No window can hold what it held: reported, and the good picture follows.
                self.assertIn(f"glyphshow: {name}: not shown: ".encode(), self.viewer.stderr())
                self.assertTrue(poll(lambda: self.shows(window, good_picture)), f"after {name}")
            self.assertEqual(self.display.geometry(window)[2:], (width, height), f"after {name}")
            self.assert_silent()
        self.advance(window)
        status = self.viewer.wait(10)
        self.assert_silent()
        stderr = self.viewer.stderr().decode(errors="replace").splitlines()
        for line in stderr:
            self.assertTrue(any(line.startswith(f"glyphshow: {name}: not ") for name in names), line)
        skipped = any(": not shown: " in line for line in stderr)
        self.assertEqual(status, 1 if skipped else 0)

    def test_truncated_asc(self):
        data = read(examples(self.GOOD + ".asc"))
        self.run_corpus(".asc", truncations(data, dense=26))

    def test_flipped_forged_and_odd_asc(self):
        data = read(examples(self.GOOD + ".asc"))
        picture = Picture(examples(self.GOOD + ".asc"))
        broken = flips(data, [0, 5, 16, 17, 18, 19, 20, 21, 22, 23, 24, 27, 30, 31, 32, 400, len(data) - 1])
        broken += forged_asc(data, picture.width, picture.height)
        broken += [("empty", b""), ("directory", None), ("missing", False)]
        self.run_corpus(".asc", broken)

    def test_truncated_apf(self):
        data = read(examples(self.GOOD + ".apf"))
        self.run_corpus(".apf", truncations(data, dense=72))

    def test_flipped_forged_and_odd_apf(self):
        data = read(examples(self.GOOD + ".apf"))
        picture = Picture(examples(self.GOOD + ".asc"))
        broken = flips(data, [0, 4, 8, 9, 12, 16, 20, 24, 36, 40, 44, 48, 52, 56, 64, 68, 72, 76, 80, 84, 88,
                              100, 400, len(data) - 1])
        broken += forged_apf(data, picture.width, picture.height)
        broken += [("empty", b""), ("directory", None), ("missing", False)]
        self.run_corpus(".apf", broken)


if __name__ == "__main__":
    unittest.main()
