"""End-to-end tests of glyph2png converting many FILEs in one call by several workers: what it says,
its status, its PNGs and its gallery as one process makes them, and no partial file on a signal."""
import os
import pty
import re
import resource
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from PIL import Image

import harness

RUN_TIMEOUT_SECONDS = 120
# The examples named, in this order, with the FILEs that fail among them: twelve, enough for workers.
EXAMPLES = ("boxes.asc", "sunset.ans", "artworx.adf", "tiles.bin", "font.xb", "icedraw.idf", "bulletin.pcb",
            "tundra.tnd", "colours.asc")
FAILING = {"missing.ans": None, "picture.png": b"\x89PNG\r\n\x1a\n", "broken.xp": b"\x1f\x8b\x08\x00 not gzip"}
TWELVE = ("boxes.asc", "missing.ans", "sunset.ans", "artworx.adf", "picture.png", "tiles.bin", "font.xb",
          "icedraw.idf", "broken.xp", "bulletin.pcb", "tundra.tnd", "colours.asc")
# A BIN picture large enough that its PNG is still being written when the signal comes.
LARGE_COLUMNS, LARGE_ROWS = 4096, 1024
SENT_SIGNALS = (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGUSR1, signal.SIGALRM)


def glyph2png():
    return harness.binary("GLYPH2PNG_BIN")


def default_signals():
    """In the child before it runs: the sent signals at their default action, no core file, and
    a process group of its own, which the tests signal as a terminal's Ctrl+C does."""
    for number in SENT_SIGNALS:
        signal.signal(number, signal.SIG_DFL)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    os.setpgid(0, 0)


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(word) for word in f.read().split()]
    except OSError:
        return []


def running(pid):
    """Whether pid is a process not yet ended (a zombie has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class ManyFiles(unittest.TestCase):
    def setUp(self):
        if len(os.sched_getaffinity(0)) < 2:
            self.skipTest("one processor: no workers to compare with one process")
        self.work = os.path.realpath(tempfile.mkdtemp(prefix="glyph2png-workers-"))
        self.addCleanup(shutil.rmtree, self.work, True)
        for name in EXAMPLES:
            shutil.copyfile(os.path.join(harness.source_dir(), "examples", name), os.path.join(self.work, name))
        for name, content in FAILING.items():
            if content is not None:
                with open(os.path.join(self.work, name), "wb") as f:
                    f.write(content)

    def run_tool(self, args, processors=None, stderr=subprocess.PIPE):
        # taskset to one processor: one process converts them all, one after another.
        prefix = ["taskset", "-c", str(processors)] if processors is not None else []
        return subprocess.run([*prefix, glyph2png(), *args], cwd=self.work, env=harness.without_display(),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr,
                              timeout=RUN_TIMEOUT_SECONDS)

    def folder(self, name):
        """name's files and their bytes."""
        found = {}
        for entry in sorted(os.listdir(os.path.join(self.work, name))):
            with open(os.path.join(self.work, name, entry), "rb") as f:
                found[entry] = f.read()
        return found

    def test_twelve_files_say_and_write_what_each_alone_does(self):
        os.mkdir(os.path.join(self.work, "all"))
        os.mkdir(os.path.join(self.work, "one"))
        together = self.run_tool(["-d", "all", *TWELVE])
        said = b""
        statuses = []
        for name in TWELVE:
            alone = self.run_tool(["-d", "one", name])
            said += alone.stderr
            statuses.append(alone.returncode)
        self.assertEqual(statuses.count(1), len(FAILING))
        self.assertEqual((together.returncode, together.stderr), (1, said))
        # Each failing FILE said its line, in FILE order.
        lines = said.decode().splitlines()
        self.assertEqual([next(i for i, line in enumerate(lines) if name in line) for name in FAILING],
                         sorted(next(i for i, line in enumerate(lines) if name in line) for name in FAILING))
        self.assertEqual(self.folder("all"), self.folder("one"))
        self.assertEqual(sorted(self.folder("all")), sorted(name + ".png" for name in EXAMPLES))

    def test_one_process_and_the_workers_make_the_same_gallery(self):
        runs = {}
        out = os.path.join(self.work, "out")
        for processors in (0, None):
            shutil.rmtree(out, True)
            os.mkdir(out)
            done = self.run_tool(["--gallery", "-d", "out", *TWELVE], processors)
            runs[processors] = (done.returncode, done.stderr, self.folder("out"))
        self.assertEqual(runs[None], runs[0])
        self.assertEqual(runs[None][0], 1)
        self.assertIn("index.html", runs[None][2])

    def test_the_progress_line_counts_the_files_in_order(self):
        main, side = pty.openpty()
        try:
            process = subprocess.Popen([glyph2png(), *TWELVE], cwd=self.work, env=harness.without_display(),
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=side)
        finally:
            os.close(side)
        shown = b""
        try:
            while chunk := os.read(main, 4096):
                shown += chunk
        except OSError:  # the terminal's other side closed with the program
            pass
        os.close(main)
        self.assertEqual(process.wait(timeout=RUN_TIMEOUT_SECONDS), 1)
        counted = [(int(done), name.decode()) for done, name in
                   re.findall(rb"glyph2png: (\d+) of 12 done: ([^\r\n\x1b]+)", shown)]
        self.assertEqual(counted, list(enumerate(TWELVE)))
        self.assertTrue(shown.endswith(b"\r\x1b[K"), shown[-80:])


