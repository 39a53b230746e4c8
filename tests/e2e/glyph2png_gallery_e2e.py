"""End-to-end tests of glyph2png's --max-width, --thumbnails and --gallery: the real converter's
shrunk PNGs against block means of its full ones, its peak memory on the tallest scene picture,
and the gallery page opened in headless Chromium."""
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import unittest
import zipfile

from PIL import Image

import harness

RUN_TIMEOUT_SECONDS = 120
BROWSER_TIMEOUT_SECONDS = 90
TRY_HELP = "Try 'glyph2png --help' for more information."
# The widest thumbnail a gallery draws when --thumbnails gives none.
GALLERY_THUMBNAIL_PIXELS = 320
# A thumbnail is cut at this many times its width.
TALLEST_RATIO = 2
# Peak memory moves by about half a MiB from one run to the next (the allocator, the threads'
# timing): a shrunk conversion may take that much over the full one's and still take no more.
MEMORY_NOISE_KIB = 1024
MEMORY_RUNS = 3


def run(args, cwd, timeout=RUN_TIMEOUT_SECONDS):
    return subprocess.run([harness.binary("GLYPH2PNG_BIN"), *args], cwd=cwd, env=harness.without_display(),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)


def shrunk_size(width, height, most, top):
    """(width, height, source rows) as the README says: N wide, the height in proportion rounded
    half up, at least 1; a thumbnail cut at twice its width."""
    w = min(width, most)
    h = max(1, (2 * height * w + width) // (2 * width))
    rows = height
    if top and h > TALLEST_RATIO * w:
        h = TALLEST_RATIO * w
        rows = min(height, (2 * h * width + w) // (2 * w))
    return w, h, rows


def to_linear(byte):
    s = byte / 255.0
    return s / 12.92 if s <= 0.04045 else ((s + 0.055) / 1.055) ** 2.4


def to_srgb(linear):
    s = 12.92 * linear if linear <= 0.0031308 else 1.055 * linear ** (1 / 2.4) - 0.055
    return round(s * 255.0)


LINEAR = [to_linear(b) for b in range(256)]


def box_filter_misses(full, small, rows):
    """The pixels of small (RGB) more than 1 from the linear-light mean of their block of the
    first rows of full (RGB): (x, y, expected, got), at most a few."""
    width, _ = full.size
    w, h = small.size
    source = full.tobytes()
    got = small.tobytes()
    misses = []
    for y in range(h):
        y0, y1 = y * rows // h, (y + 1) * rows // h
        for x in range(w):
            x0, x1 = x * width // w, (x + 1) * width // w
            sums = [0.0, 0.0, 0.0]
            for sy in range(y0, y1):
                base = sy * width * 3
                for sx in range(x0, x1):
                    at = base + sx * 3
                    sums[0] += LINEAR[source[at]]
                    sums[1] += LINEAR[source[at + 1]]
                    sums[2] += LINEAR[source[at + 2]]
            count = (y1 - y0) * (x1 - x0)
            expected = tuple(to_srgb(s / count) for s in sums)
            pixel = tuple(got[(y * w + x) * 3:(y * w + x) * 3 + 3])
            if any(abs(e - g) > 1 for e, g in zip(expected, pixel)):
                misses.append((x, y, expected, pixel))
                if len(misses) >= 5:
                    return misses
    return misses


def sauce(title="", author="", group="", date="", columns=80, rows=25):
    """A SAUCE record of an ANSI file, EOF byte first."""
    def field(text, size):
        return text.encode("cp437")[:size].ljust(size, b" ")
    record = (b"SAUCE00" + field(title, 35) + field(author, 20) + field(group, 20) + field(date, 8) +
              (0).to_bytes(4, "little") + bytes([1, 1]) + columns.to_bytes(2, "little") +
              rows.to_bytes(2, "little") + bytes(4) + bytes([0, 0]) + bytes(22))
    assert len(record) == 128
    return b"\x1a" + record


def ansi_rows(rows, seed=1):
    """An 80-column ANSI picture of so many rows, each a colour of its own and random glyphs, with
    no line ends: every row wraps after its 80th glyph."""
    pick = random.Random(seed)
    glyphs = b"ABCDEFGHIJ #@%&*\xb0\xb1\xb2\xdb"
    out = bytearray()
    for row in range(rows):
        out += b"\x1b[%d;%dm" % (30 + row % 8, 40 + (row // 8) % 8)
        out += bytes(pick.choice(glyphs) for _ in range(80))
    return bytes(out)


def peak_kib(args, cwd):
    """The peak resident memory of one glyph2png run and the children it waited for, in KiB, as
    getrusage reports it to a parent of its own; the run must succeed."""
    measure = ("import resource, subprocess, sys\n"
               "done = subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL)\n"
               "print(done.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    done = subprocess.run([sys.executable, "-c", measure, harness.binary("GLYPH2PNG_BIN"), *args], cwd=cwd,
                          env=harness.without_display(), capture_output=True, timeout=RUN_TIMEOUT_SECONDS, check=True)
    status, kib = done.stdout.decode().split()
    if status != "0":
        raise AssertionError(f"glyph2png {args} ended with {status}: {done.stderr!r}")
    return int(kib)


class Work(unittest.TestCase):
    """glyph2png in a folder of its own."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="glyph2png-gallery-e2e-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def path(self, *names):
        return os.path.join(self.work, *names)

    def copy_example(self, name, as_name=None):
        shutil.copyfile(os.path.join(harness.source_dir(), "examples", name), self.path(as_name or name))
        return as_name or name

    def write(self, name, data):
        with open(self.path(name), "wb") as out:
            out.write(data)
        return name

    def converted(self, *args):
        done = run(args, self.work)
        self.assertEqual((done.returncode, done.stderr), (0, b""), args)
        return done

    def image(self, name):
        with Image.open(self.path(name)) as image:
            image.load()
            return image.copy()


class Thumbnails(Work):
    def test_sizes_are_exact(self):
        # sunset.ans: 720 x 400 (9-pixel cells); tall.ans: 640 x 5120; boxes.asc: 320 x 112.
        cases = [("sunset.ans", 320), ("sunset.ans", 100), ("sunset.ans", 719), ("sunset.ans", 1000),
                 ("tall.ans", 320), ("tall.ans", 33), ("boxes.asc", 7), ("boxes.asc", 1)]
        for name, most in cases:
            with self.subTest(name=name, most=most):
                self.copy_example(name)
                self.converted(f"--thumbnails={most}", name)
                full = self.image(name + ".png")
                thumb = self.image(name + ".thumb.png")
                width, height, _ = shrunk_size(*full.size, most, top=True)
                self.assertEqual(thumb.size, (width, height))
                self.converted(f"--max-width={most}", "-o", "narrow.png", name)
                self.assertEqual(self.image("narrow.png").size, shrunk_size(*full.size, most, top=False)[:2])

    def test_each_pixel_is_its_blocks_mean_of_the_full_picture(self):
        for name, most in [("sunset.ans", 320), ("sunset.ans", 123), ("tall.ans", 150), ("tiles.bin", 200),
                           ("colours.asc", 100)]:
            with self.subTest(name=name, most=most):
                self.copy_example(name)
                self.converted(f"--thumbnails={most}", name)
                full = self.image(name + ".png").convert("RGB")
                thumb = self.image(name + ".thumb.png")
                self.assertEqual(thumb.mode, "RGB")
                _, _, rows = shrunk_size(*full.size, most, top=True)
                self.assertEqual(box_filter_misses(full, thumb, rows), [])

    def test_max_width_shrinks_the_picture_itself_whole(self):
        self.copy_example("tall.ans")
        self.converted("--max-width=64", "tall.ans")
        narrow = self.image("tall.ans.png")
        self.assertEqual(narrow.size, (64, 512))
        self.converted("-o", "full.png", "tall.ans")
        full = self.image("full.png").convert("RGB")
        self.assertEqual(box_filter_misses(full, narrow, full.size[1]), [])
        self.assertFalse(os.path.exists(self.path("tall.ans.thumb.png")))

    def test_thumbnails_follow_the_outputs(self):
        self.copy_example("sunset.ans")
        os.mkdir(self.path("out"))
        for args, written in [(["-o", "pic.PNG"], ["pic.PNG", "pic.thumb.png"]),
                              (["-o", "pic"], ["pic", "pic.thumb.png"]),
                              (["-d", "out"], ["out/sunset.ans.png", "out/sunset.ans.thumb.png"])]:
            with self.subTest(args=args):
                self.converted("--thumbnails=50", *args, "sunset.ans")
                for name in written:
                    self.assertTrue(os.path.exists(self.path(name)), name)
                self.assertEqual(self.image(written[1]).size[0], 50)

    def test_the_tallest_picture_takes_no_more_memory_shrunk(self):
        # 80 x 52428 cells, the most glyph2png draws: 640 x 838848 pixels in its full PNG.
        self.write("big.ans", ansi_rows(52428))
        full, narrow, thumbs = [], [], []
        for _ in range(MEMORY_RUNS):
            full.append(peak_kib(["-o", "full.png", "big.ans"], self.work))
            narrow.append(peak_kib(["--max-width=320", "-o", "narrow.png", "big.ans"], self.work))
            thumbs.append(peak_kib(["--thumbnails=320", "-o", "both.png", "big.ans"], self.work))
        self.assertEqual(self.image("narrow.png").size, (320, 419424))
        self.assertEqual(self.image("both.thumb.png").size, (320, 640))
        measured = f"full {full} KiB, --max-width=320 {narrow} KiB, --thumbnails=320 {thumbs} KiB"
        self.assertLessEqual(statistics.median(narrow), statistics.median(full) + MEMORY_NOISE_KIB, measured)
        self.assertLessEqual(statistics.median(thumbs), statistics.median(full) + MEMORY_NOISE_KIB, measured)

    test_the_tallest_picture_takes_no_more_memory_shrunk.timeout_seconds = 300

    def test_nonsense_combinations_are_refused(self):
        self.copy_example("sunset.ans")
        self.copy_example("tiles.bin")
        os.mkdir(self.path("other"))
        self.copy_example("font.xb", "other/font.xb")
        cases = [
            (["--thumbnails=10", "-o", "-", "sunset.ans"], "--thumbnails writes a file beside each PNG"),
            (["--gallery", "-o", "x.png", "sunset.ans"], "--gallery writes each picture under its own name"),
            (["--gallery", "-d", ".", "-"], "standard input has none"),
            (["--sauce", "--max-width=10", "sunset.ans"], "--sauce draws nothing"),
            (["--max-width=0", "sunset.ans"], "--max-width takes a width in pixels"),
            (["--thumbnails=16385", "sunset.ans"], "--thumbnails takes a width in pixels"),
            (["--gallery", "sunset.ans", "other/font.xb"], "more than one folder"),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                done = run(args, self.work)
                self.assertEqual(done.returncode, 2)
                lines = done.stderr.decode().splitlines()
                self.assertEqual(len(lines), 2, lines)
                self.assertIn(said, lines[0])
                self.assertEqual(lines[1], TRY_HELP)
        self.assertEqual(sorted(os.listdir(self.work)), ["other", "sunset.ans", "tiles.bin"])


# The test's own page, never the gallery: it opens the gallery in a frame and, once all is loaded,
# writes what it finds there (each image's size as decoded, each link's path, the scripts) as JSON
# into its body, for --dump-dom to print.
CHECK_PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>check</title></head><body>
<iframe id="page" src="%s" width="1200" height="900"></iframe><pre id="found"></pre>
<script>
window.addEventListener("load", function () {
  var d = document.getElementById("page").contentDocument;
  var found = {images: [], links: [], scripts: d.querySelectorAll("script").length, fields: []};
  d.querySelectorAll("img").forEach(function (img) {
    found.images.push({path: decodeURIComponent(new URL(img.src).pathname), alt: img.alt,
                       complete: img.complete, width: img.naturalWidth, height: img.naturalHeight});
  });
  d.querySelectorAll("a").forEach(function (a) { found.links.push(decodeURIComponent(new URL(a.href).pathname)); });
  d.querySelectorAll("dd").forEach(function (dd) { found.fields.push(dd.textContent); });
  found.title = d.title;
  document.getElementById("found").textContent = JSON.stringify(found);
});
</script></body></html>
"""


def chromium():
    return shutil.which("chromium") or shutil.which("chromium-browser")


def browser(args, timeout=BROWSER_TIMEOUT_SECONDS):
    """Headless Chromium with a profile of its own; its standard output."""
    profile = tempfile.mkdtemp(prefix="glyph2png-chromium-")
    try:
        done = subprocess.run([chromium(), "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                               f"--user-data-dir={profile}", *args], env=harness.without_display(),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
        return done.stdout
    finally:
        shutil.rmtree(profile, True)


class GalleryArt(Work):
    """A folder of art for a page: the examples, an odd name, a hostile title, a FILE_ID.DIZ."""
    HOSTILE_TITLE = "<script>alert('x')</script>"
    ODD_NAME = "a b#c%d?.ans"

    def setUp(self):
        super().setUp()
        os.mkdir(self.path("art"))
        for name in ("sunset.ans", "tall.ans", "tiles.bin", "font.xb", "boxes.asc"):
            self.copy_example(name, os.path.join("art", name))
        self.copy_example("sunset.ans", os.path.join("art", self.ODD_NAME))
        self.write(os.path.join("art", "hostile.ans"),
                   b"\x1b[1;31mHello <b>&amp;</b>\r\n" + sauce(title=self.HOSTILE_TITLE, author="A & B",
                                                                    group="G\"roup", date="19960501", rows=1))
        self.write(os.path.join("art", "FILE_ID.DIZ"), b"\x1b[1;33mA pack of samples\r\n\x1b[0m  by the tests\r\n")
        self.write(os.path.join("art", "README.md"), b"not art, passed over\n")
        self.write(os.path.join("art", ".hidden.ans"), b"hidden\n")

    def found_in_browser(self, page):
        check = self.path("check.html")
        with open(check, "w") as out:
            out.write(CHECK_PAGE % ("file://" + page))
        dom = browser(["--allow-file-access-from-files", "--virtual-time-budget=10000", "--dump-dom",
                       "file://" + check]).decode()
        start = dom.find('<pre id="found">')
        self.assertNotEqual(start, -1, dom[:2000])
        text = dom[start + len('<pre id="found">'):dom.find("</pre>", start)]
        return json.loads(text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"').replace("&amp;", "&"))


class Gallery(GalleryArt):

    def test_the_page_parses_as_html5_without_an_error(self):
        try:
            import html5lib  # Debian's python3-html5lib: WHATWG's parsing rules, every error raised
        except ImportError:
            self.skipTest("no html5lib (Debian's package python3-html5lib)")
        self.converted("--gallery", "art")
        with open(self.path("art", "index.html"), "rb") as page:
            document = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(page.read())
        self.assertEqual(document.get("lang"), "en")
        self.assertEqual(document.find("head/meta").get("charset"), "utf-8")
        self.assertEqual(document.findall(".//script"), [])
        images = document.findall(".//img")
        self.assertEqual(len(images), 8)
        for image in images:
            self.assertTrue(image.get("alt"), image.attrib)
            self.assertTrue(image.get("src"), image.attrib)
        fields = [dd.text for dd in document.findall(".//dd")]
        self.assertIn(self.HOSTILE_TITLE, fields)

    def test_a_folder_as_its_own_gallery(self):
        self.converted("--gallery", "art")
        names = sorted(os.listdir(self.path("art")))
        self.assertIn("index.html", names)
        self.assertNotIn("README.md.png", names)
        self.assertNotIn(".hidden.ans.png", names)
        with open(self.path("art", "index.html"), encoding="utf-8") as page:
            html = page.read()
        self.assertTrue(html.startswith('<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">'))
        self.assertNotIn("<script", html)
        self.assertIn("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;", html)
        self.assertIn('href="a%20b%23c%25d%3F.ans.png"', html)
        # FILE_ID.DIZ drawn whole at the top.
        self.assertLess(html.index('<img src="FILE_ID.DIZ.png"'), html.index('<ul class="pictures">'))
        thumb = self.image(os.path.join("art", "tall.ans.thumb.png"))
        self.assertEqual(thumb.size, (GALLERY_THUMBNAIL_PIXELS, TALLEST_RATIO * GALLERY_THUMBNAIL_PIXELS))

    def test_a_folder_with_no_art_writes_nothing(self):
        os.mkdir(self.path("empty"))
        self.write(os.path.join("empty", "notes.md"), b"no art\n")
        done = run(["--gallery", "empty"], self.work)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr.decode().splitlines(), ["glyph2png: no art files in empty: nothing converted"])
        self.assertEqual(os.listdir(self.path("empty")), ["notes.md"])
        self.assertFalse(os.path.exists(self.path("index.html")))

    @unittest.skipUnless(chromium(), "no chromium (Debian's package chromium)")
    def test_every_image_loads_in_a_browser_and_the_title_is_text(self):
        os.mkdir(self.path("out"))
        self.converted("--gallery", "-d", "out", "art")
        page = self.path("out", "index.html")
        found = self.found_in_browser(page)
        out = self.path("out")
        self.assertEqual(found["scripts"], 0)
        self.assertEqual(found["title"], "out")
        self.assertEqual(len(found["images"]), 8)  # FILE_ID.DIZ whole, 7 thumbnails
        for image in found["images"]:
            with self.subTest(image=image["path"]):
                self.assertTrue(image["complete"])
                with Image.open(image["path"]) as on_disk:
                    self.assertEqual((image["width"], image["height"]), on_disk.size)
                self.assertEqual(os.path.dirname(image["path"]), out)
        self.assertEqual(found["images"][0]["path"], os.path.join(out, "FILE_ID.DIZ.png"))
        # The odd name's thumbnail and both links reach its own files.
        self.assertIn(os.path.join(out, self.ODD_NAME + ".thumb.png"), [i["path"] for i in found["images"]])
        self.assertEqual(found["links"].count(os.path.join(out, self.ODD_NAME + ".png")), 2)
        for link in found["links"]:
            self.assertTrue(os.path.exists(link), link)
        self.assertIn(self.HOSTILE_TITLE, found["fields"])
        self.assertIn("A & B", found["fields"])
        self.assertIn('G"roup', found["fields"])
        self.assertIn("1996-05-01", found["fields"])
        # The check itself sees a broken image: one thumbnail taken away is one of no width.
        os.remove(self.path("out", "tall.ans.thumb.png"))
        broken = [i for i in self.found_in_browser(page)["images"] if i["width"] == 0]
        self.assertEqual([i["path"] for i in broken], [os.path.join(out, "tall.ans.thumb.png")])

    @unittest.skipUnless(chromium(), "no chromium (Debian's package chromium)")
    def test_the_page_screenshot_shows_the_thumbnails(self):
        self.converted("--gallery", "--thumbnails=200", "art")
        shot = self.path("shot.png")
        browser(["--hide-scrollbars", "--window-size=1000,800", f"--screenshot={shot}",
                 "file://" + self.path("art", "index.html")])
        with Image.open(shot) as image:
            self.assertEqual(image.size, (1000, 800))
            colours = image.convert("RGB").getcolors(1 << 20)
        # The page's own colours are a few greys and a link blue; the thumbnails bring thousands.
        self.assertGreater(len(colours), 1000)
        if os.environ.get("GLYPH2PNG_GALLERY_SHOT"):
            shutil.copyfile(shot, os.environ["GLYPH2PNG_GALLERY_SHOT"])


class PackGallery(GalleryArt):
    """The same art as a zip: its page in the pack's folder, its members' thumbnails."""
    EXAMPLES = ("sunset.ans", "tall.ans", "tiles.bin", "font.xb", "boxes.asc")
    # A member's name is text from the pack: markup in it must stay text on the page.
    HOSTILE_NAME = "<img src=x onerror=alert(1)>\"&'.ans"

    def pack_members(self):
        """(name in the pack, bytes): the examples twice over (enough members for the workers),
        the odd name inside a folder, the hostile title, and FILE_ID.DIZ last of all."""
        members = []
        for folder in ("", "again/"):
            for name in self.EXAMPLES:
                with open(self.path("art", name), "rb") as art:
                    members.append((folder + name, art.read()))
        for name in (os.path.join("sub dir", self.ODD_NAME), "hostile.ans", "FILE_ID.DIZ"):
            with open(self.path("art", os.path.basename(name)), "rb") as art:
                members.append((name, art.read()))
        with open(self.path("art", "boxes.asc"), "rb") as art:
            members.append((self.HOSTILE_NAME, art.read()))
        members.append(("setup.exe", b"MZ\x90\x00" + bytes(60)))
        return members

    def write_pack(self, name, members):
        with zipfile.ZipFile(self.path(name), "w", zipfile.ZIP_DEFLATED) as pack:
            for member, data in members:
                pack.writestr(member, data)

    def test_a_packs_page_goes_into_its_folder(self):
        members = self.pack_members()
        self.write_pack("pack.zip", members)
        os.mkdir(self.path("out"))
        done = run(["--gallery", "-d", "out", "pack.zip"], self.work)
        self.assertEqual(done.returncode, 0, done.stderr)
        art = len(members) - 1
        self.assertEqual(done.stderr.decode().splitlines(),
                         [f"glyph2png: pack.zip: {art} pictures converted, 1 member that is not art passed over"])
        # A pack alone has its page in its own folder, and none beside it.
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["pack"])
        with open(self.path("out", "pack", "index.html"), encoding="utf-8") as page:
            html = page.read()
        self.assertIn("<title>pack.zip</title>", html)
        self.assertNotIn("<script", html)
        self.assertIn("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;", html)
        self.assertIn('href="sub%20dir/a%20b%23c%25d%3F.ans.png"', html)
        self.assertIn('<a href="%3Cimg%20src%3Dx%20onerror%3Dalert%281%29%3E%22%26%27.ans.png">'
                      "&lt;img src=x onerror=alert(1)&gt;&quot;&amp;&#39;.ans</a>", html)
        self.assertNotIn("<img src=x", html)
        self.assertLess(html.index('<img src="FILE_ID.DIZ.png"'), html.index('<ul class="pictures">'))
        self.assertEqual(html.count("<li>"), art - 1)

    def test_files_and_packs_together_each_get_their_page(self):
        self.write_pack("pack.zip", self.pack_members())
        self.copy_example("boxes.asc")
        os.mkdir(self.path("shelf"))
        self.write_pack(os.path.join("shelf", "release.zip"), self.pack_members())
        self.copy_example("sunset.ans", os.path.join("shelf", "sunset.ans"))
        # (arguments, the plain FILEs' page and a picture on it, the packs' pages and their links)
        cases = [
            (["boxes.asc", "pack.zip"], "index.html", "boxes.asc.png", {"pack/index.html": "pack/index.html"}),
            (["shelf"], "shelf/index.html", "sunset.ans.png", {"shelf/release/index.html": "release/index.html"}),
            (["-d", "out", "boxes.asc", "shelf"], "out/index.html", "boxes.asc.png",
             {"out/release/index.html": "release/index.html"}),
            # A pack's page outside the plain page's folder is written, and not linked.
            (["shelf/sunset.ans", "pack.zip"], "shelf/index.html", "sunset.ans.png", {"pack/index.html": None}),
        ]
        os.mkdir(self.path("out"))
        for args, plain_page, link, pack_pages in cases:
            with self.subTest(args=args):
                done = run(["-q", "--gallery", *args], self.work)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                with open(self.path(plain_page), encoding="utf-8") as page:
                    plain = page.read()
                # The plain FILEs' page shows the FILEs (one here), the pack's page its members.
                pictures = plain[plain.index('<ul class="pictures">'):]
                pictures = pictures[:pictures.index("</ul>")]
                self.assertEqual(pictures.count("<li>"), 1 if "-d" not in args else 2)
                self.assertIn(f'href="{link}"', plain)
                for pack_page, pack_link in pack_pages.items():
                    with open(self.path(pack_page), encoding="utf-8") as page:
                        self.assertIn('href="again/boxes.asc.png"', page.read())
                    if pack_link:
                        self.assertIn(f'<ul class="packs">\n<li><a href="{pack_link}">', plain)
                    else:
                        self.assertNotIn('class="packs"', plain)
                    os.remove(self.path(pack_page))
                os.remove(self.path(plain_page))

    def test_members_thumbnails_are_those_of_their_files_one_by_one(self):
        members = self.pack_members()
        # Fewer members than the workers take, and enough: each writes its own thumbnails.
        for name, taken in (("few.zip", members[:4]), ("many.zip", members)):
            with self.subTest(pack=name):
                self.write_pack(name, taken)
                stem = os.path.splitext(name)[0]
                options = ["-q", "--thumbnails=120", "--max-width=500"]
                self.converted(*options, name)
                by_folder = {}
                for member, data in taken:
                    if member.endswith(".exe"):
                        continue
                    folder = os.path.join("one", stem, os.path.dirname(member))
                    os.makedirs(self.path(folder), exist_ok=True)
                    self.write(os.path.join(folder, os.path.basename(member)), data)
                    by_folder.setdefault(folder, []).append(os.path.join(folder, os.path.basename(member)))
                for folder, files in by_folder.items():
                    self.converted(*options, *files)
                for member, _ in taken:
                    if member.endswith(".exe"):
                        continue
                    for written in (member + ".png", member + ".thumb.png"):
                        with open(self.path("one", stem, written), "rb") as one, \
                                open(self.path(stem, written), "rb") as packed:
                            self.assertEqual(packed.read(), one.read(), written)

    @unittest.skipUnless(chromium(), "no chromium (Debian's package chromium)")
    def test_a_packs_page_loads_every_image_in_a_browser(self):
        members = self.pack_members()
        self.write_pack("pack.zip", members)
        self.converted("-q", "--gallery", "pack.zip")
        folder = self.path("pack")
        found = self.found_in_browser(os.path.join(folder, "index.html"))
        self.assertEqual(found["scripts"], 0)
        self.assertEqual(found["title"], "pack.zip")
        self.assertEqual(len(found["images"]), len(members) - 1)  # FILE_ID.DIZ whole, the rest thumbnails
        for image in found["images"]:
            with self.subTest(image=image["path"]):
                self.assertTrue(image["complete"])
                self.assertGreater(image["width"], 0)
                with Image.open(image["path"]) as on_disk:
                    self.assertEqual((image["width"], image["height"]), on_disk.size)
                self.assertTrue(image["path"].startswith(folder + "/"), image["path"])
        # FILE_ID.DIZ, last in the pack, first at the top.
        self.assertEqual(found["images"][0]["path"], os.path.join(folder, "FILE_ID.DIZ.png"))
        odd = os.path.join(folder, "sub dir", self.ODD_NAME)
        self.assertIn(odd + ".thumb.png", [i["path"] for i in found["images"]])
        self.assertEqual(found["links"].count(odd + ".png"), 2)
        for link in found["links"]:
            self.assertTrue(os.path.exists(link), link)
        self.assertIn(self.HOSTILE_TITLE, found["fields"])
        self.assertIn("1996-05-01", found["fields"])
        # The hostile name is one image's alt text, linked to its own files, and no element of its own.
        self.assertIn(self.HOSTILE_NAME, [i["alt"] for i in found["images"]])
        self.assertEqual(found["links"].count(os.path.join(folder, self.HOSTILE_NAME + ".png")), 2)
        if os.environ.get("GLYPH2PNG_PACK_GALLERY_SHOT"):
            browser(["--hide-scrollbars", "--window-size=1000,800",
                     "--screenshot=" + os.environ["GLYPH2PNG_PACK_GALLERY_SHOT"], "file://" + folder + "/index.html"])


if __name__ == "__main__":
    unittest.main()
