"""End-to-end tests of glyphshow: the real viewer under Xvfb, real X input, and the windows a person sees.

The tests find windows by polling, one short X connection at a time, and keep no X client connected
while the viewer switches windows: the server resets whenever its last client leaves, as a bare X
session does, so a viewer that drops its own connection between windows loses its display here."""
import gzip
import os
import signal
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

from console_art import Picture, XpPicture, broken_corpus, read
from harness import (SCREEN_SIZE, E2ETest, alive, binary, children, describe, identity, note, poll, process_stat,
                     source_dir, wait_idle, waiting_for_input, without_display)

USAGE = f"glyphshow <file1> <file2> ...\nversion {os.environ.get('PROJECT_VERSION', '')}\n".encode()

# A window counts as shown once it has stayed visible this long.
SETTLED_SECONDS = 0.25
# How long nothing may change after input that must not advance the viewer.
STAYS_SECONDS = 1.0
# A picture that loads gets its window well within this; a spinning load takes 2 s first.
WINDOW_TIMEOUT_SECONDS = 15.0
# How soon a signal must end the viewer, and its trial load with it: at once, with room for a busy machine.
SIGNAL_SECONDS = 5.0


def examples(name):
    return os.path.join(source_dir(), "examples", name)


# --- the tests --------------------------------------------------------------------------------


# Codes whose glyph lights no pixel.
BLANK_GLYPHS = {0, 32, 255}
CELL_PIXELS = 8


