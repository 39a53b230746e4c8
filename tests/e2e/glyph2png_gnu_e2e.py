"""End-to-end tests of glyph2png as a GNU program: signals ignored from the start stay ignored, no
death leaves a name behind, long names, modes that cannot be kept, write errors on standard output,
terminals, names quoted in messages, and what a file no loader reads was taken for."""
import os
import pty
import resource
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

from PIL import Image

import harness

# A conversion run gets this long; waiting for a run to reach a state, the same.
RUN_TIMEOUT_SECONDS = 60
# The largest BIN picture the cell limit takes, 4096 x 1024 cells: its PNG takes long enough to
# write that a signal can be sent while the file is open.
LARGE_COLUMNS, LARGE_ROWS = 4096, 1024
# A small BIN picture fed through a FIFO: 160 columns (BIN's width) by 25 rows, two bytes a cell.
SMALL_COLUMNS, SMALL_ROWS = 160, 25
TRY_HELP = "Try 'glyph2png --help' for more information."
TERMINAL_REFUSED = ("is a terminal; a PNG is not written onto one (redirect it to a file or a pipe, or name a file "
                    "with -o)")
FORMAT_NAMES = "asc, apf, xp, ansi, bin, xbin, adf, idf, pcboard or tundra"


def glyph2png():
    return harness.binary("GLYPH2PNG_BIN")


def failing(*calls, **extra):
    """The environment in which the preloaded shim makes those calls fail."""
    return harness.without_display(LD_PRELOAD=harness.binary("GLYPH2PNG_FAIL_CALLS_BIN"),
                                   GLYPH2PNG_FAIL_CALLS=",".join(calls), **extra)


# The signals these tests send, each at its default action in the programs they start, whatever
# the tests inherited (a run from a background job starts with SIGINT and SIGQUIT ignored).
SENT_SIGNALS = (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGUSR1, signal.SIGALRM)


