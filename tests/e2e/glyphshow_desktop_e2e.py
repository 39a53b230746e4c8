"""End-to-end tests of glyphshow on a desktop: windows passing over it, minimise and resize, quick
clicks, a held key, pictures larger than the screen and the largest pictures, closing the window,
under openbox, twm and no window manager, on an X server that resets when its last client leaves."""
import os
import signal
import subprocess
import tempfile
import time
import unittest

import Xlib.X

from harness import SCREEN_SIZE, binary, poll, tool
from glyphshow_e2e import GlyphshowTest, Picture, asc_picture, children, examples


def open_for_writing_if_read(fifo):
    """A descriptor writing into fifo once a reader has it open (or waits in opening it); None before."""
    try:
        writer = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
    except OSError:
        return None
    os.set_blocking(writer, True)
    return writer

# How long a window's picture may take to come back after it was uncovered, restored or resized.
REPAINT_TIMEOUT_SECONDS = 10.0
# How long a key is held before its release, past the keyboard's autorepeat delay.
HELD_KEY_SECONDS = 1.5
# A picture of 1024 x 1024 cells, read in a trial load and drawn whole, gets its window within this
# on a loaded two-processor machine (about 2 s here).
LARGEST_WINDOW_TIMEOUT_SECONDS = 60.0
# How soon the viewer ends once its window is asked to close: at once, with room for a busy machine.
CLOSE_SECONDS = 5.0
# How long the window manager may take to size and place a window as the viewer asks.
PLACED_TIMEOUT_SECONDS = 10.0


def libtcod_version():
    """The version of the libtcod the programs were built with, as CMake found it."""
    return tuple(int(part) for part in os.environ["LIBTCOD_VERSION"].split(".")[:2])


def corner_picture(width, height, corners, rest=(40, 40, 40), block=10):
    """An .asc picture of blank cells: a block x block square of each corner's colour in the corners
    (top left, top right, bottom left, bottom right), rest elsewhere."""
    cells = bytearray()
    for x in range(width):  # column by column, as the format stores them
        for y in range(height):
            left, top = x < block, y < block
            right, bottom = x >= width - block, y >= height - block
            colour = rest
            for (horizontal, vertical), corner in zip(((left, top), (right, top), (left, bottom), (right, bottom)),
                                                      corners):
                if horizontal and vertical:
                    colour = corner
            cells += bytes([32, 255, 255, 255, *colour, 0, 1])
    return f"ASCII-Paint v0.3\n{width} {height}\n#".encode() + bytes(cells)


