"""End-to-end tests of frost: the real program under a private Xvfb, driven with real X input,
judged by what a person sees (screenshots, the title and size, the standard streams, the exit status).

Run one test with FROST_BIN and XCLOSE_BIN set (CTest sets them), or make the README's screenshot
with Debian's Python (make screenshots does):
    /usr/bin/python3 tests/e2e/frost_e2e.py --screenshot docs/frost-drag.png
"""
import contextlib
import math
import os
import random
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import PIL.Image

import harness

COLUMNS, ROWS = 80, 50            # console cells
CELL = 8                          # pixels per console cell in the unscaled window
WIDTH, HEIGHT = COLUMNS * CELL, ROWS * CELL
GRID_WIDTH, GRID_HEIGHT = 2 * COLUMNS, 2 * ROWS
RADIUS = 10                       # a seed's window: origin - 10 .. origin + 10 grid cells
FROZEN = (191, 191, 255)          # palette entry 255
BLACK = (0, 0, 0)
TITLE = "frost test"
FONT = os.path.join("data", "fonts", "terminal8x8_gs_tc.png")
# CPU time in which frost surely draws several frames: a twentieth of a second is about a dozen.
FRAMES_CPU_SECONDS = 0.05
SDL_LOG_PREFIXES = (b"VERBOSE: ", b"DEBUG: ", b"INFO: ", b"WARN: ", b"ERROR: ", b"CRITICAL: ")


def frost_colour(colour):
    """Whether a pixel may show a frozen grid cell. A console cell shows its 2 x 2 grid cells with
    two colours only: libtcod's blit draws a block of three or four different colours by blending
    the closest ones, so a frozen cell beside pale partial frost shows a little darker than the
    frozen colour, (189, 189, 255) say. At worst (beside black and half-dense frost) the blend
    comes to about (90, 90, 205); below that it is not a frozen cell."""
    r, g, b = colour
    return r >= 80 and g >= 80 and b >= 200


def seed_of(cell):
    """The grid cell a press over console cell (cx, cy) plants on: the top-left of its 2 x 2 block."""
    cx, cy = cell
    return 2 * cx, 2 * cy