class Interrupted(unittest.TestCase):
    """A signal that ends a many-file run ends every worker and leaves in the folder no name but
    whole PNGs, also where the file system makes no unnamed file and each partial file has a name."""

    timeout_seconds = 300

    def setUp(self):
        if len(os.sched_getaffinity(0)) < 2:
            self.skipTest("one processor: no workers")
        self.work = os.path.realpath(tempfile.mkdtemp(prefix="glyph2png-workers-"))
        self.addCleanup(shutil.rmtree, self.work, True)
        picture = os.urandom(LARGE_COLUMNS * LARGE_ROWS * 2)
        self.inputs = [f"wide{i:02}.bin" for i in range(12)]
        for name in self.inputs:
            with open(os.path.join(self.work, name), "wb") as f:
                f.write(picture)
        os.mkdir(os.path.join(self.work, "out"))

    def writing(self, pids):
        """Whether any of pids holds a file open in the output folder."""
        for pid in pids:
            try:
                links = [os.readlink(f"/proc/{pid}/fd/{fd}") for fd in os.listdir(f"/proc/{pid}/fd")]
            except OSError:  # a process or descriptor gone meanwhile
                continue
            if any(link.startswith(os.path.join(self.work, "out") + "/") for link in links):
                return True
        return False

    def test_no_signal_leaves_a_partial_file(self):
        env = harness.without_display(LD_PRELOAD=harness.binary("GLYPH2PNG_FAIL_CALLS_BIN"),
                                      GLYPH2PNG_FAIL_CALLS="tmpfile")
        # (signal, to the whole process group as Ctrl+C sends it, or to glyph2png alone)
        cases = ((signal.SIGINT, True), (signal.SIGINT, False), (signal.SIGTERM, False), (signal.SIGKILL, False))
        for number, to_group in cases:
            with self.subTest(signal=signal.Signals(number).name, to_group=to_group):
                for name in os.listdir(os.path.join(self.work, "out")):
                    os.remove(os.path.join(self.work, "out", name))
                process = subprocess.Popen([glyph2png(), "-c", str(LARGE_COLUMNS), "-d", "out", *self.inputs],
                                           cwd=self.work, env=env, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                           preexec_fn=default_signals)
                deadline = time.monotonic() + RUN_TIMEOUT_SECONDS
                workers = []
                while not self.writing(workers):
                    self.assertIsNone(process.poll(), "glyph2png ended before its workers wrote")
                    self.assertLess(time.monotonic(), deadline)
                    workers = children(process.pid)
                    time.sleep(0.002)
                self.assertGreater(len(workers), 1)
                if to_group:
                    os.killpg(process.pid, number)
                else:
                    os.kill(process.pid, number)
                _, stderr = process.communicate(timeout=RUN_TIMEOUT_SECONDS)
                self.assertEqual(process.returncode, -number, stderr)
                for pid in workers:
                    while running(pid):
                        self.assertLess(time.monotonic(), deadline, f"worker {pid} still runs")
                        time.sleep(0.01)
                for name in os.listdir(os.path.join(self.work, "out")):
                    self.assertIn(name, [f + ".png" for f in self.inputs])
                    with Image.open(os.path.join(self.work, "out", name)) as image:
                        image.load()
                        self.assertEqual(image.size, (LARGE_COLUMNS * 8, LARGE_ROWS * 16))


if __name__ == "__main__":
    unittest.main()