class WindowManager:
    """A window manager on the test's display, managing windows once start() returns."""

    def __init__(self, test, name):
        self.test, self.name, self.display = test, name, test.display

    def start(self):
        # Until it is connected, only the harness keeps the server from resetting under it.
        self.display.hold()
        argv = [tool(self.name)]
        if self.name == "twm":
            # twm would have the user place each new window by hand; it takes the program's place.
            rc = os.path.join(self.test.work, "twmrc")
            with open(rc, "w") as f:
                # Title bars on the viewer's windows too, as Debian's system.twmrc has them, where
                # a test asks for them.
                if getattr(self.test, "twm_title_bars", False):
                    f.write("DecorateTransients\n")
                # Alt+F4 runs twm's own f.delete on the window under the pointer.
                f.write('RandomPlacement\nUsePPosition "on"\n"F4" = m : window|frame|title : f.delete\n')
            argv += ["-f", rc]
        elif self.name == "openbox":
            argv += ["--sm-disable"]
        process = subprocess.Popen(argv, env=self.display.env(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.test.addCleanup(stop, process)
        # It manages windows once it frames a new one: a window whose parent is no longer the root.
        # A window mapped while it starts up may be left unmapped by it; then a later one tells.
        for attempt in range(5):
            probe = Cover(self.test, 0, 0, 40, 20, title=f"glyphshow-e2e-probe-{attempt}", wait=False)
            if poll(lambda: self.framed(probe) or process.poll() is not None, timeout=3):
                break
            probe.remove()
        else:
            self.test.fail(f"{self.name} framed no window")
        self.test.assertIsNone(process.poll(), f"{self.name} ended")
        probe.remove()
        self.display.release()

    def framed(self, cover):
        found = self.display.windows(name=cover.title)
        if not found:
            return False
        tree = self.display.x("xwininfo", "-tree", "-id", str(found[0]), check=False)
        parent = [line for line in tree.splitlines() if "Parent window id:" in line]
        return bool(parent) and "(the root window)" not in parent[0]


class Cover:
    """Another program's window, mapped at a place on the screen until remove()."""

    def __init__(self, test, x, y, width, height, title="glyphshow-e2e-cover", wait=True):
        self.display = test.display
        self.process = subprocess.Popen(
            [tool("xmessage"), "-geometry", f"{width}x{height}+{x}+{y}", "-title", title, "-name", title,
             "-bg", "#ff00ff", "-buttons", "", " "],
            env=self.display.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        test.addCleanup(stop, self.process)
        self.title = title
        if wait:
            self.display.wait_window(name=title)

    def remove(self):
        """Ends the program and waits until its window has gone from the screen."""
        stop(self.process)
        poll(lambda: not self.display.windows(name=self.title), timeout=10)


def stop(process):
    if process.poll() is None:
        process.kill()
        process.wait()


def idle(pid):
    """Whether the process is asleep with no child and uses no processor time for a fifth of a
    second: the viewer in its wait, not drawing, loading or talking to the server."""
    def ticks():
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rpartition(")")[2].split()
        return fields[0], int(fields[11]) + int(fields[12])
    try:
        state, before = ticks()
        time.sleep(0.2)
        state_after, after = ticks()
    except OSError:
        return False
    return state == state_after == "S" and before == after and not children(pid)


class DesktopTest(GlyphshowTest):
    """Runs the tests of a subclass under the window manager it names (None: no window manager)."""

    window_manager = None
    timeout_seconds = 180

    def setUp(self):
        super().setUp()
        if self.window_manager is not None:
            WindowManager(self, self.window_manager).start()

    def screenshot(self, window):
        try:
            return self.display.screenshot(window).data
        except (RuntimeError, AssertionError, subprocess.CalledProcessError):
            return None

    def assert_comes_back(self, window, expected, what):
        self.assertTrue(poll(lambda: self.screenshot(window) == expected, timeout=REPAINT_TIMEOUT_SECONDS,
                             interval=0.1), f"the picture did not come back {what}")

    def wait_idle(self):
        self.assertTrue(poll(lambda: idle(self.viewer.pid), timeout=10, interval=0), "the viewer did not settle")


class Repaint:
    """The picture comes back whenever the window has been covered, minimised or resized."""

    def test_a_window_mapped_over_it_and_removed_leaves_it_as_it_was(self):
        boxes = Picture(examples("boxes.asc"))
        self.run_viewer(examples("boxes.asc"))
        window, _ = self.next_window(examples("boxes.asc"), boxes)
        self.wait_idle()
        before = self.screenshot(window)
        x, y, width, height = self.display.geometry(window)
        cover = Cover(self, x + width // 4, y + height // 4, 120, 80)
        self.assertTrue(poll(lambda: self.screenshot(window) != before, timeout=10), "the cover did not show")
        cover.remove()
        self.assert_comes_back(window, before, "after a window over it was taken away")
        self.advance(window)
        self.assertEqual(self.viewer.wait(10), 0)

    def test_after_a_resize_the_picture_fills_the_window(self):
        boxes = Picture(examples("boxes.asc"))
        self.run_viewer(examples("boxes.asc"))
        window, _ = self.next_window(examples("boxes.asc"), boxes)
        self.wait_idle()
        before = self.display.screenshot(window)
        self.display.resize(window, 2 * before.width, 2 * before.height)
        self.assertTrue(poll(lambda: self.display.geometry(window)[2:] == (2 * before.width, 2 * before.height),
                             timeout=10), "the window was not resized")
        # Stretched to twice its size, each pixel of the picture becomes a 2 x 2 square.
        twice = bytearray()
        for row in range(2 * before.height):
            for column in range(2 * before.width):
                twice += bytes(before.pixel(column // 2, row // 2))
        self.assert_comes_back(window, bytes(twice), "after a resize")
        self.advance(window)
        self.assertEqual(self.viewer.wait(10), 0)


class Input:
    """Every press of a button moves on, however short; a key held long moves on once, at its release."""

    def show_of(self, count):
        names = [self.file(f"{i}.asc", source=examples("boxes.asc" if i % 2 else "charset.asc"))
                 for i in range(count)]
        pictures = {name: Picture(examples("boxes.asc" if i % 2 else "charset.asc")) for i, name in enumerate(names)}
        self.run_viewer(*names)
        return names, pictures

    def test_quick_clicks_advance_through_every_file(self):
        names, pictures = self.show_of(6)
        for name in names:
            self.after = f"after the quick click on the file before {name}"
            window, _ = self.next_window(name, pictures[name])
            self.wait_idle()
            x, y, width, height = self.display.geometry(window)
            # Press and release in one go, as a tap or a fast click gives them: no retry.
            self.display.move(x + width // 2, y + height // 2)
            self.display.x("xdotool", "click", "1")
        self.assertEqual(self.viewer.wait(10), 0)
        self.assert_silent()

    def test_a_key_held_past_its_autorepeat_moves_on_once_at_its_release(self):
        names, pictures = self.show_of(3)
        window, _ = self.next_window(names[0], pictures[names[0]])
        self.point_over(window)
        self.display.wait_focus(window)
        self.wait_idle()
        self.display.x("xdotool", "keydown", "a")
        try:
            time.sleep(HELD_KEY_SECONDS)  # the hold itself, as a person gives it
            self.assertFalse(self.gone(window), "a held key moved the viewer on before its release")
        finally:
            self.display.x("xdotool", "keyup", "a")
        window, _ = self.next_window(names[1], pictures[names[1]])
        self.assertTrue(self.stays(2.0), "one held key moved the viewer on more than once")
        self.assertEqual(list(self.visible().values()), [names[1]])
        self.advance(window)
        window, _ = self.next_window(names[2], pictures[names[2]])
        self.advance(window)
        self.assertEqual(self.viewer.wait(10), 0)


class Fit:
    """A picture larger than the screen is shown whole, in a window inside the usable screen."""

    CORNERS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)]

    def test_a_picture_larger_than_the_screen_is_shown_whole_inside_it(self):
        name = self.file("large.asc", corner_picture(300, 200, self.CORNERS))
        self.run_viewer(name)
        window, _ = self.next_window(name)
        x, y, width, height = self.display.geometry(window)
        top, left, bottom, right = self.frame(window)
        screen_width, screen_height = self.display.size
        self.assertGreaterEqual(x - left, 0)
        self.assertGreaterEqual(y - top, 0)
        self.assertLessEqual(x + width + right, screen_width)
        self.assertLessEqual(y + height + bottom, screen_height)
        self.assertAlmostEqual(width / height, 300 / 200, delta=0.01)
        # Each corner shows its own colour, a few pixels in.
        inset = 4
        points = [(inset, inset), (width - 1 - inset, inset), (inset, height - 1 - inset),
                  (width - 1 - inset, height - 1 - inset)]

        def corners():
            image = self.display.screenshot(window)
            return [image.pixel(px, py) for px, py in points]
        self.assertTrue(poll(lambda: corners() == self.CORNERS, timeout=REPAINT_TIMEOUT_SECONDS),
                        f"corners {corners()}")
        self.advance(window)
        self.assertEqual(self.viewer.wait(10), 0)

    # Pictures whose natural window (8 px a cell) is taller than the screen, and wider.
    TALL = (60, 300)
    WIDE = (300, 60)

    def test_a_picture_taller_than_the_screen_fits_with_its_frame_inside_the_work_area(self):
        self.assert_fits_tightly(*self.TALL, binding="height")

    def test_a_picture_wider_than_the_screen_fits_with_its_frame_inside_the_work_area(self):
        self.assert_fits_tightly(*self.WIDE, binding="width")

    def assert_fits_tightly(self, columns, rows, binding):
        """The window and its frame lie inside the work area, the binding side spans it to the
        pixel and the window keeps the picture's aspect."""
        name = self.file(f"{columns}x{rows}.asc", corner_picture(columns, rows, self.CORNERS))
        self.run_viewer(name)
        window, _ = self.next_window(name)
        area = self.work_area()

        def placed():
            x, y, width, height = self.display.geometry(window)
            left, top, right, bottom = self.outer_frame(window)
            inside = left >= area[0] and top >= area[1] and right <= area[2] and bottom <= area[3]
            spans = (bottom - top == area[3] - area[1]) if binding == "height" else (right - left == area[2] - area[0])
            # The other side is rounded down from the binding one.
            other = width * rows // columns if binding == "width" else height * columns // rows
            aspect = (height if binding == "width" else width) == other
            return inside and spans and aspect
        self.assertTrue(poll(placed, timeout=PLACED_TIMEOUT_SECONDS, interval=0.1),
                        f"window {self.display.geometry(window)}, frame {self.outer_frame(window)} "
                        f"in work area {area}")
        self.advance(window)
        self.assertEqual(self.viewer.wait(10), 0)

    def frame(self, window):
        """The window manager's frame as (top, left, bottom, right): as it states it
        (_NET_FRAME_EXTENTS), else as it has built it around the window."""
        out = self.display.x("xprop", "-id", str(window), "_NET_FRAME_EXTENTS", check=False)
        if "=" in out:
            left, right, top, bottom = (int(v) for v in out.split("=")[1].split(","))
            return top, left, bottom, right
        x, y, width, height = self.display.geometry(window)
        left, top, right, bottom = self.top_level(window)
        return y - top, x - left, bottom - (y + height), right - (x + width)

    def outer_frame(self, window):
        """(left, top, right, bottom) on the screen of the window with its frame."""
        x, y, width, height = self.display.geometry(window)
        top, left, bottom, right = self.frame(window)
        return x - left, y - top, x + width + right, y + height + bottom

    def top_level(self, window):
        """(left, top, right, bottom) on the screen of the root window's child that holds the
        window, its border included: the frame a window manager that states none (twm) has put
        the window in, or the window itself without a window manager."""
        def ask(connection):
            target = connection.create_resource_object("window", window)
            while True:
                tree = target.query_tree()
                if tree.parent.id == tree.root.id:
                    break
                target = tree.parent
            size = target.get_geometry()
            return (size.x, size.y, size.x + size.width + 2 * size.border_width,
                    size.y + size.height + 2 * size.border_width)
        where = self.display.ask(ask)
        if where is None:
            raise RuntimeError(f"window {window} is gone")
        return where

    def work_area(self):
        """(left, top, right, bottom) of the work area the window manager states
        (_NET_WORKAREA), else of the whole screen."""
        def ask(connection):
            root = connection.screen().root
            stated = root.get_full_property(connection.intern_atom("_NET_WORKAREA"), Xlib.X.AnyPropertyType)
            return list(stated.value[:4]) if stated is not None and len(stated.value) >= 4 else None
        stated = self.display.ask(ask)
        if stated is None:
            return 0, 0, self.display.size[0], self.display.size[1]
        x, y, width, height = stated
        return x, y, x + width, y + height


class Close:
    """Asked by the window manager to close its window, the viewer ends at once, with the files
    still left to show, and with the status the run has earned so far. Each subclass names its
    ways of closing (CLOSE_WAYS, methods close_by_WAY(window))."""

    CLOSE_WAYS = ("message",)

    def show_first_of_three(self, *before):
        """Starts the viewer on before, then three pictures, and returns the first picture's
        window once the viewer waits in it."""
        boxes = Picture(examples("boxes.asc"))
        self.run_viewer(*before, examples("boxes.asc"), examples("charset.asc"), examples("boxes.asc"))
        window, _ = self.next_window(examples("boxes.asc"), boxes)
        self.wait_idle()
        return window

    def assert_ends_at_once(self, status):
        self.assertEqual(self.viewer.wait(CLOSE_SECONDS), status, self.viewer.stderr())

    def test_each_way_of_closing_ends_it_with_files_left_to_show(self):
        for way in self.CLOSE_WAYS:
            with self.subTest(way):
                window = self.show_first_of_three()
                getattr(self, f"close_by_{way}")(window)
                self.assert_ends_at_once(0)
                self.assertEqual(self.viewer.stderr(), b"")
                self.assert_silent()
                self.viewer.stop()

    def test_closing_after_a_skipped_picture_ends_it_with_status_one(self):
        wide = self.file("wide.asc", asc_picture(1025, 1))
        window = self.show_first_of_three(wide)
        getattr(self, f"close_by_{self.CLOSE_WAYS[-1]}")(window)
        self.assert_ends_at_once(1)
        lines = self.stderr_lines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith(f"glyphshow: {wide}: not shown: "), lines[0])

    def test_a_close_while_the_next_file_loads_ends_it_before_that_files_window(self):
        # The viewer reads a FIFO as cat does, waiting until something writes to it.
        fifo = os.path.join(self.work, "next.asc")
        os.mkfifo(fifo)
        self.run_viewer(examples("boxes.asc"), "next.asc", examples("charset.asc"))
        window, _ = self.next_window(examples("boxes.asc"), Picture(examples("boxes.asc")))
        self.advance(window)
        writer = poll(lambda: open_for_writing_if_read(fifo), timeout=10)
        self.assertTrue(writer, "the viewer never began to read the FIFO")
        try:
            # The writer holds the FIFO open and writes nothing: the close alone ends the wait.
            self.close_by_message(window)
            opened = set()
            deadline = time.monotonic() + CLOSE_SECONDS
            while self.viewer.running() and time.monotonic() < deadline:
                opened.update(self.visible().values())
                time.sleep(0.02)
            self.assert_ends_at_once(0)
            self.assertNotIn("next.asc", opened)
            self.assertEqual(self.viewer.stderr(), b"")
        finally:
            os.close(writer)

    def close_by_message(self, window):
        """WM_DELETE_WINDOW, as a window manager sends it."""
        subprocess.run([binary("XCLOSE_BIN"), str(window)], env=self.display.env(), check=True, timeout=10)

    def close_by_alt_f4(self, window):
        """The window manager's key for closing the window that has the focus, once the window
        manager itself calls the window active (it closes its active one: the X focus alone can
        come before it has taken the focus in). The keys stay down until the viewer has ended: the
        window manager grabs only the F4, so the Alt key's release goes to the viewer as a key
        release of its own, and a window manager slowed by a busy machine may not yet have asked
        the window to close when it comes (the viewer would move on to the next file, and the
        close would reach a window that is gone)."""
        self.point_over(window)
        self.display.wait_focus(window)
        if self.display.active_window() is not None:
            self.assertTrue(poll(lambda: self.display.active_window() == window, 10),
                            f"the window manager never made {window} active ({self.display.active_window()})")
        self.display.key_down("alt")
        try:
            self.display.key_down("F4")
            try:
                poll(lambda: not self.viewer.running(), timeout=CLOSE_SECONDS, interval=0.02)
            finally:
                self.display.key_up("F4")
        finally:
            self.display.key_up("alt")


class ScrollFit:
    """On a small screen, a picture that scrolls, and one shrunk to the screen's width that then
    scrolls, get windows whose frames lie inside the work area."""

    screen_size = (1024, 768)

    def test_a_picture_that_scrolls_has_its_frame_inside_the_work_area(self):
        for columns, rows in ((80, 5452), (205, 138)):
            with self.subTest(f"{columns} x {rows}"):
                cells = bytes([ord("#"), 0x1F]) * (columns * rows)
                name = self.file(f"{columns}x{rows}.xb", b"XBIN\x1a" + columns.to_bytes(2, "little") +
                                 rows.to_bytes(2, "little") + bytes([16, 0]) + cells)
                self.run_viewer(name)
                window, _ = self.next_window(name)
                area = self.work_area()

                def inside():
                    left, top, right, bottom = self.outer_frame(window)
                    return left >= area[0] and top >= area[1] and right <= area[2] and bottom <= area[3]
                self.assertTrue(poll(inside, timeout=PLACED_TIMEOUT_SECONDS, interval=0.1),
                                f"window {self.display.geometry(window)}, frame {self.outer_frame(window)} "
                                f"in work area {area}")
                self.advance(window)
                self.assertEqual(self.viewer.wait(10), 0)


class NoWindowManager(DesktopTest, Repaint, Input, Fit, Close):

    def test_a_display_lost_during_the_wait_ends_it_in_one_line_with_status_one(self):
        self.run_viewer(examples("boxes.asc"), examples("charset.asc"))
        self.next_window(examples("boxes.asc"), Picture(examples("boxes.asc")))
        self.wait_idle()
        self.display.server.send_signal(signal.SIGKILL)
        self.display.server.wait()
        self.assertEqual(self.viewer.wait(CLOSE_SECONDS), 1)
        self.assertEqual(self.stderr_lines(), ["glyphshow: lost the connection to the X display"])

    def test_the_work_area_stated_on_the_screen_bounds_the_window(self):
        # As a panel's window manager states it: 100 pixels kept free above, 124 below. The
        # harness holds the server, which would forget the property as it resets, until the
        # viewer has its window.
        self.display.hold()
        self.display.x("xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", "0, 100, 1280, 800")
        name = self.file("large.asc", corner_picture(300, 200, Fit.CORNERS))
        self.run_viewer(name)
        window, _ = self.next_window(name)
        x, y, width, height = self.display.geometry(window)
        self.assertGreaterEqual(y, 100)
        self.assertLessEqual(y + height, 900)
        self.assertGreaterEqual(x, 0)
        self.assertLessEqual(x + width, 1280)
        self.assertEqual((width, height), (1200, 800))
        self.advance(window)
        self.assertEqual(self.viewer.wait(10), 0)


class Openbox(DesktopTest, Repaint, Input, Fit, Close):
    window_manager = "openbox"
    CLOSE_WAYS = ("close_button", "alt_f4", "wmctrl")

    def close_by_close_button(self, window):
        """A click on the close button, at the right end of the title bar."""
        x, y, width, _ = self.display.geometry(window)
        top, _, _, right = self.frame(window)
        self.display.click(x + width + right - top // 2, y - top // 2)

    def close_by_wmctrl(self, window):
        """_NET_CLOSE_WINDOW, which the window manager passes on as WM_DELETE_WINDOW."""
        self.display.x("wmctrl", "-i", "-c", str(window))

    def test_after_minimise_and_restore_the_picture_is_there(self):
        boxes = Picture(examples("boxes.asc"))
        self.run_viewer(examples("boxes.asc"))
        window, _ = self.next_window(examples("boxes.asc"), boxes)
        self.wait_idle()
        before = self.screenshot(window)
        self.display.x("xdotool", "windowminimize", "--sync", str(window))
        self.display.x("xdotool", "windowactivate", "--sync", str(window))
        self.assert_comes_back(window, before, "after minimise and restore")
        self.advance(window)
        self.assertEqual(self.viewer.wait(10), 0)


class Twm(DesktopTest, Repaint, Fit, Close):
    window_manager = "twm"
    CLOSE_WAYS = ("alt_f4", "message")


class SmallScreenOpenbox(DesktopTest, ScrollFit, Fit):
    window_manager = "openbox"


class SmallScreenTwm(DesktopTest, ScrollFit, Fit):
    window_manager = "twm"
    # Its title bars are the frame's tallest side.
    twm_title_bars = True


class Limits(DesktopTest):
    """The largest pictures: shown, refused in one line, or one line when no window can be made."""

    def run_limited(self, kilobytes, *files, **env):
        return self.start(["bash", "-c", f'ulimit -v {kilobytes} && exec "$0" "$@"', self.binary, *files],
                          cwd=self.work, **env)

    def test_the_largest_picture_is_shown_and_larger_ones_are_refused_in_one_line(self):
        largest = self.file("largest.asc", asc_picture(1024, 1024, glyph=32, background=(200, 0, 0)))
        wide = self.file("wide.asc", asc_picture(1025, 1))
        huge = self.file("huge.asc", asc_picture(2048, 2048))
        boxes = Picture(examples("boxes.asc"))
        self.shown, self.after = None, "at the start"
        # Under a 4 GB address space, as a user's limit may be.
        self.viewer = self.run_limited(4000000, huge, wide, largest, examples("boxes.asc"))
        window, _ = self.next_window(largest, timeout=LARGEST_WINDOW_TIMEOUT_SECONDS)

        # Once it shows the picture, its window lies inside the screen.
        def inside_and_drawn():
            x, y, width, height = self.display.geometry(window)
            return (x >= 0 and y >= 0 and (x + width, y + height) <= SCREEN_SIZE
                    and self.display.screenshot(window).pixel(width // 2, height // 2) == (200, 0, 0))
        self.assertTrue(poll(inside_and_drawn, timeout=LARGEST_WINDOW_TIMEOUT_SECONDS),
                        f"window at {self.display.geometry(window)}")
        self.advance(window)
        window, _ = self.next_window(examples("boxes.asc"), boxes)
        self.advance(window)
        self.assertEqual(self.viewer.wait(10), 1)
        lines = self.stderr_lines()
        self.assertEqual(len(lines), 2, lines)
        self.assertTrue(lines[0].startswith(f"glyphshow: {huge}: ") and "2048 x 2048" in lines[0], lines[0])
        self.assertTrue(lines[1].startswith(f"glyphshow: {wide}: ") and "1025 x 1" in lines[1], lines[1])

    # Under libtcod 1.18 a 1 GB address space holds a small picture's window and not the largest
    # one's renderer; libtcod 1.24 with SDL 2.32 makes both within it, so no limit tells them apart.
    def test_a_window_that_cannot_be_made_is_one_line_and_the_next_file_goes_on(self):
        if libtcod_version() >= (1, 19):
            self.skipTest("no address-space limit tells the windows apart")
        largest = self.file("largest.asc", asc_picture(1024, 1024))
        self.shown, self.after = None, "at the start"
        # 1 GB of address space holds a small picture's window, not the largest one's under SDL's
        # software renderer (OpenGL's may reserve its memory later); Mesa's drawing threads, one per
        # processor, would make that depend on the machine.
        self.viewer = self.run_limited(1000000, largest, examples("boxes.asc"), LP_NUM_THREADS="0",
                                       SDL_RENDER_DRIVER="software")
        window, _ = self.next_window(examples("boxes.asc"), timeout=LARGEST_WINDOW_TIMEOUT_SECONDS)
        self.advance(window)
        self.assertEqual(self.viewer.wait(10), 1)
        lines = self.stderr_lines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith(f"glyphshow: {largest}: not shown: no window could be made"), lines[0])


if __name__ == "__main__":
    unittest.main()
