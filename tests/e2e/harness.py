"""End-to-end harness: a private Xvfb, the real programs, real X input, and what a person sees."""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import Xlib.X
import Xlib.display
import Xlib.error
from PIL import ImageGrab

SCREEN_SIZE = (1280, 1024)

# A shell script runs its commands in the background with Ctrl+C's signal ignored, and a program
# inherits an ignored signal: a test run so would start every program under test deaf to SIGINT.
# The programs get it with its default action, as from a terminal (a handler is reset at exec).
if signal.getsignal(signal.SIGINT) == signal.SIG_IGN:
    signal.signal(signal.SIGINT, signal.default_int_handler)


def tool(name):
    """The path of a tool the tests need, or a clear failure."""
    path = shutil.which(name)
    if path is None:
        raise RuntimeError(f"{name} is not installed (run scripts/setup.sh)")
    return path


def binary(variable):
    """The path of a project binary, handed over by CTest in an environment variable."""
    path = os.environ.get(variable)
    if not path or not os.path.exists(path):
        raise RuntimeError(f"{variable} does not name a built binary: {path!r}")
    return path


def source_dir():
    return os.environ.get("PROJECT_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))))


class Display:
    """An Xvfb server on a free display number, started and stopped by the test itself."""

    def __init__(self, size=SCREEN_SIZE):
        self.size = size
        self.server = None
        self.name = None
        self.keeper = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        # -displayfd lets the server pick a free display number itself and tell us which. No
        # -noreset: like a bare X session, the server resets when its last client leaves, so a
        # program that drops its connection between windows loses its display here too.
        self.server = subprocess.Popen(
            [tool("Xvfb"), "-displayfd", str(write_end), "-screen", "0",
             f"{self.size[0]}x{self.size[1]}x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as reader:
            while not number.endswith(b"\n"):
                chunk = reader.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.server.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()
        return self

    def __exit__(self, *exc):
        self.release()
        if self.server is not None:
            self.server.terminate()
            try:
                self.server.wait(5)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        return False

    # The server resets whenever its last client leaves, and a client that connects just then is
    # cut off with the others. Until a program under test has its window, the harness holds a
    # connection of its own, so that the program starts on a server that stays up; once the window
    # is there, the harness lets go, and only the program keeps the server from resetting. Every
    # other question the harness asks is one short connection, opened and closed at once.
    def hold(self):
        """Keeps a connection open until release(); returns once the server has it."""
        deadline = time.monotonic() + 10
        while self.keeper is None:
            try:
                keeper = Xlib.display.Display(self.name)
                keeper.get_input_focus()  # a round trip: the server has taken the connection
                self.keeper = keeper
            except (Xlib.error.DisplayError, Xlib.error.ConnectionClosedError, OSError):
                if time.monotonic() > deadline:
                    raise RuntimeError(f"the X server {self.name} does not keep a connection") from None
                time.sleep(0.05)

    def release(self):
        if self.keeper is not None:
            try:
                self.keeper.close()
            except (Xlib.error.ConnectionClosedError, OSError):
                pass
            self.keeper = None

    def ask(self, question, failed=None):
        """question(connection) on a connection of its own, closed again at once; failed when the
        server cut the connection off (it resets when its last client leaves) or a window asked
        about went meanwhile."""
        try:
            connection = Xlib.display.Display(self.name)
        except (Xlib.error.DisplayError, Xlib.error.ConnectionClosedError, OSError):
            return failed
        try:
            return question(connection)
        except (Xlib.error.XError, Xlib.error.ConnectionClosedError, OSError):
            return failed
        finally:
            try:
                connection.close()
            except (Xlib.error.ConnectionClosedError, OSError):
                pass

    def env(self, **extra):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        env.pop("SDL_VIDEODRIVER", None)
        env.update(extra)
        return env

    def x(self, *args, check=True, timeout=20):
        """Runs an X client (xdotool, xwininfo, ...) against this display; returns its standard output."""
        done = subprocess.run([tool(args[0]), *args[1:]], env=self.env(), stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=timeout)
        if check and done.returncode != 0:
            raise RuntimeError(f"{' '.join(args)} failed ({done.returncode}): {done.stderr.strip()}")
        return done.stdout

    def start(self, argv, cwd=None, stdin=subprocess.DEVNULL, **env):
        """Starts a program under test on a server that does not reset before the program's first
        window is found (wait_window, or the caller's own release())."""
        self.hold()
        return Program(self, argv, cwd=cwd, env=self.env(**env), stdin=stdin)

    # Input, as a person gives it: XTest events at the pointer, key presses to the focus.
    def move(self, x, y):
        """Moves the pointer there and waits until it is; nothing when it is there already
        (a synced move to where the pointer is would wait for a motion that never comes)."""
        if self.pointer() != (x, y):
            self.x("xdotool", "mousemove", "--sync", str(x), str(y))

    # Each event ends with a question on xdotool's own connection, so that the server has taken the
    # event in, and sent it to the window, once the call returns: a test that then waits for the
    # program to react waits from the event itself, not from a request still queued at a server
    # that a busy machine has not yet let run.
    def mouse_down(self, button=1):
        self.x("xdotool", "mousedown", str(button), "getdisplaygeometry")

    def mouse_up(self, button=1):
        self.x("xdotool", "mouseup", str(button), "getdisplaygeometry")

    def key_down(self, name):
        self.x("xdotool", "keydown", name, "getdisplaygeometry")

    def key_up(self, name):
        self.x("xdotool", "keyup", name, "getdisplaygeometry")

    def click(self, x, y, button=1, hold=0.15):
        """A click at a person's pace: press, a short hold, release."""
        self.move(x, y)
        self.mouse_down(button)
        time.sleep(hold)
        self.mouse_up(button)

    def key(self, name, hold=0.1):
        self.key_down(name)
        time.sleep(hold)
        self.key_up(name)

    def pointer(self):
        """The pointer's position on the screen."""
        def ask(connection):
            reply = connection.screen().root.query_pointer()
            return reply.root_x, reply.root_y
        where = self.ask(ask)
        if where is None:
            raise RuntimeError(f"the X server {self.name} does not answer")
        return where

    def window_pid(self, window):
        """The process that owns a window, as the window says (_NET_WM_PID), or None."""
        def ask(connection):
            owner = connection.create_resource_object("window", window).get_full_property(
                connection.intern_atom("_NET_WM_PID"), Xlib.X.AnyPropertyType)
            return owner.value[0] if owner is not None and owner.value else None
        return self.ask(ask)

    def wait_ready(self, window, settle=0.05):
        """Waits until the window holds the keyboard focus and its program has sat idle in its wait
        for input since: a program blocked in its event wait (a viewer, not a frame loop) has then
        taken in the focus, and SDL drops a button press that it handles within 10 ms of the focus."""
        self.wait_focus(window)
        pid = self.window_pid(window)
        if pid is None:
            raise AssertionError(f"window {window} names no process")
        wait_idle(pid, settle)

    def press_over(self, window, button=1, hold=0.15):
        """A button press at a person's pace over the middle of the window, once the window's
        program waits for it (wait_ready). The pointer goes there first, as a person's hand does,
        so that a window manager whose focus follows the pointer gives the window the focus."""
        x, y, width, height = self.geometry(window)
        self.move(x + width // 2, y + height // 2)
        self.wait_ready(window)
        self.click(x + width // 2, y + height // 2, button=button, hold=hold)

    def drag(self, path, button=1, hold=0.15):
        """A drag at a person's pace: press at the first point of path, move through the others
        with the button held (one pointer motion each; a repeated point is skipped), release at
        the last."""
        (x, y), *rest = path
        self.move(x, y)
        self.mouse_down(button)
        time.sleep(hold)
        for point in rest:
            if point != (x, y):
                x, y = point
                self.move(x, y)
        time.sleep(hold)
        self.mouse_up(button)

    def input_focus(self):
        """The keyboard focus as X states it: a window's id, or Xlib.X.NONE, or Xlib.X.PointerRoot
        (keys go to whatever window the pointer is in, as twm leaves it); None when no answer."""
        def ask(connection):
            focus = connection.get_input_focus().focus
            return focus.id if hasattr(focus, "id") else int(focus)
        return self.ask(ask)

    def active_window(self):
        """The window the window manager calls active (the root's _NET_ACTIVE_WINDOW), or None
        where it states none."""
        def ask(connection):
            active = connection.screen().root.get_full_property(
                connection.intern_atom("_NET_ACTIVE_WINDOW"), Xlib.X.AnyPropertyType)
            return int(active.value[0]) if active is not None and len(active.value) > 0 else None
        return self.ask(ask)

    def focused_window(self):
        """The id of the window that holds the keyboard focus, or None."""
        focus = self.input_focus()
        return focus if focus is not None and focus > Xlib.X.PointerRoot else None

    def holds_focus(self, window):
        """Whether key presses go to the window: it holds the focus, or the focus follows the
        pointer and the pointer is in the window."""
        focus = self.input_focus()
        if focus == window:
            return True
        if focus != Xlib.X.PointerRoot:
            return False
        x, y, width, height = self.geometry(window)
        px, py = self.pointer()
        return x <= px < x + width and y <= py < y + height

    def wait_focus(self, window, timeout=10.0):
        """Waits until window holds the keyboard focus. An SDL program without a window manager
        gives its new window the focus itself (XSetInputFocus) once the window is mapped."""
        if poll(lambda: self.holds_focus(window), timeout, 0.02):
            return
        raise AssertionError(f"window {window} did not get the keyboard focus within {timeout} s "
                             f"(focus: {self.focused_window()})")

    def wait_focused_window(self, pid=None, name=None, timeout=10.0):
        """The visible window of the process (or with the title) that holds the keyboard focus,
        waiting for it. A program may replace the first window it maps with another (SDL does when
        its renderer wants another visual), so the first window seen need not be the one that
        takes input."""
        def focused():
            for window in self.windows(pid=pid, name=name):
                try:
                    if self.holds_focus(window):
                        return window
                except RuntimeError:  # gone meanwhile
                    continue
            return None
        window = poll(focused, timeout, 0.02)
        if not window:
            raise AssertionError(f"no window (pid={pid}, name={name!r}) got the keyboard focus within {timeout} s "
                                 f"(focus: {self.focused_window()})")
        self.release()
        return window

    # What a person sees.
    def grab(self, window=None):
        """The window's (or the whole screen's) pixels as a Pillow image, RGB. A window must lie on
        the screen whole; RuntimeError if it does not, or went meanwhile."""
        if window is None:
            box = (0, 0) + tuple(self.size)
        else:
            x, y, width, height = self.geometry(window)
            if x < 0 or y < 0 or x + width > self.size[0] or y + height > self.size[1]:
                raise RuntimeError(f"window {window} at {x}, {y} ({width} x {height}) is not on the screen whole")
            box = (x, y, x + width, y + height)
        try:
            return ImageGrab.grab(bbox=box, xdisplay=self.name).convert("RGB")
        except OSError as error:
            raise RuntimeError(f"no screenshot of {self.name}: {error}") from None

    def screenshot(self, window=None):
        """The window's (or the whole screen's) pixels as an Image."""
        picture = self.grab(window)
        return Image(picture.width, picture.height, picture.tobytes())

    def save_png(self, path, window=None):
        self.grab(window).save(path, "PNG")

    def window_list(self, pid=None, name=None, failed=None):
        """{id: title} of the visible windows of a process or with a title, read now in one go;
        failed ({} unless given) when the server gave no answer."""
        def ask(connection):
            net_wm_pid = connection.intern_atom("_NET_WM_PID")
            net_wm_name = connection.intern_atom("_NET_WM_NAME")
            utf8 = connection.intern_atom("UTF8_STRING")
            found = {}
            pending = [connection.screen().root]
            while pending:
                parent = pending.pop()
                try:
                    below = parent.query_tree().children
                except Xlib.error.BadWindow:
                    continue  # went meanwhile, as a window manager's frames go with their windows
                for window in below:
                    pending.append(window)
                    try:
                        if window.get_attributes().map_state != Xlib.X.IsViewable:
                            continue
                        if pid is not None:
                            owner = window.get_full_property(net_wm_pid, Xlib.X.AnyPropertyType)
                            if owner is None or not owner.value or owner.value[0] != pid:
                                continue
                        title = window_title(window, net_wm_name, utf8)
                    except Xlib.error.BadWindow:
                        continue  # went meanwhile
                    if title is None or (name is not None and title != name):
                        continue
                    found[window.id] = title
            return found
        return self.ask(ask, failed={} if failed is None else failed)

    def windows(self, pid=None, name=None):
        """Ids of visible windows of a process or with a title, without waiting."""
        return sorted(self.window_list(pid=pid, name=name))

    def wait_window(self, pid=None, name=None, timeout=10.0):
        """The first visible window that matches, waiting for it to appear."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.windows(pid=pid, name=name)
            if found:
                self.release()
                return found[0]
            time.sleep(0.05)
        raise AssertionError(f"no window (pid={pid}, name={name!r}) within {timeout} s")

    def title(self, window):
        def ask(connection):
            return window_title(connection.create_resource_object("window", window),
                                connection.intern_atom("_NET_WM_NAME"), connection.intern_atom("UTF8_STRING"))
        title = self.ask(ask)
        if title is None:
            raise RuntimeError(f"window {window} has no title, or is gone")
        return title

    def geometry(self, window):
        """(x, y, width, height) of a window, position on the screen."""
        def ask(connection):
            target = connection.create_resource_object("window", window)
            size = target.get_geometry()
            origin = connection.screen().root.translate_coords(target, 0, 0)
            return origin.x, origin.y, size.width, size.height
        where = self.ask(ask)
        if where is None:
            raise RuntimeError(f"window {window} is gone")
        return where

    def resize(self, window, width, height):
        self.x("xdotool", "windowsize", "--sync", str(window), str(width), str(height))


def window_title(window, net_wm_name, utf8):
    """A window's title: its UTF-8 _NET_WM_NAME, else WM_NAME; None for an untitled window."""
    named = window.get_full_property(net_wm_name, utf8)
    if named is not None:
        value = named.value
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)
    plain = window.get_wm_name()
    if plain is None:
        return None
    return plain.decode("latin-1") if isinstance(plain, bytes) else str(plain)


class Program:
    """A real program under test, its standard streams going to files."""

    def __init__(self, display, argv, cwd, env, stdin=subprocess.DEVNULL):
        self.display = display
        self.dir = tempfile.mkdtemp(prefix="e2e-")
        self._out = open(os.path.join(self.dir, "stdout"), "wb")
        self._err = open(os.path.join(self.dir, "stderr"), "wb")
        self.process = subprocess.Popen(argv, cwd=cwd, env=env, stdin=stdin,
                                        stdout=self._out, stderr=self._err, start_new_session=True)
        self.pid = self.process.pid
        note(f"started {os.path.basename(argv[0])} as {self.pid}: {' '.join(argv[1:])[:200]}")

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout=10.0):
        """The exit status (negative for a signal); fails the test if the program does not end in
        time, saying what the program was doing then."""
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{self.process.args[0]} still running after {timeout} s "
                                 f"({describe(self.pid)}); stderr {self.stderr()[-500:]!r}") from None
        note(f"{self.pid} ended with {status}")
        return status

    def stop(self):
        if self.running():
            os.killpg(self.pid, signal.SIGKILL)
            self.process.wait()
        for stream in (self._out, self._err):
            stream.close()

    def signal(self, number):
        note(f"signal {signal.Signals(number).name} to {self.pid} ({describe(self.pid)})")
        os.kill(self.pid, number)

    def stdout(self):
        self._out.flush()
        with open(self._out.name, "rb") as f:
            return f.read()

    def stderr(self):
        self._err.flush()
        with open(self._err.name, "rb") as f:
            return f.read()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)
        return False


class Image:
    """RGB pixels read back from the screen."""

    def __init__(self, width, height, data):
        if len(data) != width * height * 3:
            raise AssertionError(f"screenshot of {len(data)} bytes for {width} x {height}")
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def lit(self, threshold=0):
        """The set of (x, y) whose colour is not black (any channel above threshold)."""
        d, w = self.data, self.width
        return {(i // 3 % w, i // 3 // w) for i in range(0, len(d), 3)
                if d[i] > threshold or d[i + 1] > threshold or d[i + 2] > threshold}

    def region(self, x0, y0, x1, y1):
        """Pixels of [x0, x1) x [y0, y1) as a list of rows."""
        return [[self.pixel(x, y) for x in range(x0, x1)] for y in range(y0, y1)]


# A process blocked waiting for input sleeps in one of these system calls (x86-64, then arm64
# numbers), which its kernel wait channel names too.
WAIT_SYSCALLS = {"x86_64": {7, 23, 232, 270, 271, 281}, "aarch64": {22, 72, 73}}
WAIT_CHANNELS = ("poll", "select", "epoll")


def process_stat(pid):
    """(state, CPU ticks used) of a process's main thread, or None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError):
        return None
    return fields[0], int(fields[11]) + int(fields[12])


def children(pid):
    """The pids of a process's children, as /proc lists them now."""
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(child) for child in f.read().split()]
    except (FileNotFoundError, ProcessLookupError):
        return []


def identity(pid):
    """(pid, start time) of a live process: what names it even once its pid is given to another
    one; None when it is gone or a zombie."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError):
        return None
    return None if fields[0] in ("Z", "X") else (pid, int(fields[19]))


def alive(process):
    """Whether a process, as identity() named it, still runs: neither gone, nor a zombie, nor its
    pid now another process's."""
    return process is not None and identity(process[0]) == process


def describe(pid):
    """What a process is doing, from /proc, for a failure's message."""
    stat = process_stat(pid)
    if stat is None:
        return f"{pid} gone"
    try:
        with open(f"/proc/{pid}/wchan") as f:
            channel = f.read() or "-"
    except OSError:
        channel = "?"
    return (f"{pid} state {stat[0]} in {channel}, {stat[1] / os.sysconf('SC_CLK_TCK'):.2f} s of processor time, "
            f"children {children(pid)}")


STARTED = time.monotonic()


def note(text):
    """One line of what the test did or saw, with its time since the start, on standard error:
    CTest prints it with a failing test's output."""
    print(f"[{time.monotonic() - STARTED:8.3f}] {text}", file=sys.stderr, flush=True)


def cpu_seconds(pid):
    """The CPU time a process has used so far (user and system), in seconds; None when gone."""
    stat = process_stat(pid)
    return None if stat is None else stat[1] / os.sysconf("SC_CLK_TCK")


def waiting_for_input(pid):
    """Whether the process's main thread sleeps in poll, select or the like, as a program blocked
    in its event wait does."""
    stat = process_stat(pid)
    if stat is None or stat[0] != "S":
        return False
    try:
        with open(f"/proc/{pid}/wchan") as f:
            channel = f.read()
        if any(name in channel for name in WAIT_CHANNELS):
            return True
        with open(f"/proc/{pid}/syscall") as f:
            number = f.read().split()[0]
        return number.isdigit() and int(number) in WAIT_SYSCALLS.get(os.uname().machine, set())
    except OSError:
        return False


def wait_idle(pid, settle=0.05, timeout=30.0):
    """Waits until a process has sat blocked in its wait for input, using no CPU time, for settle
    seconds: it has taken in whatever came before and waits for what comes next. Fails the test
    if that does not happen within timeout."""
    deadline = time.monotonic() + timeout
    since, ticks = None, None
    while time.monotonic() < deadline:
        stat = process_stat(pid)
        if stat is None:
            raise AssertionError(f"process {pid} ended while it was to wait for input")
        if waiting_for_input(pid) and (since is None or stat[1] == ticks):
            if since is None:
                since, ticks = time.monotonic(), stat[1]
            elif time.monotonic() - since >= settle:
                return
        else:
            since, ticks = None, None
        time.sleep(0.005)
    raise AssertionError(f"process {pid} did not settle into waiting for input within {timeout} s")


def catches(pid, number):
    """Whether a process has installed a handler for a signal."""
    try:
        with open(f"/proc/{pid}/status") as f:
            caught = next(int(line.split()[1], 16) for line in f if line.startswith("SigCgt:"))
    except (OSError, StopIteration):
        return False
    return bool(caught >> (number - 1) & 1)


def without_display(**extra):
    """The environment with every way to reach a display taken out, and extra put in."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    env.update(extra)
    return env


def poll(predicate, timeout=5.0, interval=0.05):
    """Calls predicate until it returns something true; returns that, or the last value at the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


class E2ETest(unittest.TestCase):
    """A test with its own display; programs it starts are cleaned up with it."""

    screen_size = SCREEN_SIZE

    def setUp(self):
        self.display = Display(self.screen_size)
        self.display.__enter__()
        self.addCleanup(self.display.__exit__, None, None, None)

    def start(self, argv, cwd=None, stdin=subprocess.DEVNULL, **env):
        program = self.display.start(argv, cwd=cwd, stdin=stdin, **env)
        self.addCleanup(program.__exit__, None, None, None)
        return program


def main(save_screenshot, binaries):
    """A test script's entry: its tests, or with --screenshot PNG the picture save_screenshot(PNG)
    makes, from the programs of the build in build/ (binaries: variable -> path under build/)."""
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--screenshot", metavar="PNG")
    options, rest = parser.parse_known_args()
    if options.screenshot:
        build = os.path.join(source_dir(), "build")
        for variable, path in binaries.items():
            os.environ.setdefault(variable, os.path.join(build, path))
        print(save_screenshot(options.screenshot))
    else:
        unittest.main(argv=[sys.argv[0]] + rest)