class Picture:
    """A screenshot of frost's window, read in grid cells. The console is stretched to the window,
    so a window of w x h pixels shows grid column g on pixels g * w / 160 .. (g + 1) * w / 160."""

    def __init__(self, image):
        self.image = image
        self.width, self.height = image.width, image.height
        # Stretched pictures are sampled to the nearest pixel: allow one pixel either way.
        slack = 0 if (self.width, self.height) == (WIDTH, HEIGHT) else 1
        self.columns = [self._span(x, slack, self.width, GRID_WIDTH) for x in range(self.width)]
        self.rows = [self._span(y, slack, self.height, GRID_HEIGHT) for y in range(self.height)]
        self._lit = None

    @staticmethod
    def _span(pixel, slack, pixels, cells):
        """The grid cells that a window pixel may show: first and last, inclusive."""
        first = max(pixel - slack, 0) * cells // pixels
        last = (min(pixel + 1 + slack, pixels) * cells - 1) // pixels
        return first, last

    def __eq__(self, other):
        return (self.width, self.height, self.image.data) == (other.width, other.height, other.image.data)

    def pixel(self, x, y):
        return self.image.pixel(x, y)

    def lit(self):
        if self._lit is None:
            self._lit = self.image.lit()
        return self._lit

    def black(self):
        return not any(self.image.data)

    def black_in(self, x0, y0, x1, y1):
        """No pixel of [x0, x1) x [y0, y1), clipped to the picture, is lit."""
        x0, y0, x1, y1 = max(x0, 0), max(y0, 0), min(x1, self.width), min(y1, self.height)
        return all(p == BLACK for row in self.image.region(x0, y0, x1, y1) for p in row)

    def centre(self, gx, gy):
        """The window pixel at the centre of grid cell (gx, gy)."""
        return (int((gx + 0.5) * self.width / GRID_WIDTH), int((gy + 0.5) * self.height / GRID_HEIGHT))

    def frosted(self, gx, gy):
        """Grid cell (gx, gy) shows as frozen: every pixel that shows only that cell (its centre
        pixel if none does) has one and the same frost colour."""
        xs = [x for x, span in enumerate(self.columns) if span == (gx, gx)]
        ys = [y for y, span in enumerate(self.rows) if span == (gy, gy)]
        colours = {self.pixel(x, y) for x in xs for y in ys} or {self.pixel(*self.centre(gx, gy))}
        return len(colours) == 1 and frost_colour(colours.pop())

    def block(self, cell):
        """The colours that console cell (cx, cy) shows for its four grid cells (centre pixels):
        top-left, top-right, bottom-left, bottom-right."""
        gx, gy = seed_of(cell)
        return [self.pixel(*self.centre(gx + dx, gy + dy)) for dy in (0, 1) for dx in (0, 1)]

    def frozen_cells(self):
        """Grid cells whose centre pixel shows exactly the frozen colour."""
        return {(gx, gy) for gx in range(GRID_WIDTH) for gy in range(GRID_HEIGHT)
                if self.pixel(*self.centre(gx, gy)) == FROZEN}

    def frost_cells(self):
        """Grid cells whose centre pixel shows as frozen (see frost_colour)."""
        return {(gx, gy) for gx in range(GRID_WIDTH) for gy in range(GRID_HEIGHT)
                if frost_colour(self.pixel(*self.centre(gx, gy)))}

    def stray(self, origins):
        """Lit pixels that no seed window accounts for, as (x, y, colour).

        A seed at (ox, oy) paints grid cells ox - 10 .. ox + 10 by oy - 10 .. oy + 10 and nothing else.
        A console cell shows its 2 x 2 grid cells with two colours only, so where a window ends in the
        middle of a console cell (its right column and bottom row are even: a console cell's left
        half and top half), the pixels of that console cell just outside it may show a blend of the
        colours inside it: lit, but never the frozen colour."""
        painted = [[False] * GRID_HEIGHT for _ in range(GRID_WIDTH)]
        blended = [[False] * GRID_HEIGHT for _ in range(GRID_WIDTH)]
        for ox, oy in set(origins):
            for gx in range(max(ox - RADIUS, 0), min(ox + RADIUS + 1, GRID_WIDTH)):
                for gy in range(max(oy - RADIUS, 0), min(oy + RADIUS + 1, GRID_HEIGHT)):
                    painted[gx][gy] = True
                    for bx in (gx // 2 * 2, gx // 2 * 2 + 1):
                        for by in (gy // 2 * 2, gy // 2 * 2 + 1):
                            blended[bx][by] = True
        found = []
        for x, y in self.lit():
            (x0, x1), (y0, y1) = self.columns[x], self.rows[y]
            cells = [(gx, gy) for gx in range(x0, x1 + 1) for gy in range(y0, y1 + 1)]
            if any(painted[gx][gy] for gx, gy in cells):
                continue
            colour = self.pixel(x, y)
            if colour != FROZEN and any(blended[gx][gy] for gx, gy in cells):
                continue
            found.append((x, y, colour))
        return sorted(found)


class Frost:
    """A running frost and its window."""

    def __init__(self, display, program, window):
        self.display, self.program, self.window = display, program, window
        self.x, self.y, self.width, self.height = display.geometry(window)

    @classmethod
    def launch(cls, display, start, runtime_dir):
        """Starts frost from the repository root and waits until it takes input.

        Readiness: the window is visible and holds the keyboard focus, and a right-button click
        (which frost converts to a cell but plants nothing for) has been given. Without a window
        manager SDL focuses its new window itself, and SDL drops the first button press that it
        handles within 10 ms of handling that focus change (a click meant to focus a window is not
        passed on). A program still busy starting up handles both in one go, so the first real
        click would be lost; the right click takes that place."""
        program = start([harness.binary("FROST_BIN")], cwd=harness.source_dir(),
                        XDG_RUNTIME_DIR=runtime_dir)
        display.wait_window(pid=program.pid)
        window = display.wait_focused_window(program.pid)
        frost = cls(display, program, window)
        frost.click_at(frost.width // 2, frost.height // 2, button=3)
        return frost

    def running(self):
        return self.program.running()

    # Input, in window pixels.
    def point(self, x, y):
        """The screen position of window pixel (x, y), kept on the screen."""
        width, height = self.display.size
        return min(max(self.x + x, 0), width - 1), min(max(self.y + y, 0), height - 1)

    def click_at(self, x, y, button=1):
        self.display.click(*self.point(x, y), button=button)

    def cell_point(self, cell):
        """The window pixel at the centre of a console cell, at the window's current size."""
        cx, cy = cell
        return int((cx + 0.5) * self.width / COLUMNS), int((cy + 0.5) * self.height / ROWS)

    def click_cell(self, cell):
        self.click_at(*self.cell_point(cell))

    def drag(self, path):
        self.display.drag([self.point(x, y) for x, y in path])

    def key(self, name):
        # The window has the focus; the pointer stays over it all the same.
        self.display.move(*self.point(self.width // 2, self.height // 2))
        self.display.key(name)

    def resize(self, width, height):
        self.display.resize(self.window, width, height)
        self.x, self.y, self.width, self.height = self.display.geometry(self.window)

    # What a person sees.
    def shot(self):
        return Picture(self.display.screenshot(self.window))

    def wait_for(self, predicate, timeout=15.0):
        """Screenshots until predicate(picture) holds; the last picture either way, and whether it held."""
        deadline = time.monotonic() + timeout
        while True:
            picture = self.shot()
            if predicate(picture):
                return picture, True
            if time.monotonic() >= deadline:
                return picture, False
            time.sleep(0.05)

    def run_frames(self, cpu=FRAMES_CPU_SECONDS, gap=0.0):
        """Waits until frost has used cpu more seconds of CPU time, and at least gap seconds have
        passed: it has drawn frames meanwhile, however busy the machine is (it takes about a fifth
        of a processor to draw its frames)."""
        start, begun = harness.cpu_seconds(self.program.pid), time.monotonic()
        if start is None:
            raise AssertionError(f"frost ended ({self.program.process.returncode})")
        deadline = begun + 60
        while time.monotonic() < deadline:
            used = harness.cpu_seconds(self.program.pid)
            if used is None:
                raise AssertionError(f"frost ended ({self.program.process.returncode})")
            if used - start >= cpu and time.monotonic() - begun >= gap:
                return
            time.sleep(0.02)
        raise AssertionError(f"frost used less than {cpu} s of CPU time in 60 s")

    def wait_still(self, timeout=30.0, gap=0.5):
        """The picture once two screenshots, gap seconds and some frames apart (run_frames), are
        identical; None if it keeps changing until the deadline."""
        deadline = time.monotonic() + timeout
        previous = self.shot()
        while time.monotonic() < deadline:
            self.run_frames(gap=gap)
            picture = self.shot()
            if picture == previous:
                return picture
            previous = picture
        return None

    def close(self):
        """Sends WM_DELETE_WINDOW as a window manager does."""
        subprocess.run([harness.binary("XCLOSE_BIN"), str(self.window)], env=self.display.env(),
                       check=True, timeout=10)


def line(start, end, step=CELL):
    """Points from start to end, about step pixels apart."""
    (x0, y0), (x1, y1) = start, end
    count = max(1, round(math.hypot(x1 - x0, y1 - y0) / step))
    return [(round(x0 + (x1 - x0) * i / count), round(y0 + (y1 - y0) * i / count)) for i in range(count + 1)]


def path_cells(path):
    """The console cells under the points of a path in a window of 640 x 400."""
    return [(x // CELL, y // CELL) for x, y in path]


def path_origins(path):
    """Where the seeds of a drag along path may lie. Left of or above the window a pixel's cell
    may be rounded down or toward zero: both count."""
    origins = []
    for x, y in path:
        for cx in {x // CELL, int(x / CELL)}:
            for cy in {y // CELL, int(y / CELL)}:
                origins.append(seed_of((cx, cy)))
    return origins


def in_console(cell):
    return 0 <= cell[0] < COLUMNS and 0 <= cell[1] < ROWS


class FrostTest(harness.E2ETest):
    def setUp(self):
        super().setUp()
        # A private, empty runtime directory: SDL probes for Wayland, and without one libwayland
        # complains on standard error.
        self.runtime_dir = tempfile.mkdtemp(prefix="frost-run-")
        self.addCleanup(shutil.rmtree, self.runtime_dir, True)

    def launch(self):
        return Frost.launch(self.display, self.start, self.runtime_dir)

    def start_without_display(self, **env):
        """frost from the repository root with no display to open: neither DISPLAY nor
        WAYLAND_DISPLAY is set, nor SDL_VIDEODRIVER unless given."""
        environment = harness.without_display(XDG_RUNTIME_DIR=self.runtime_dir, **env)
        program = harness.Program(self.display, [harness.binary("FROST_BIN")], cwd=harness.source_dir(),
                                  env=environment)
        self.addCleanup(program.__exit__, None, None, None)
        return program

    @contextlib.contextmanager
    def launched(self):
        """A frost for one case of a table: stopped after it, so that the next case's window is
        the only one on the display."""
        frost = self.launch()
        try:
            yield frost
        finally:
            if frost.running():
                frost.program.stop()

    def assert_no_stray(self, picture, origins, when):
        stray = picture.stray(origins)
        self.assertFalse(stray, f"{when}: {len(stray)} lit pixels outside the seed windows, "
                                f"first {stray[:8]}")

    def assert_still(self, frost, when, timeout=30.0):
        picture = frost.wait_still(timeout)
        self.assertIsNotNone(picture, f"{when}: the picture was still changing after {timeout} s")
        return picture

    def assert_exits_zero(self, frost, timeout=5.0):
        frost.close()
        self.assertEqual(frost.program.wait(timeout), 0, frost.program.stderr().decode(errors="replace"))


class FrostWindowTest(FrostTest):
    def test_title_and_size(self):
        """The one window is titled "frost test" and is 80 x 50 cells of 8 x 8 pixels."""
        frost = self.launch()
        self.assertEqual(self.display.title(frost.window), TITLE)
        self.assertEqual((frost.width, frost.height), (WIDTH, HEIGHT))
        self.assertEqual(self.display.windows(name=TITLE), [frost.window])

    def test_close_exits_zero(self):
        """WM_DELETE_WINDOW ends frost with status 0 at once, whatever it is doing."""
        def idle(frost):
            pass

        def growing(frost):
            frost.drag(line((100, 100), (540, 300)))

        def wiped(frost):
            frost.click_cell((40, 25))
            frost.key("BackSpace")

        for case in (idle, growing, wiped):
            with self.subTest(case.__name__), self.launched() as frost:
                case(frost)
                self.assertTrue(frost.running())
                self.assert_exits_zero(frost)

    def test_signal_exits_zero(self):
        """SIGTERM and SIGINT reach frost as the window's quit event: it ends with status 0,
        through its exit handlers, and writes nothing."""
        for number in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal.Signals(number).name), self.launched() as frost:
                # SDL has taken both signals over by the time frost has a window; that is what
                # this case is about, so it is checked, not assumed.
                self.assertTrue(harness.catches(frost.program.pid, signal.SIGTERM)
                                and harness.catches(frost.program.pid, signal.SIGINT),
                                "frost did not take SIGTERM and SIGINT over")
                frost.program.signal(number)
                self.assertEqual(frost.program.wait(5), 0, "not exit status 0 (a negative status is a signal)")
                self.assertEqual(frost.program.stdout(), b"")

    def test_display_lost_exits_one(self):
        """When its X display goes away, frost says so and ends with status 1 instead of hanging
        in its exit handlers on a display that no longer answers."""
        frost = self.launch()
        frost.drag(line((100, 100), (300, 200)))
        self.display.server.kill()
        self.display.server.wait()
        self.assertEqual(frost.program.wait(5), 1)
        self.assertTrue(frost.program.stderr().endswith(b"Lost the connection to the X display.\n"),
                        frost.program.stderr())


NO_DISPLAY = (rb"no display could be opened: SDL chose its (offscreen|dummy) video driver, which shows "
              rb"no window \(set DISPLAY, or SDL_VIDEODRIVER to choose a driver\)\n")


class FrostStartupFailureTest(FrostTest):
    def test_no_display(self):
        """With no display to open, SDL falls back to a driver that shows no window by itself: frost
        says so on standard error (besides SDL's log lines) and ends with status 1 at once, instead
        of drawing for nobody at full speed."""
        program = self.start_without_display()
        status = program.wait(10)
        err = program.stderr()
        self.assertEqual(status, 1, err)
        message = [l for l in err.splitlines(keepends=True) if not l.startswith(SDL_LOG_PREFIXES)]
        self.assertEqual(len(message), 1, err)
        self.assertRegex(message[0], rb"\A" + NO_DISPLAY + rb"\Z")
        self.assertEqual(program.stdout(), b"")

    def test_unknown_video_driver(self):
        """Context creation fails: standard error is libtcod's message and one newline, status 1."""
        program = self.start([harness.binary("FROST_BIN")], cwd=harness.source_dir(),
                             SDL_VIDEODRIVER="nosuchdriver", XDG_RUNTIME_DIR=self.runtime_dir)
        status = program.wait(10)
        err = program.stderr()
        self.assertEqual(status, 1, err)
        # libtcod's message: where it was raised, what failed, then what SDL said (one line each).
        self.assertRegex(err, rb"\Alibtcod [0-9.]+ [^\n]*:[0-9]+\nCould not initialize SDL:\n(?:[^\n]+\n)+\Z")
        self.assertFalse([l for l in err.splitlines() if l.startswith(SDL_LOG_PREFIXES)],
                         f"SDL log lines on standard error: {err!r}")
        self.assertEqual(program.stdout(), b"")

    def test_missing_font(self):
        """Started where there is no data/fonts/: the font's absolute path on standard error, status 1."""
        where = os.path.realpath(tempfile.mkdtemp(prefix="frost-nofont-"))
        self.addCleanup(shutil.rmtree, where, True)
        program = self.start([harness.binary("FROST_BIN")], cwd=where, XDG_RUNTIME_DIR=self.runtime_dir)
        status = program.wait(10)
        self.assertEqual(status, 1, "not exit status 1 (a negative status is a signal)")
        self.assertEqual(program.stderr(), b"File not found:\n" + os.path.join(where, FONT).encode() + b"\n")
        self.assertEqual(program.stdout(), b"")
        self.assertEqual(os.listdir(where), [], "frost left files (a core?) in its working directory")
        self.assertEqual(self.display.windows(), [], "a window opened")


def resident_kib(pid):
    """The resident memory of a running process, in KiB."""
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))


def frames_cpu_seconds(program, cpu):
    """Waits until a running frost has used cpu more seconds of CPU time drawing frames."""
    start = harness.cpu_seconds(program.pid)
    if not harness.poll(lambda: not program.running() or (harness.cpu_seconds(program.pid) or start) - start >= cpu,
                        timeout=60, interval=0.02) or not program.running():
        raise AssertionError(f"frost did not use {cpu} s of CPU time: {program.stderr()!r}")


class FrostRequestedDriverTest(FrostTest):
    def test_windowless_driver_by_name(self):
        """A driver that shows no window, asked for by name in SDL_VIDEODRIVER, is the user's
        choice: frost runs on it without a display (as tests do), in memory that does not grow
        with the frames drawn, and SIGTERM ends it at once with 0."""
        for driver in ("dummy", "offscreen"):
            with self.subTest(driver):
                program = self.start_without_display(SDL_VIDEODRIVER=driver)
                # In the frame loop SDL has its signal handlers, and each frame costs CPU time.
                self.assertTrue(harness.poll(lambda: not program.running() or (
                    harness.catches(program.pid, signal.SIGTERM) and harness.catches(program.pid, signal.SIGINT)),
                    timeout=30), "frost did not take SIGTERM and SIGINT over")
                self.assertTrue(program.running(), program.stderr())
                frames_cpu_seconds(program, 0.2)
                before = resident_kib(program.pid)
                frames_cpu_seconds(program, 1.0)  # thousands of frames
                grown = resident_kib(program.pid) - before
                self.assertLess(grown, 16 * 1024, f"{grown} KiB more after 1 s of CPU time drawing frames")
                program.signal(signal.SIGTERM)
                self.assertEqual(program.wait(5), 0, program.stderr())
                self.assertEqual(program.stdout(), b"")


# Console cells to click, their seed windows apart from each other: the four corners, the middle
# and some others.
CLICK_CELLS = [(0, 0), (79, 0), (0, 49), (79, 49), (40, 25), (12, 7), (65, 33), (25, 40)]

# Drags across the window, in window pixels: start, turning points, end.
DRAGS = {
    "horizontal": [(40, 200), (600, 200)],
    "diagonal": [(60, 60), (560, 340)],
    "vertical": [(324, 20), (324, 380)],
    "out and back": [(420, 120), (700, 160), (520, 300)],
}


class FrostPlantingTest(FrostTest):
    def test_click_plants_in_cell(self):
        """A click over console cell (cx, cy) freezes grid cell (2cx, 2cy), the cell's top-left
        quadrant, in the next frame; its frost stays inside the seed's window."""
        frost = self.launch()
        origins = []
        for cell in CLICK_CELLS:
            with self.subTest(cell=cell):
                frost.click_cell(cell)
                origins.append(seed_of(cell))
                picture, planted = frost.wait_for(lambda p: p.frosted(*seed_of(cell)))
                self.assertTrue(planted, f"the top-left quadrant of console cell {cell} is not frozen: "
                                         f"{picture.block(cell)}")
                self.assert_no_stray(picture, origins, f"after the click on {cell}")
        picture = self.assert_still(frost, "after the clicks")
        for cell in CLICK_CELLS:
            self.assertTrue(picture.frosted(*seed_of(cell)), f"console cell {cell}'s seed is gone")
        self.assert_no_stray(picture, origins, "once the frost had stopped growing")

    def test_drag_plants_along_path(self):
        """A drag with the left button held plants a seed at every pointer position: the top-left
        quadrant of every console cell the pointer stopped over freezes, branching frost fills a
        band along the whole path once the seeds have finished, and none shows far from it."""
        for name, turns in DRAGS.items():
            with self.subTest(name), self.launched() as frost:
                path = [p for a, b in zip(turns, turns[1:]) for p in line(a, b)]
                frost.drag(path)
                cells = path_cells(path)
                origins = path_origins(path)
                shown = [c for c in dict.fromkeys(cells) if in_console(c)]

                def unplanted(picture):
                    return [(c, picture.block(c)) for c in shown if not picture.frosted(*seed_of(c))]

                picture, planted = frost.wait_for(lambda p: not unplanted(p))
                self.assertTrue(planted, f"cells along the path without their seed: {unplanted(picture)}")
                self.assert_no_stray(picture, origins, "just after the drag")

                picture = self.assert_still(frost, "after the drag")
                self.assertEqual(unplanted(picture), [], "seeds gone from the path")
                self.assert_no_stray(picture, origins, "once the frost had stopped growing")
                # The band: around every stretch of the path, frost grew well away from the seeds.
                seeds = {seed_of(c) for c in cells}
                grown = {g for g in picture.frost_cells()
                         if min(max(abs(g[0] - s[0]), abs(g[1] - s[1])) for s in seeds) >= RADIUS // 2}
                for cell in shown:
                    sx, sy = seed_of(cell)
                    self.assertTrue(any(abs(gx - sx) <= RADIUS and abs(gy - sy) <= RADIUS
                                        for gx, gy in grown),
                                    f"no frost grown away from the path near console cell {cell}")
                self.assert_exits_zero(frost)


class FrostBackspaceTest(FrostTest):
    def test_backspace_turns_black(self):
        """Once the seeds have finished, Backspace wipes the picture, and it stays black."""
        frost = self.launch()
        frost.drag(line((80, 80), (400, 300)))
        frost.click_cell((70, 10))
        picture = self.assert_still(frost, "before Backspace")
        self.assertFalse(picture.black(), "no frost to wipe")
        frost.key("BackSpace")
        picture, black = frost.wait_for(Picture.black)
        self.assertTrue(black, f"{len(picture.lit())} pixels still lit after Backspace")
        frost.run_frames(cpu=2 * FRAMES_CPU_SECONDS)
        self.assertTrue(frost.shot().black(), "frost came back after Backspace")


# Window sizes to stretch the console to, and a console cell to click there. The clicked cells are
# where a click at the same pixel would miss them if the stretch were ignored.
RESIZES = [((960, 600), (60, 38)), ((400, 300), (45, 30))]


class FrostResizeTest(FrostTest):
    def test_click_after_resize(self):
        """In a resized window the console is stretched to the window, and a click plants in the
        console cell under the pointer: cell = pixel * 80 / window width (rows likewise)."""
        frost = self.launch()
        first = (10, 10)
        frost.click_cell(first)
        origins = [seed_of(first)]
        before = self.assert_still(frost, "before the resize").frozen_cells()
        for (width, height), cell in RESIZES:
            with self.subTest(size=(width, height)):
                frost.resize(width, height)
                self.assertEqual((frost.width, frost.height), (width, height))
                # Ready when the frost planted before shows stretched to the new size, cell for
                # cell: frost has drawn a frame at that size, and converts the pointer with it.
                picture, shown = frost.wait_for(lambda p: p.frozen_cells() == before)
                self.assertTrue(shown, "the frost planted before does not show stretched: frozen cells "
                                f"{sorted(picture.frozen_cells() ^ before)[:10]} differ")
                frost.click_cell(cell)
                origins.append(seed_of(cell))
                picture, planted = frost.wait_for(lambda p: p.frosted(*seed_of(cell)))
                self.assertTrue(planted, f"console cell {cell} not planted at {(width, height)}")
                picture = self.assert_still(frost, f"after the click at {(width, height)}")
                self.assert_no_stray(picture, origins, f"at {(width, height)}")
                before = picture.frozen_cells()


class FrostGrowthTest(FrostTest):
    def test_click_grows_then_stops(self):
        """A click grows branching frost inside its window within a few frames, with partial frost
        in the palette's blues, and the picture stops changing once the seed has finished."""
        frost = self.launch()
        cell = (40, 25)
        origin = seed_of(cell)
        sx, sy = origin

        def grown(picture):
            self.assert_no_stray(picture, [origin], "while growing")
            return len(picture.frost_cells() - {origin}) >= RADIUS

        frost.click_cell(cell)
        picture, ok = frost.wait_for(grown)
        self.assertTrue(ok, f"no frost grew: frozen cells {sorted(picture.frost_cells())}")

        picture = self.assert_still(frost, "after the click")
        self.assert_no_stray(picture, [origin], "once still")
        frozen = picture.frost_cells()
        self.assertIn(origin, frozen)
        # A seed finishes after twenty freezes on its window's border ring: the frost reached it.
        self.assertTrue(any(max(abs(gx - sx), abs(gy - sy)) == RADIUS for gx, gy in frozen),
                        "the frost never reached the window's border")
        colours = {picture.pixel(x, y) for x, y in picture.lit()}
        partial = {c for c in colours if not frost_colour(c)}
        self.assertTrue(partial and all(b > r == g for r, g, b in partial),
                        f"no partial frost in the palette's blues: {sorted(colours)[:20]}")
        frost.run_frames(cpu=4 * FRAMES_CPU_SECONDS)
        self.assertTrue(frost.shot() == picture, "the frost changed again after it had stopped")


class FrostStormTest(FrostTest):
    SEED = int(os.environ.get("FROST_STORM_SEED", "1789"))

    def test_storm(self):
        """Random clicks, drags out of the window and back, Backspace, a resize and a 4 s stall:
        frost keeps running, still plants on a click afterwards, and exits 0 on close."""
        rng = random.Random(self.SEED)
        frost = self.launch()
        where = f"storm with FROST_STORM_SEED={self.SEED}"

        def inside():
            return rng.randrange(frost.width), rng.randrange(frost.height)

        def outside():
            x, y = inside()
            side = rng.randrange(4)
            beyond = rng.randrange(20, 150)
            return [(-beyond, y), (frost.width + beyond, y), (x, -beyond), (x, frost.height + beyond)][side]

        def click():
            frost.click_at(*inside())

        def drag_out_and_back():
            a, b, c = inside(), outside(), inside()
            frost.drag(line(a, b, 12) + line(b, c, 12)[1:])

        def backspace():
            frost.key("BackSpace")

        def resize():
            frost.resize(rng.randrange(300, 960), rng.randrange(200, 700))

        def stall():
            frost.program.signal(signal.SIGSTOP)
            try:
                started = time.monotonic()
                # Input piles up while frost stands still.
                click()
                drag_out_and_back()
                backspace()
                click()
                time.sleep(max(0.0, 4.0 - (time.monotonic() - started)))
            finally:
                frost.program.signal(signal.SIGCONT)

        actions = rng.choices([click, drag_out_and_back, backspace], weights=[5, 3, 1], k=24)
        actions.insert(rng.randrange(len(actions)), resize)
        actions.insert(rng.randrange(len(actions)), stall)
        for number, action in enumerate(actions):
            action()
            self.assertTrue(frost.running(), f"{where}: frost ended after action {number} "
                            f"({action.__name__}), status {frost.program.process.returncode}: "
                            f"{frost.program.stderr()!r}")

        # Still answering: back at the first size and wiped, a fresh click plants where it falls.
        frost.resize(WIDTH, HEIGHT)
        frost.key("BackSpace")
        picture = self.assert_still(frost, f"{where}, after Backspace", timeout=15.0)
        self.assertTrue(frost.running(), where)
        # A cell whose seed window, with a console cell to spare, is black; the middle if it can.
        candidates = [(40, 25)] + [(cx, cy) for cy in range(5, ROWS - 5, 4)
                                   for cx in range(5, COLUMNS - 5, 4)]
        margin = (RADIUS // 2 + 1) * CELL
        cell = next((c for c in candidates
                     if picture.black_in(c[0] * CELL - margin, c[1] * CELL - margin,
                                         (c[0] + 1) * CELL + margin, (c[1] + 1) * CELL + margin)), None)
        self.assertIsNotNone(cell, f"{where}: no black place left to click after Backspace")
        frost.click_cell(cell)
        picture, planted = frost.wait_for(lambda p: p.frosted(*seed_of(cell)))
        self.assertTrue(planted, f"{where}: a click on {cell} after the storm planted nothing")
        self.assert_exits_zero(frost, timeout=5.0)


def read_png(path):
    """Width, height and RGB bytes of a PNG file."""
    with PIL.Image.open(path) as png:
        if png.format != "PNG":
            raise AssertionError(f"{path} is a {png.format} file, not a PNG")
        rgb = png.convert("RGB")
    return rgb.width, rgb.height, rgb.tobytes()


class FrostScreenshotTest(FrostTest):
    def test_screenshot_helper(self):
        """The README's picture can be made again: a PNG of the window with frost on it."""
        where = tempfile.mkdtemp(prefix="frost-shot-")
        self.addCleanup(shutil.rmtree, where, True)
        path = save_drag_screenshot(os.path.join(where, "frost-drag.png"))
        width, height, pixels = read_png(path)
        self.assertEqual((width, height), (WIDTH, HEIGHT))
        picture = Picture(harness.Image(width, height, pixels))
        self.assertGreater(len(picture.frost_cells()), 100, "hardly any frost in the picture")


def save_drag_screenshot(path):
    """Runs frost under a private Xvfb, drags a wave across its window, waits until the frost has
    stopped growing and saves the window as a PNG at path."""
    path = os.path.abspath(path)
    runtime_dir = tempfile.mkdtemp(prefix="frost-run-")
    programs = []
    try:
        with harness.Display() as display:
            def start(argv, cwd=None, **env):
                programs.append(display.start(argv, cwd=cwd, **env))
                return programs[-1]

            try:
                frost = Frost.launch(display, start, runtime_dir)
                # A quick stroke: a seed every few cells, each grown into its own branches.
                wave = [(x, round(HEIGHT / 2 + HEIGHT / 4 * math.sin(2 * math.pi * (x - 40) / 280)))
                        for x in range(40, WIDTH - 39, 28)]
                frost.drag(wave)
                if frost.wait_still(15.0) is None:
                    raise RuntimeError("the frost was still growing after 15 s")
                display.save_png(path, frost.window)
                frost.close()
                frost.program.wait(5)
            finally:
                for program in programs:
                    program.__exit__(None, None, None)
    finally:
        shutil.rmtree(runtime_dir, ignore_errors=True)
    return path


if __name__ == "__main__":
    harness.main(save_drag_screenshot, {"FROST_BIN": "frost/frost", "XCLOSE_BIN": "tests/e2e/xclose"})