class GlyphshowTest(E2ETest):
    """Runs glyphshow in an empty working directory (no stray terminal.png) and finds its windows."""

    def setUp(self):
        super().setUp()
        self.binary = binary("GLYPHSHOW_BIN")
        self.work = tempfile.mkdtemp(prefix="glyphshow-e2e-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def run_viewer(self, *files, **kwargs):
        # A case of a table starts where no viewer of the case before, one that failed, still runs
        # and holds the focus.
        if getattr(self, "viewer", None) is not None:
            self.viewer.stop()
        self.shown = None
        self.after = "at the start"
        self.viewer = self.start([self.binary, *files], cwd=self.work, **kwargs)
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

    def visible(self, failed=None):
        """{window: title} of the viewer's visible windows, read now; failed ({} unless given) when
        the server gave no answer."""
        return self.display.window_list(pid=self.viewer.pid, failed=failed)

    def gone(self, window):
        """Whether the server says the viewer no longer shows the window (not: gave no answer)."""
        windows = self.visible(failed=False)
        return windows is not False and window not in windows

    def next_window(self, titles, picture=None, timeout=WINDOW_TIMEOUT_SECONDS):
        """The window shown after the last one: a visible window titled with one of titles, once the
        one shown before has gone, and with a picture, showing it, else visible for SETTLED_SECONDS.
        Returns (window, title)."""
        titles = [titles] if isinstance(titles, str) else list(titles)
        deadline = time.monotonic() + timeout
        seen = {}
        while time.monotonic() < deadline:
            self.assertTrue(self.viewer.running(), f"glyphshow ended ({self.viewer.process.returncode}) "
                            f"{self.after}; stderr {self.viewer.stderr()!r}")
            now = time.monotonic()
            windows = self.visible()
            if self.shown is None or self.shown not in windows:
                for window, title in windows.items():
                    if title not in titles:
                        continue
                    since = seen.setdefault(window, now)
                    if (self.shows(window, picture) if picture is not None else now - since >= SETTLED_SECONDS):
                        self.display.release()
                        note(f"window {window} shows {title!r}")
                        self.shown = window
                        self.ready(window)
                        return window, title
            time.sleep(0.05)
        self.fail(f"no window titled {titles} within {timeout} s {self.after}; "
                  f"visible {self.visible()}; stderr {self.viewer.stderr()!r}")

    def ready(self, window):
        """Waits until the window holds the keyboard focus, which SDL gives a new window itself when
        no window manager runs, and the viewer sits in its wait for input."""
        self.display.wait_ready(window)

    def shows(self, window, picture):
        """Whether the window shows the picture: 8 x 8 pixels a cell, every pixel of a cell in its
        foreground or background colour, and a blank glyph all background."""
        try:
            _, _, width, height = self.display.geometry(window)
            if (width, height) != (picture.width * CELL_PIXELS, picture.height * CELL_PIXELS):
                return False
            image = self.display.screenshot(window)
        except (RuntimeError, KeyError, AssertionError, subprocess.CalledProcessError):
            return False  # gone meanwhile
        for (x, y), background in picture.background.items():
            allowed = {background} if picture.glyph[x, y] in BLANK_GLYPHS else {background, picture.foreground[x, y]}
            for py in range(y * CELL_PIXELS, (y + 1) * CELL_PIXELS):
                for px in range(x * CELL_PIXELS, (x + 1) * CELL_PIXELS):
                    if image.pixel(px, py) not in allowed:
                        return False
        return True

    def cells(self, window):
        _, _, width, height = self.display.geometry(window)
        self.assertEqual((width % CELL_PIXELS, height % CELL_PIXELS), (0, 0), f"{width} x {height} px")
        return width // CELL_PIXELS, height // CELL_PIXELS

    def stays(self, seconds=STAYS_SECONDS):
        """True when the viewer's visible windows stay as they are for that long and it starts no
        trial load of the next file."""
        before = poll(lambda: self.visible(failed=False), timeout=WINDOW_TIMEOUT_SECONDS) or {}
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            now = self.visible(failed=False)  # an unanswered question is no change
            if (now is not False and now != before) or children(self.viewer.pid):
                note(f"changed from {before} to {now}, children {children(self.viewer.pid)}")
                return False
            time.sleep(0.05)
        return True

    # Input at a person's pace, over the window (keyboard focus follows the pointer).

    def point_over(self, window):
        x, y, width, height = self.display.geometry(window)
        self.display.move(x + width // 2, y + height // 2)

    def press_button(self, window, button=1):
        self.display.press_over(window, button)

    def advance(self, window):
        """A press that moves the viewer on. Under load a press can still go unseen (libtcod
        misses a press whose release it takes in together with it); a person whose click does
        nothing clicks again, and so does this, but only once the viewer has sat in its wait for
        input with the same window, no trial load, no file opened and no CPU time used for a
        second since the press: a viewer that took the press is busy, has a trial load, has opened
        the next file (it waits in poll, as for input, on a FIFO that nobody writes) or has a new
        window."""
        for attempt in range(3):
            before = open_files(self.viewer.pid)
            note(f"press {attempt + 1} over {window}")
            self.press_button(window)
            idle_since, ticks = None, None
            deadline = time.monotonic() + WINDOW_TIMEOUT_SECONDS
            while time.monotonic() < deadline:
                if (not self.viewer.running() or self.gone(window) or children(self.viewer.pid)
                        or open_files(self.viewer.pid) - before):
                    return  # the press was taken
                stat = process_stat(self.viewer.pid)
                if stat is None:
                    return
                if not waiting_for_input(self.viewer.pid) or (ticks is not None and stat[1] != ticks):
                    idle_since, ticks = None, None
                elif idle_since is None:
                    idle_since, ticks = time.monotonic(), stat[1]
                elif time.monotonic() - idle_since > 1.0:
                    break  # not taken: press again
                time.sleep(0.02)
            else:
                return

    def assert_silent(self):
        self.assertEqual(self.viewer.stdout(), b"", "glyphshow wrote on standard output")

    def stderr_lines(self):
        return self.viewer.stderr().decode(errors="replace").splitlines()


class Viewer(GlyphshowTest):
    """What the viewer shows, one file after another."""

    def test_no_file_prints_usage_and_opens_no_window(self):
        viewer = self.run_viewer()
        self.assertEqual(viewer.wait(10), 1)
        self.assertEqual(viewer.stdout(), USAGE)
        self.assertEqual(viewer.stderr(), b"")
        self.assertEqual(self.display.windows(pid=viewer.pid), [])

    def test_help_and_version_answer_on_standard_output_and_open_no_window(self):
        for arguments, first_line in ((["--help"], USAGE.split(b"\n")[0]),
                                      ([examples("boxes.asc"), "--version"], b"glyphshow " + USAGE.split(b" ")[-1].strip())):
            with self.subTest(arguments):
                viewer = self.run_viewer(*arguments)
                self.assertEqual(viewer.wait(10), 0)
                self.assertEqual(viewer.stdout().split(b"\n")[0], first_line)
                self.assertEqual(viewer.stderr(), b"")
                self.assertEqual(self.display.windows(pid=viewer.pid), [])
        # A full standard output is a failure, said in one line.
        with open("/dev/full", "wb") as full:
            done = subprocess.run([self.binary, "--version"], cwd=self.work, env=self.display.env(), stdout=full,
                                  stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=10)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, b"glyphshow: write error: No space left on device\n")

    def test_a_name_with_control_characters_is_said_quoted_on_one_line(self):
        viewer = self.run_viewer("gone\n\x1b[31m.asc")
        self.assertTrue(poll(lambda: viewer.stderr().endswith(b"\n"), timeout=10), viewer.stderr())
        self.assertEqual(viewer.stderr(),
                         b"glyphshow: 'gone'$'\\n\\033''[31m.asc': not loaded: No such file or directory\n")
        viewer.stop()

    def test_a_file_named_help_is_shown_after_a_double_dash(self):
        self.file("--help", source=examples("boxes.asc"))
        self.run_viewer("--", "--help")
        window, _ = self.next_window("--help", Picture(examples("boxes.asc")))
        self.advance(window)
        self.assertEqual(self.viewer.wait(10), 0)

    def test_titles_and_sizes_in_cells(self):
        boxes = Picture(examples("boxes.asc"))
        charset = Picture(examples("charset.asc"))
        self.file("art/boxes.asc", source=examples("boxes.asc"))
        charset_apf = examples("charset.apf")
        self.run_viewer("missing.asc", "art/boxes.asc", charset_apf, "gone.apf", "", "art/boxes.asc")

        # A first file that does not exist: the initial 1 x 1 console.
        window, _ = self.next_window("missing.asc")
        self.assertEqual(self.cells(window), (1, 1))
        self.advance(window)

        # Relative and absolute paths, as given, and each window the picture's size in cells.
        window, _ = self.next_window("art/boxes.asc", boxes)
        self.assertEqual(self.cells(window), (boxes.width, boxes.height))
        self.advance(window)
        window, _ = self.next_window(charset_apf, charset)
        self.assertEqual(self.cells(window), (charset.width, charset.height))
        self.advance(window)

        # A missing file after a good one shows the good picture again under the missing name, and
        # so does the empty argument.
        window, _ = self.next_window("gone.apf", charset)
        self.advance(window)
        window, _ = self.next_window("", charset)
        self.advance(window)

        window, _ = self.next_window("art/boxes.asc", boxes)
        self.advance(window)
        self.assertEqual(self.viewer.wait(10), 0)
        self.assert_silent()
        self.assertEqual(self.stderr_lines(), [
            "glyphshow: missing.asc: not loaded: No such file or directory",
            "glyphshow: gone.apf: not loaded: No such file or directory",
            "glyphshow: : not loaded: No such file or directory",
        ])

    def test_each_cell_is_eight_pixels_square(self):
        colours = Picture(examples("colours.asc"))
        charset = Picture(examples("charset.asc"))
        self.run_viewer(examples("colours.apf"), examples("charset.asc"))
        for name, picture in ((examples("colours.apf"), colours), (examples("charset.asc"), charset)):
            window, _ = self.next_window(name, picture)
            self.assertEqual(self.display.geometry(window)[2:], (8 * picture.width, 8 * picture.height))
            self.advance(window)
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
        # Held past the server's autorepeat delay (660 ms by default), as a person holds a key: the repeats
        # are presses too.
        self.display.x("xdotool", "keydown", "space")
        try:
            self.assertTrue(self.stays(), "a key press moved the viewer on")
        finally:
            self.display.x("xdotool", "keyup", "space")
        window, _ = self.next_window(examples("charset.asc"), self.charset)
        self.assertTrue(self.stays(), "one key release moved the viewer on twice")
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


# --- a real session: signals, a resetting server, no display, files read once, messages ------


def fifo_written_once(path, data):
    """Makes a FIFO at path and a thread that writes data into it once a reader opens it; returns
    the thread."""
    os.mkfifo(path)

    def write_once():
        with open(path, "wb") as f:
            f.write(data)

    writer = threading.Thread(target=write_once, daemon=True)
    writer.start()
    return writer


def open_files(pid):
    """The files and FIFOs a process has open by name, as /proc names them (no sockets, pipes or
    in-memory files)."""
    found = set()
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue  # closed meanwhile
            if target.startswith("/") and not target.startswith(("/memfd:", "/dev/")):
                found.add(target)
    except OSError:
        pass  # gone
    return found


def holds_open(pid, path):
    """Whether a process has the file at path open itself, or the in-memory copy the trial load
    makes of it once it has opened it. Any other in-memory file does not count: on some systems a
    library opens one in the viewer at start-up, and the child inherits it at fork."""
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
            if target == path or target.startswith("/memfd:picture"):
                return True
    except OSError:
        pass  # the child ended meanwhile
    return False


def asc_picture(width, height, glyph=219, foreground=(255, 255, 255), background=(0, 0, 128)):
    """An .asc file of one cell repeated, in the layout libtcod's writer uses."""
    cell = bytes([glyph, *foreground, *background, 0, 1])
    return f"ASCII-Paint v0.3\n{width} {height}\n#".encode() + cell * (width * height)


class Signals(GlyphshowTest):
    """Ctrl+C and kill end the viewer at once, with the signal's status, and take its trial load along."""

    def test_signals_end_the_wait(self):
        for number in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=number.name):
                self.run_viewer(examples("boxes.asc"), examples("charset.asc"))
                self.next_window(examples("boxes.asc"), Picture(examples("boxes.asc")))
                self.viewer.signal(number)
                # A shell reports this as 128 + the signal's number: 130 and 143.
                self.assertEqual(self.viewer.wait(SIGNAL_SECONDS), -number)
                self.assert_silent()

    def test_signals_end_a_trial_load_and_leave_no_child(self):
        # 21 bytes of an .asc file on which libtcod's loader spins, for 3 s of processor time.
        self.file("spins.asc", read(examples("charset.asc"))[:21])
        for number in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=number.name):
                self.run_viewer(examples("boxes.asc"), "spins.asc")
                window, _ = self.next_window(examples("boxes.asc"), Picture(examples("boxes.asc")))
                self.advance(window)
                # The child by its pid and start time: once it has ended, its pid may go to another
                # process, which is not the trial load still running.
                trial = poll(lambda: [child for child in map(identity, children(self.viewer.pid)) if child],
                             timeout=WINDOW_TIMEOUT_SECONDS, interval=0.005)
                self.assertTrue(trial, f"no trial load started ({describe(self.viewer.pid)})")
                self.viewer.signal(number)
                self.assertEqual(self.viewer.wait(SIGNAL_SECONDS), -number)
                self.assertTrue(poll(lambda: not any(alive(child) for child in trial), timeout=SIGNAL_SECONDS),
                                f"trial load {[describe(child[0]) for child in trial if alive(child)]} still running")
                self.assert_silent()

    def test_signals_end_the_wait_for_a_fifo_that_nobody_writes(self):
        os.mkfifo(os.path.join(self.work, "never-written.asc"))
        for number in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=number.name):
                self.run_viewer(examples("boxes.asc"), "never-written.asc")
                window, _ = self.next_window(examples("boxes.asc"), Picture(examples("boxes.asc")))
                self.advance(window)
                # The viewer waits for a writer as cat does, with no trial load yet: it holds the
                # FIFO open, and still does a while later.
                fifo = os.path.realpath(os.path.join(self.work, "never-written.asc"))
                self.assertTrue(poll(lambda: fifo in open_files(self.viewer.pid), timeout=WINDOW_TIMEOUT_SECONDS),
                                f"the viewer never opened the FIFO ({describe(self.viewer.pid)})")
                time.sleep(STAYS_SECONDS)
                self.assertTrue(self.viewer.running())
                self.assertIn(fifo, open_files(self.viewer.pid))
                self.assertEqual(children(self.viewer.pid), [])
                self.viewer.signal(number)
                self.assertEqual(self.viewer.wait(SIGNAL_SECONDS), -number)
                self.assert_silent()


