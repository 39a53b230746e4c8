"""glyph2png's blinking pictures as Pillow reads them: two frames, their durations, their pixels."""
import os
import random
import resource
import subprocess
import sys
import tempfile

try:
    from PIL import Image, ImageChops
except ImportError:
    print("Pillow is not installed (python3-pil)")
    sys.exit(77)

PHASE_MS = 16 * 1000 / 70  # 16 retraces at 70 Hz
SIZE_RATIO_LIMIT = 2.1
PEAK_MEMORY_BYTES = 256 << 20  # as for a still picture of the largest size
ICE_BIT = 0x01

# Row 0: "Hello " then blinking "BLINK" (red on blue) at columns 6-10; row 1 blinks nowhere.
FIXTURE = (b"\x1b[0mHello \x1b[5;31;44mBLINK\x1b[0m world\r\n"
           b"\x1b[1;33mstill \x1b[42m text\x1b[0m\r\n")
BLINK_BOX = (6 * 8, 0, 11 * 8, 16)  # left, top, right, bottom in pixels, 8 x 16 cells
BLINK_BACKGROUND = (0, 0, 0xAA)


def convert(program, source, output, *options):
    subprocess.run([program, "-q", *options, "-o", output, source], check=True)
    return Image.open(output)


def frames_of(image):
    frames = []
    for index in range(getattr(image, "n_frames", 1)):
        image.seek(index)
        frames.append((image.convert("RGB").copy(), image.info.get("duration")))
    return frames


def made_to_blink(path, folder):
    """A copy of a sample with blinking cells, or None for a format that always has iCE colours:
    its SAUCE record's iCE flag cleared, then an ANSI file's bold yellow blinking too, and a BIN
    file's first five rows given the blink bit."""
    data = bytearray(open(path, "rb").read())
    record = len(data) - 128
    if record >= 0 and data[record:record + 7] == b"SAUCE00":
        data[record + 105] &= ~ICE_BIT & 0xFF
    else:
        record = len(data)
    if path.endswith(".ans"):
        art = bytes(data[:record]).replace(b"\x1b[1;33m", b"\x1b[1;5;33m")
        data = bytearray(art) + data[record:]
    elif path.endswith(".bin"):
        for attribute in range(1, min(record, 80 * 2 * 5), 2):
            data[attribute] |= 0x80
    else:
        return None
    copy = os.path.join(folder, "blink-" + os.path.basename(path))
    open(copy, "wb").write(bytes(data))
    return copy


def main():
    program, examples = sys.argv[1], sys.argv[2]
    # A sanitized program's memory is the sanitizer's as much as its own: its peak is not measured.
    sanitized = "--sanitized" in sys.argv[3:]
    failures = []
    with tempfile.TemporaryDirectory(prefix="glyph2png-apng-") as folder:
        source = os.path.join(folder, "blink.ans")
        open(source, "wb").write(FIXTURE)
        animated = os.path.join(folder, "blink.png")
        still = os.path.join(folder, "still.png")
        frames = frames_of(convert(program, source, animated))
        still_frames = frames_of(convert(program, source, still, "--still"))
        if len(frames) != 2 or len(still_frames) != 1:
            failures.append(f"{len(frames)} frames and {len(still_frames)} still, not 2 and 1")
        else:
            for index, (_, duration) in enumerate(frames):
                if duration is None or abs(duration - PHASE_MS) > 0.01:
                    failures.append(f"frame {index} lasts {duration} ms, not {PHASE_MS:.2f}")
            if ImageChops.difference(frames[0][0], still_frames[0][0]).getbbox() is not None:
                failures.append("frame 0 is not the still picture")
            changed = ImageChops.difference(frames[0][0], frames[1][0]).getbbox()
            if changed is None or not (changed[0] >= BLINK_BOX[0] and changed[1] >= BLINK_BOX[1] and
                                       changed[2] <= BLINK_BOX[2] and changed[3] <= BLINK_BOX[3]):
                failures.append(f"frame 1 differs at {changed}, not within the blinking cells {BLINK_BOX}")
            hidden = frames[1][0].crop(BLINK_BOX).getcolors()
            if hidden is None or [colour for _, colour in hidden] != [BLINK_BACKGROUND]:
                failures.append(f"the blinking cells of frame 1 show {hidden}, not their background alone")
            if Image.open(animated).info.get("loop") != 0:
                failures.append("the animation does not play forever")
        ice_frames = frames_of(convert(program, source, os.path.join(folder, "ice.png"), "-i"))
        if len(ice_frames) != 1:
            failures.append(f"-i gives {len(ice_frames)} frames")

        # The size the second frame costs, on the fixture and on the samples made to blink.
        measured = [("the fixture", animated, still)]
        for name in sorted(os.listdir(examples)):
            copy = made_to_blink(os.path.join(examples, name), folder)
            if copy is None:
                continue
            out = os.path.join(folder, name + ".png")
            out_still = os.path.join(folder, name + ".still.png")
            if len(frames_of(convert(program, copy, out))) == 2:
                convert(program, copy, out_still, "--still")
                measured.append((name + " made to blink", out, out_still))
        for name, out, out_still in measured:
            ratio = os.path.getsize(out) / os.path.getsize(out_still)
            print(f"{name}: {os.path.getsize(out)} bytes animated, {os.path.getsize(out_still)} still, x{ratio:.2f}")
            if ratio > SIZE_RATIO_LIMIT:
                failures.append(f"{name}: the animation is {ratio:.2f} times the still's bytes")
        # The widest picture accepted, 4096 x 1024 random cells (half of them blinking), as two
        # frames into a stream, within the still picture's memory. Nothing of the PNG is held
        # here: a child's peak counts this process's own, as its fork starts as a copy of it.
        wide = os.path.join(folder, "wide.bin")
        with open(wide, "wb") as f:
            f.write(random.Random(3).randbytes(4096 * 1024 * 2))
        run = subprocess.run([program, "-q", "-c", "4096", "-o", "-", wide], stdout=subprocess.DEVNULL)
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
        print(f"wide.bin: status {run.returncode}, peak {peak >> 20} MiB")
        if run.returncode != 0 or (peak >= PEAK_MEMORY_BYTES and not sanitized):
            failures.append(f"4096 x 1024 blinking cells: status {run.returncode}, peak {peak >> 20} MiB")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