def default_signals():
    """In the child before it runs: the sent signals at their default action, and no core file for
    a signal that dumps one."""
    for number in SENT_SIGNALS:
        signal.signal(number, signal.SIG_DFL)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def signal_mask(pid, field):
    """The set of signals /proc/PID/status gives in field (SigIgn, SigCgt)."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                mask = int(line.split()[1], 16)
                return {number for number in range(1, 65) if mask >> (number - 1) & 1}
    raise AssertionError(f"no {field} in /proc/{pid}/status")


def bin_cells(columns, rows):
    """A BIN picture: every cell a full block, its colour from its place."""
    return b"".join(bytes([0xDB, (x + y) % 0x7F + 1]) for y in range(rows) for x in range(columns))


class Glyph2pngRun(unittest.TestCase):
    """glyph2png in a folder of its own, with no display."""

    def setUp(self):
        self.work = os.path.realpath(tempfile.mkdtemp(prefix="glyph2png-gnu-"))
        self.addCleanup(shutil.rmtree, self.work, True)
        shutil.copyfile(os.path.join(harness.source_dir(), "examples", "boxes.asc"), self.path("boxes.asc"))

    def path(self, name):
        return os.path.join(self.work, name)

    def names(self):
        return sorted(os.listdir(self.work))

    def run_tool(self, *args, env=None, stdout=None, stdin=subprocess.DEVNULL):
        return subprocess.run([glyph2png(), *args], cwd=self.work, env=env or harness.without_display(),
                              stdin=stdin, stdout=stdout if stdout is not None else subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=RUN_TIMEOUT_SECONDS)

    def assert_png(self, name, size):
        with Image.open(self.path(name)) as image:
            image.load()
            self.assertEqual((image.format, image.size), ("PNG", size))

    def wait_until(self, process, what, predicate):
        """Polls until predicate() holds, failing if the process ends first or it never does."""
        deadline = time.monotonic() + RUN_TIMEOUT_SECONDS
        while not predicate():
            if process.poll() is not None:
                self.fail(f"glyph2png ended ({process.returncode}) before {what}")
            if time.monotonic() > deadline:
                self.fail(f"glyph2png never reached this: {what}")
            time.sleep(0.002)


class IgnoredSignals(Glyph2pngRun):
    """A signal ignored from the start (nohup's SIGHUP, a background job's SIGINT) stays ignored: the
    conversion it arrives during goes on to a whole PNG. The picture comes through a FIFO, the signal
    sent while glyph2png waits for the second half of it."""

    def setUp(self):
        super().setUp()
        os.mkfifo(self.path("pic.bin"))
        self.picture = bin_cells(SMALL_COLUMNS, SMALL_ROWS)

    def feed_with_signals(self, pid, signals):
        """Writes half the picture into the FIFO, sends the signals, writes the rest."""
        with open(self.path("pic.bin"), "wb") as fifo:
            # The FIFO opened: glyph2png is reading its input, its handlers long installed.
            self.assertIn(signal.SIGTERM, signal_mask(pid, "SigCgt"))
            fifo.write(self.picture[:len(self.picture) // 2])
            fifo.flush()
            for number in signals:
                self.assertIn(number, signal_mask(pid, "SigIgn"))
                self.assertNotIn(number, signal_mask(pid, "SigCgt"))
                os.kill(pid, number)
            fifo.write(self.picture[len(self.picture) // 2:])

    def test_nohup_keeps_a_conversion_going(self):
        process = subprocess.Popen(["nohup", glyph2png(), "-o", "out.png", "pic.bin"], cwd=self.work,
                                   env=harness.without_display(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, preexec_fn=default_signals)
        self.feed_with_signals(process.pid, [signal.SIGHUP])
        stdout, stderr = process.communicate(timeout=RUN_TIMEOUT_SECONDS)
        self.assertEqual((process.returncode, stdout, stderr), (0, b"", b""))
        self.assert_png("out.png", (SMALL_COLUMNS * 8, SMALL_ROWS * 16))

    def test_a_background_jobs_ignored_interrupt_keeps_it_going(self):
        # A shell without job control starts a job with & with SIGINT and SIGQUIT ignored.
        process = subprocess.Popen(["bash", "-c", '"$0" -o out.png pic.bin & echo $!; wait $!', glyph2png()],
                                   cwd=self.work, env=harness.without_display(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=default_signals)
        pid = int(process.stdout.readline())
        self.feed_with_signals(pid, [signal.SIGINT, signal.SIGQUIT])
        stdout, stderr = process.communicate(timeout=RUN_TIMEOUT_SECONDS)
        self.assertEqual((process.returncode, stdout, stderr), (0, b"", b""))
        self.assert_png("out.png", (SMALL_COLUMNS * 8, SMALL_ROWS * 16))

    def test_a_default_interrupt_still_ends_it_with_nothing_written(self):
        process = subprocess.Popen([glyph2png(), "-o", "out.png", "pic.bin"], cwd=self.work,
                                   env=harness.without_display(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, preexec_fn=default_signals)
        with open(self.path("pic.bin"), "wb") as fifo:
            self.assertIn(signal.SIGINT, signal_mask(process.pid, "SigCgt"))
            fifo.write(self.picture[:100])
            fifo.flush()
            os.kill(process.pid, signal.SIGINT)
            self.assertEqual(process.wait(timeout=RUN_TIMEOUT_SECONDS), -signal.SIGINT)
        self.assertEqual(self.names(), ["boxes.asc", "pic.bin"])


class Deaths(Glyph2pngRun):
    """A signal that ends glyph2png while it writes a PNG leaves no name in the folder: the PNG is an
    unnamed file until it is complete. Where the file system makes no unnamed file (the shim refuses
    O_TMPFILE), the partial file has a name, which every ending signal a handler sees removes."""

    timeout_seconds = 300

    def setUp(self):
        super().setUp()
        with open(self.path("wide.bin"), "wb") as f:
            f.write(os.urandom(LARGE_COLUMNS * LARGE_ROWS * 2))

    def writing(self, pid):
        """Whether glyph2png holds a file open in the folder other than its input: the PNG it writes."""
        try:
            links = [os.readlink(f"/proc/{pid}/fd/{fd}") for fd in os.listdir(f"/proc/{pid}/fd")]
        except OSError:  # a descriptor closed meanwhile
            return False
        return any(link.startswith(self.work + "/") and link != self.path("wide.bin") for link in links)

    def die_while_writing(self, number, env, args=()):
        before = self.names()
        process = subprocess.Popen([glyph2png(), "-c", str(LARGE_COLUMNS), *args, "wide.bin"], cwd=self.work,
                                   env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, preexec_fn=default_signals)
        self.wait_until(process, "its PNG was open", lambda: self.writing(process.pid))
        os.kill(process.pid, number)
        _, stderr = process.communicate(timeout=RUN_TIMEOUT_SECONDS)
        self.assertEqual(process.returncode, -number, stderr)
        self.assertEqual(self.names(), before)

    def test_no_death_leaves_a_name(self):
        for number in (signal.SIGKILL, signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM, signal.SIGTERM):
            for replacing in (False, True):
                with self.subTest(signal=signal.Signals(number).name, replacing=replacing):
                    if replacing:
                        with open(self.path("wide.bin.png"), "wb") as f:
                            f.write(b"old")
                    self.die_while_writing(number, harness.without_display())
                    if replacing:
                        with open(self.path("wide.bin.png"), "rb") as f:
                            self.assertEqual(f.read(), b"old")
                        os.remove(self.path("wide.bin.png"))

    def test_without_unnamed_files_a_handled_signal_removes_the_partial_name(self):
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM):
            with self.subTest(signal=signal.Signals(number).name):
                self.die_while_writing(number, failing("tmpfile"))


class LongNames(Glyph2pngRun):
    """An output name of 250 bytes, legal anywhere NAME_MAX is 255, converts: new or replacing a
    file, with unnamed files or with a partial name cut to fit."""

    def test_a_name_of_250_bytes_converts(self):
        name = "n" * 246 + ".png"
        for env_name, env in (("unnamed files", harness.without_display()), ("partial names", failing("tmpfile"))):
            for replacing in (False, True):
                with self.subTest(env_name, replacing=replacing):
                    if replacing:
                        with open(self.path(name), "wb") as f:
                            f.write(b"old")
                        os.chmod(self.path(name), 0o640)
                    done = self.run_tool("-o", name, "boxes.asc", env=env)
                    self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
                    self.assert_png(name, (40 * 8, 14 * 8))
                    if replacing:
                        self.assertEqual(stat.S_IMODE(os.stat(self.path(name)).st_mode), 0o640)
                    self.assertEqual(self.names(), sorted(["boxes.asc", name]))
                    os.remove(self.path(name))


class KeptModes(Glyph2pngRun):
    """A PNG that replaces a file keeps its mode (and, for root, its owner), or replaces nothing: a
    failure to keep it is reported in one line, status 1, the file left as it was."""

    def make_old(self, mode=0o640):
        with open(self.path("out.png"), "wb") as f:
            f.write(b"old")
        os.chmod(self.path("out.png"), mode)

    def assert_left_alone(self, done, line, mode=0o640):
        self.assertEqual((done.returncode, done.stdout), (1, b""))
        self.assertEqual(done.stderr.decode().splitlines(), [line])
        with open(self.path("out.png"), "rb") as f:
            self.assertEqual(f.read(), b"old")
        self.assertEqual(stat.S_IMODE(os.stat(self.path("out.png")).st_mode), mode)
        self.assertEqual(self.names(), ["boxes.asc", "out.png"])

    def test_a_mode_that_cannot_be_kept_is_reported(self):
        for calls in (["fchmod"], ["fchmod", "tmpfile"]):
            with self.subTest(calls=calls):
                self.make_old()
                done = self.run_tool("-o", "out.png", "boxes.asc", env=failing(*calls))
                self.assert_left_alone(done, "glyph2png: boxes.asc: not written over out.png: its mode 0640 could "
                                             "not be kept: Operation not permitted")
        # The same run with nothing failing replaces the file in its mode.
        done = self.run_tool("-o", "out.png", "boxes.asc")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assert_png("out.png", (40 * 8, 14 * 8))
        self.assertEqual(stat.S_IMODE(os.stat(self.path("out.png")).st_mode), 0o640)

    def test_an_owner_that_cannot_be_kept_is_reported_to_root(self):
        if os.geteuid() != 0:
            self.skipTest("only root gives a file to another user")
        self.make_old()
        os.chown(self.path("out.png"), 65534, 65534)
        done = self.run_tool("-o", "out.png", "boxes.asc", env=failing("fchown"))
        self.assert_left_alone(done, "glyph2png: boxes.asc: not written over out.png: its owner could not be kept: "
                                     "Operation not permitted")
        done = self.run_tool("-o", "out.png", "boxes.asc")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        status = os.stat(self.path("out.png"))
        self.assertEqual((status.st_uid, status.st_gid, stat.S_IMODE(status.st_mode)), (65534, 65534, 0o640))


class StandardOutput(Glyph2pngRun):
    """Standard output: a write error ends the run with status 1 and one line; a PNG is never sent
    onto a terminal."""

    def test_a_write_error_is_one_line_and_status_1(self):
        sauce = (b"\x1aSAUCE00" + b"A Title".ljust(35) + b"".ljust(20) + b"".ljust(20) + b"20240101" + bytes(4) +
                 bytes([1, 1]) + (80).to_bytes(2, "little") + (1).to_bytes(2, "little") + bytes(4) + bytes(2) +
                 bytes(22))
        with open(self.path("s.ans"), "wb") as f:
            f.write(b"hello" + sauce)
        for args, prefix in ((["--help"], ""), (["--version"], ""), (["--sauce", "s.ans"], ""),
                             (["--sauce", "s.ans", "boxes.asc"], ""), (["-o", "-", "boxes.asc"], "boxes.asc: ")):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                done = self.run_tool(*args, stdout=full)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr.decode().splitlines(),
                                 [f"glyph2png: {prefix}cannot write standard output: No space left on device"])
        self.assertEqual(self.names(), ["boxes.asc", "s.ans"])

    def run_onto_terminal(self, *args):
        """glyph2png with standard output on a pseudo-terminal: (status, standard error, what the
        terminal got)."""
        main, side = pty.openpty()
        try:
            process = subprocess.Popen([glyph2png(), *args], cwd=self.work, env=harness.without_display(),
                                       stdin=subprocess.DEVNULL, stdout=side, stderr=subprocess.PIPE)
        finally:
            os.close(side)
        _, stderr = process.communicate(timeout=RUN_TIMEOUT_SECONDS)
        got = b""
        os.set_blocking(main, False)
        try:
            while chunk := os.read(main, 4096):
                got += chunk
        except OSError:  # nothing waiting, or the other side closed
            pass
        os.close(main)
        return process.returncode, stderr.decode().splitlines(), got

    def test_a_png_onto_a_terminal_is_refused(self):
        for args, line in ((["-o", "-", "boxes.asc"], f"glyph2png: standard output {TERMINAL_REFUSED}"),
                           (["--output=-", "-"], f"glyph2png: standard output {TERMINAL_REFUSED}"),
                           (["-o", "/dev/stdout", "boxes.asc"], f"glyph2png: boxes.asc: /dev/stdout {TERMINAL_REFUSED}")):
            with self.subTest(args=args):
                self.assertEqual(self.run_onto_terminal(*args), (1, [line], b""))
        self.assertEqual(self.names(), ["boxes.asc"])


class QuotedNames(Glyph2pngRun):
    """A name that holds control characters is shown quoted as coreutils' shell-escape style quotes
    it: the message stays one line, the terminal gets no control character, and a shell reads the
    quoted name back as the very bytes."""

    def read_back(self, quoted):
        done = subprocess.run(["bash", "-c", f"printf %s {quoted}"], capture_output=True, timeout=RUN_TIMEOUT_SECONDS)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def test_a_name_with_an_escape_and_a_newline_is_one_quoted_line(self):
        name = "a\x1b[31mred\nline.asc"
        quoted = "'a'$'\\033''[31mred'$'\\n''line.asc'"
        shutil.copyfile(self.path("boxes.asc"), self.path("bad\nname.asc"))
        for args, line in (([name], f"glyph2png: {quoted}: not loaded: No such file or directory"),
                           (["-o", "nowhere/\x1b]0;title\x07.png", "boxes.asc"],
                            "glyph2png: boxes.asc: cannot write 'nowhere/'$'\\033'']0;title'$'\\a''.png': "
                            "No such file or directory"),
                           (["-s", "9\n", "boxes.asc"], "glyph2png: -s/--scale takes a whole number from 1 to 8, "
                                                        "not '9'$'\\n'"),
                           (["-o", "bad\nname.asc", "bad\nname.asc"],
                            "glyph2png: 'bad'$'\\n''name.asc': not written: 'bad'$'\\n''name.asc' is "
                            "'bad'$'\\n''name.asc' itself")):
            with self.subTest(args=args):
                done = self.run_tool(*args)
                self.assertEqual(done.stdout, b"")
                self.assertNotIn(b"\x1b", done.stderr)
                lines = done.stderr.decode().splitlines()
                self.assertEqual(lines[0], line)
                self.assertEqual(lines[1:], [TRY_HELP] if done.returncode == 2 else [])
        self.assertEqual(self.read_back(quoted), name.encode())
        self.assertEqual(self.read_back("'nowhere/'$'\\033'']0;title'$'\\a''.png'"), b"nowhere/\x1b]0;title\x07.png")


class UnreadFiles(Glyph2pngRun):
    """A file no loader finds a picture in: its one line says what its name and bytes were taken
    for, and how to give its format."""

    def test_a_bin_on_standard_input_without_its_type(self):
        picture = bin_cells(SMALL_COLUMNS, SMALL_ROWS)
        hint = f"; give its format with -t TYPE ({FORMAT_NAMES})"
        with open(self.path("cells"), "wb") as f:
            f.write(picture)
        for args, stdin, taken in (
                (["-o", "out.png", "-"], picture, "-: not loaded: read as apf, as standard input has no name to "
                                                  "say its format: "),
                (["-o", "out.png", "cells"], None, "cells: not loaded: read as apf, as its name says no format: ")):
            with self.subTest(args=args):
                done = subprocess.run([glyph2png(), *args], cwd=self.work, env=harness.without_display(),
                                      input=stdin, stdin=subprocess.DEVNULL if stdin is None else None,
                                      capture_output=True, timeout=RUN_TIMEOUT_SECONDS)
                self.assertEqual((done.returncode, done.stdout), (1, b""))
                lines = done.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, done.stderr)
                self.assertTrue(lines[0].startswith("glyph2png: " + taken), lines[0])
                self.assertTrue(lines[0].endswith(hint), lines[0])
                self.assertEqual(self.names(), ["boxes.asc", "cells"])
        # As the line says: with its format given, it converts.
        done = subprocess.run([glyph2png(), "-t", "bin", "-o", "out.png", "-"], cwd=self.work,
                              env=harness.without_display(), input=picture, capture_output=True,
                              timeout=RUN_TIMEOUT_SECONDS)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assert_png("out.png", (SMALL_COLUMNS * 8, SMALL_ROWS * 16))


class ProgressOnSignals(Glyph2pngRun):
    """The progress line is taken off the terminal when a signal ends the run."""

    def test_an_interrupt_clears_the_progress_line(self):
        shutil.copyfile(self.path("boxes.asc"), self.path("last.asc"))
        os.mkfifo(self.path("pic.bin"))
        os.mkdir(self.path("out"))
        main, side = pty.openpty()
        try:
            # A FIFO's PNG goes into a folder: there is no name beside it.
            process = subprocess.Popen([glyph2png(), "-d", "out", "boxes.asc", "pic.bin", "last.asc"], cwd=self.work,
                                       env=harness.without_display(), stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=side, preexec_fn=default_signals)
        finally:
            os.close(side)
        shown = b""
        waiting_for = b"glyph2png: 1 of 3 done: pic.bin"
        while waiting_for not in shown:
            shown += os.read(main, 4096)
        with open(self.path("pic.bin"), "wb"):
            # glyph2png reads the FIFO: the line for it is on the terminal.
            os.kill(process.pid, signal.SIGINT)
            self.assertEqual(process.wait(timeout=RUN_TIMEOUT_SECONDS), -signal.SIGINT)
        try:
            while chunk := os.read(main, 4096):
                shown += chunk
        except OSError:  # the terminal's other side closed with the program
            pass
        os.close(main)
        self.assertTrue(shown.endswith(waiting_for + b"\r\x1b[K"), shown[-80:])
        self.assertEqual(self.names(), ["boxes.asc", "last.asc", "out", "pic.bin"])
        self.assertEqual(os.listdir(self.path("out")), ["boxes.asc.png"])


if __name__ == "__main__":
    unittest.main()