class ResettingServer(GlyphshowTest):
    """With no other client, the X server resets whenever its last client leaves: every window of a
    multi-file show must still appear."""

    timeout_seconds = 300

    RUNS = 20

    def test_every_window_of_every_run_appears(self):
        pictures = [(examples("boxes.asc"), Picture(examples("boxes.asc"))),
                    (examples("charset.apf"), Picture(examples("charset.asc"))),
                    (examples("colours.asc"), Picture(examples("colours.asc")))]
        for run in range(self.RUNS):
            self.run_viewer(*(name for name, _ in pictures))
            for name, picture in pictures:
                self.after = f"in run {run + 1}"
                window, _ = self.next_window(name, picture)
                self.advance(window)
            self.assertEqual(self.viewer.wait(10), 0, f"run {run + 1}")
            self.assertEqual(self.viewer.stderr(), b"", f"run {run + 1}")


class NoDisplay(GlyphshowTest):
    """Without a display the viewer says so and ends; SDL's windowless drivers only when asked for."""

    def test_no_display_ends_with_one_line_and_status_one(self):
        started = time.monotonic()
        done = subprocess.run([self.binary, examples("boxes.asc")], cwd=self.work, env=without_display(),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=10)
        self.assertLess(time.monotonic() - started, 5)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout, b"")
        lines = done.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, done.stderr)
        self.assertTrue(lines[0].startswith("glyphshow: no display could be opened"), lines[0])
        self.assertIn("offscreen", lines[0])

    def test_a_windowless_driver_asked_for_still_runs(self):
        for driver in ("dummy", "offscreen"):
            with self.subTest(driver=driver):
                viewer = subprocess.Popen([self.binary, examples("boxes.asc")], cwd=self.work,
                                          env=without_display(SDL_VIDEODRIVER=driver), stdin=subprocess.DEVNULL,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    # It waits for a key that cannot come; a signal ends it.
                    with self.assertRaises(subprocess.TimeoutExpired):
                        viewer.wait(1.5)
                    viewer.terminate()
                    out, err = viewer.communicate(timeout=SIGNAL_SECONDS)
                finally:
                    viewer.kill()
                    viewer.wait()
                self.assertEqual(viewer.returncode, -signal.SIGTERM)
                self.assertEqual((out, err), (b"", b""))


class ReadOnce(GlyphshowTest):
    """Each file is read exactly once: pipes and FIFOs show their picture, and a file that changes
    while it loads never reaches a loader in the viewer itself."""

    def test_a_fifo_written_once_shows_its_picture(self):
        writer = fifo_written_once(os.path.join(self.work, "pipe.asc"), read(examples("boxes.asc")))
        self.run_viewer("pipe.asc")
        window, _ = self.next_window("pipe.asc", Picture(examples("boxes.asc")))
        writer.join(5)
        self.advance(window)
        self.assertEqual(self.viewer.wait(10), 0)
        self.assertEqual(self.viewer.stderr(), b"")

    def test_standard_input_from_a_pipe_shows_its_picture(self):
        feed = subprocess.Popen(["cat", examples("boxes.apf")], stdout=subprocess.PIPE)
        self.addCleanup(feed.wait)
        self.run_viewer("/dev/stdin", stdin=feed.stdout)
        feed.stdout.close()
        window, _ = self.next_window("/dev/stdin", Picture(examples("boxes.asc")))
        self.advance(window)
        self.assertEqual(self.viewer.wait(10), 0)
        self.assertEqual(self.viewer.stderr(), b"")

    def test_names_a_shell_hands_over_show_their_pictures(self):
        # A process substitution, a descriptor the shell opened and the same by /proc/self/fd: the
        # viewer reads what each descriptor holds, once.
        substituted = subprocess.run(["bash", "-c", "echo <(true)"], capture_output=True, text=True,
                                     check=True).stdout.strip()
        shown = [(substituted, Picture(examples("boxes.asc"))), ("/dev/fd/4", Picture(examples("colours.asc"))),
                 ("/proc/self/fd/5", XpPicture(examples("layers.xp")))]
        script = 'exec "$0" <(cat "$1") /dev/fd/4 /proc/self/fd/5 4<"$2" 5<"$3"'
        self.viewer = self.start(["bash", "-c", script, self.binary, examples("boxes.asc"), examples("colours.asc"),
                                  examples("layers.xp")], cwd=self.work)
        self.shown = None
        for name, picture in shown:
            self.after = f"at {name}"
            window, _ = self.next_window(name, picture)
            self.advance(window)
        self.assertEqual(self.viewer.wait(10), 0)
        self.assertEqual(self.viewer.stderr(), b"")

    # The writer waits longer than the trial load's 10 s limit; the window and the rest take their time.
    def test_a_pipe_whose_writer_waits_shows_its_picture(self):
        read_end, write_end = os.pipe()

        def write_late():
            time.sleep(15)
            with os.fdopen(write_end, "wb") as pipe:
                pipe.write(read(examples("boxes.asc")))

        writer = threading.Thread(target=write_late)
        writer.start()
        self.addCleanup(writer.join)
        with os.fdopen(read_end, "rb") as stdin:
            self.run_viewer("/dev/stdin", stdin=stdin)
        window, _ = self.next_window("/dev/stdin", Picture(examples("boxes.asc")), timeout=40)
        self.advance(window)
        self.assertEqual(self.viewer.wait(10), 0)
        self.assertEqual(self.viewer.stderr(), b"")

    test_a_pipe_whose_writer_waits_shows_its_picture.timeout_seconds = 120

    def test_a_file_rewritten_during_its_trial_load_shows_what_was_read(self):
        # A picture that takes a while to load, replaced as an editor saves (a new file renamed over
        # it) while the viewer reads it, by bytes that crash the .asc loader. The viewer opens the
        # file, then makes the in-memory copy that the trial load's child reads: once either is
        # open, the rename can no longer change what the child reads. A busy machine may run the
        # whole load before this test looks; then the viewer is started again.
        picture = os.path.realpath(os.path.join(self.work, "picture.asc"))

        asked = 0.0

        def caught_or_done():
            nonlocal asked
            if holds_open(self.viewer.pid, picture) or any(holds_open(child, picture)
                                                           for child in children(self.viewer.pid)):
                return "caught"
            if not self.viewer.running():
                return "done"
            if time.monotonic() - asked > 0.05:  # the display, less often than /proc
                asked = time.monotonic()
                if "picture.asc" in self.visible().values():
                    return "done"
            return None

        for _ in range(5):
            self.file("picture.asc", asc_picture(800, 600))
            self.file("crash.asc", b"ASCII-Paint v0.3\n2000000 2\n#")
            self.run_viewer("picture.asc")
            state = poll(caught_or_done, timeout=30, interval=0.001)
            if state == "caught":
                break
            self.viewer.stop()
        else:
            self.fail("the trial load was never seen with the picture open")
        os.rename(os.path.join(self.work, "crash.asc"), picture)
        window, _ = self.next_window("picture.asc", timeout=30)
        # The 800 x 600 cells read, in a window shrunk to the screen with their aspect.
        _, _, width, height = self.display.geometry(window)
        self.assertLessEqual((width, height), SCREEN_SIZE)
        self.assertAlmostEqual(width / height, 800 / 600, delta=0.01)
        self.assertEqual(self.viewer.stderr(), b"")
        self.viewer.signal(signal.SIGTERM)
        self.assertEqual(self.viewer.wait(SIGNAL_SECONDS), -signal.SIGTERM)


class Formats(GlyphshowTest):
    """REXPaint pictures composited; a file whose name points to another format than its bytes shows
    its picture all the same; a file that ends early is shown with one warning."""

    def test_rexpaint_samples_show_their_composited_pictures(self):
        charset = XpPicture(examples("charset.xp"))
        layers = XpPicture(examples("layers.xp"))
        self.assertTrue(layers.transparent, "the layered sample has cells transparent in every layer")
        self.run_viewer(examples("charset.xp"), examples("layers.xp"))
        window, _ = self.next_window(examples("charset.xp"), charset)
        self.assertEqual(self.display.geometry(window)[2:], (128, 128))
        self.advance(window)
        window, _ = self.next_window(examples("layers.xp"), layers)
        self.advance(window)
        self.assertEqual(self.viewer.wait(10), 0)
        self.assertEqual(self.viewer.stderr(), b"")

    def test_a_plain_rexpaint_file_shows_as_its_gzip_twin(self):
        # The same bytes as layers.xp, not compressed, as other writers store them: by name and,
        # under a name of no format, by its first bytes.
        plain = gzip.decompress(read(examples("layers.xp")))
        self.file("layers-plain.xp", plain)
        self.file("layers-plain", plain)
        layers = XpPicture(examples("layers.xp"))
        self.run_viewer("layers-plain.xp", "layers-plain")
        for name in ("layers-plain.xp", "layers-plain"):
            self.after = f"at {name}"
            window, _ = self.next_window(name, layers)
            self.assertEqual(self.cells(window), (layers.width, layers.height))
            self.advance(window)
        self.assertEqual(self.viewer.wait(10), 0)
        self.assertEqual(self.viewer.stderr(), b"")

    def test_a_name_that_points_to_another_format_shows_the_files_picture(self):
        self.file("BOXES.ASC", source=examples("boxes.asc"))
        self.file("art.ascii/boxes", source=examples("boxes.apf"))
        self.file("layers.apf", source=examples("layers.xp"))
        os.mkdir(os.path.join(self.work, "fd"))
        fifo = os.path.join(self.work, "fd", "63")
        writer = fifo_written_once(fifo, read(examples("colours.asc")))
        feed = subprocess.Popen(["cat", examples("boxes.asc")], stdout=subprocess.PIPE)
        self.addCleanup(feed.wait)
        shown = [("/dev/stdin", Picture(examples("boxes.asc"))), ("BOXES.ASC", Picture(examples("boxes.asc"))),
                 ("art.ascii/boxes", Picture(examples("boxes.asc"))), ("layers.apf", XpPicture(examples("layers.xp"))),
                 ("fd/63", Picture(examples("colours.asc")))]
        self.run_viewer(*(name for name, _ in shown), stdin=feed.stdout)
        feed.stdout.close()
        for name, picture in shown:
            self.after = f"at {name}"
            window, _ = self.next_window(name, picture)
            self.advance(window)
        writer.join(5)
        self.assertEqual(self.viewer.wait(10), 0)
        self.assertEqual(self.viewer.stderr(), b"")

    def test_a_file_that_ends_early_is_shown_with_one_warning(self):
        self.file("cut.asc", read(examples("boxes.asc"))[:200])
        self.run_viewer("cut.asc")
        window, _ = self.next_window("cut.asc")
        self.assertEqual(self.cells(window), (40, 14))
        self.advance(window)
        self.assertEqual(self.viewer.wait(10), 0)
        self.assert_silent()
        self.assertEqual(self.stderr_lines(),
                         ["glyphshow: cut.asc: the file ends after 19 of the 560 cells its header announces"])


class Messages(GlyphshowTest):
    """Every file that gives no picture gets one line on standard error saying why, the same for
    both formats; the window and the status stay as for any failed load."""

    def test_each_reason_in_words(self):
        os.mkdir(os.path.join(self.work, "folder.asc"))
        os.mkdir(os.path.join(self.work, "folder.apf"))
        self.file("plain", b"not a folder")
        self.file("empty.asc", b"")
        self.file("empty.apf", b"")
        reasons = [
            ("missing.asc", "No such file or directory"), ("missing.apf", "No such file or directory"),
            ("folder.asc", "Is a directory"), ("folder.apf", "Is a directory"),
            ("plain/picture.asc", "Not a directory"), ("plain/picture.apf", "Not a directory"),
            ("/dev/zero", "the file is larger than 64 MiB"),
            ("empty.asc", "the file is empty"), ("empty.apf", "the file is empty"),
        ]
        self.run_viewer(*(name for name, _ in reasons))
        for name, _ in reasons:
            window, _ = self.next_window(name)
            self.assertEqual(self.cells(window), (1, 1))
            self.advance(window)
        self.assertEqual(self.viewer.wait(10), 0)
        self.assert_silent()
        self.assertEqual(self.stderr_lines(), [f"glyphshow: {name}: not loaded: {why}" for name, why in reasons])


# --- broken files -----------------------------------------------------------------------------


def sample(names, kind, every):
    """Every every-th variant of a kind (truncated, flipped, forged), in order."""
    return [name for name in names if name.startswith(kind + "-")][::every]


class BrokenFiles(GlyphshowTest):
    """Each broken file leaves the viewer running and silent on standard output, says why it gave no
    picture, and the good picture after it shows as it should."""

    timeout_seconds = 300

    GOOD = "charset"

    def run_corpus(self, extension, pick):
        good_picture = Picture(examples(self.GOOD + ".asc"))  # the same picture in each format
        good = self.file("good" + extension, source=examples(self.GOOD + extension))
        names = pick(broken_corpus(examples(self.GOOD + extension), self.work))
        argv = [good]
        for name in names:
            argv += [name, good]
        self.run_viewer(*argv)

        window, _ = self.next_window(good, good_picture)
        for name in names:
            self.after = f"after {name}"
            skipped = f"glyphshow: {name}: not shown: ".encode()
            self.advance(window)
            # A file no window can hold gets no window: it is reported, and the good picture follows
            # at once. Every other file gets its own window, whatever it shows.
            shown = poll(lambda: skipped in self.viewer.stderr() or name in self.visible().values(),
                         timeout=WINDOW_TIMEOUT_SECONDS)
            self.assertTrue(shown, f"no window and no report for {name}; stderr {self.viewer.stderr()!r}")
            if skipped not in self.viewer.stderr():
                window, _ = self.next_window(name)
                self.advance(window)
            window, _ = self.next_window(good, good_picture)
            self.assert_silent()
        self.advance(window)
        status = self.viewer.wait(10)
        self.assert_silent()
        stderr = self.stderr_lines()
        # A failed load says why; a picture from a file that ends early says so.
        for line in stderr:
            self.assertTrue(any(line.startswith((f"glyphshow: {name}: not ", f"glyphshow: {name}: the file ends after "))
                                for name in names), line)
        self.assertEqual(len(stderr), len(set(stderr)), "one line a file")
        skipped = any(": not shown: " in line for line in stderr)
        self.assertEqual(status, 1 if skipped else 0)

    def test_truncated_asc(self):
        self.run_corpus(".asc", lambda names: sample(names, "truncated", 12))

    def test_flipped_and_forged_asc(self):
        self.run_corpus(".asc", lambda names: sample(names, "flipped", 12) + sample(names, "forged", 1))

    def test_truncated_apf(self):
        self.run_corpus(".apf", lambda names: sample(names, "truncated", 12))

    def test_flipped_and_forged_apf(self):
        self.run_corpus(".apf", lambda names: sample(names, "flipped", 12) + sample(names, "forged", 1))

    def test_truncated_xp(self):
        self.run_corpus(".xp", lambda names: sample(names, "truncated", 24) + sample(names, "cut", 24))

    def test_flipped_forged_and_bad_xp(self):
        self.run_corpus(".xp", lambda names: sample(names, "flipped", 24) + sample(names, "forged", 1) +
                        sample(names, "layers", 1) + ["not-gzip.xp", "bomb.xp"])


if __name__ == "__main__":
    unittest.main()
