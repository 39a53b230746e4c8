// The art scene's formats through the trial load, as the programs read them.
#include <sys/resource.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libtcod.hpp>

#include "canvas_checks.hpp"
#include "read_art.hpp"
#include "scene_pictures.hpp"
#include "path_loader.hpp"
#include "test_files.hpp"
#include "trial_load.hpp"

namespace consoleart {
namespace {

namespace sc = consoleart::scene;

// Here: the canvas's trip from the child, the frame checks against a lying child, the choice by
// name and by content for every format, the samples, and hostile files.

constexpr CellLimit any_picture{2048, 2048};

// Accepts every size, so a test that passes it depends on the trial's own checks and never on a
// size the caller turned down.
bool any_size(int, int) { return true; }

// The yardstick for the trip through the child: the same bytes parsed here, under the same
// scene_limits, with no child between. Whatever differs from the trial's canvas was then changed
// on the way.
sc::ParseResult parse_in_process(const std::string& bytes, Format format) {
  sc::Options options;
  options.format = scene_format(format);
  options.limits = scene_limits;
  return sc::parse(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), options);
}

// Every field of two canvases, one by one, so that a failure names it.
void expect_same_canvas(const sc::Canvas& got, const sc::Canvas& want) {
  EXPECT_EQ(got.format, want.format);
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.height, want.height);
  EXPECT_TRUE(got.cells == want.cells);
  EXPECT_EQ(got.font_kind, want.font_kind);
  // The font's fields are compared only when the wanted canvas brings its own font. For a built-in
  // kind the kind alone has to match.
  if (want.font_kind == sc::FontKind::file) {
    EXPECT_EQ(got.font.height, want.font.height);
    EXPECT_EQ(got.font.glyph_count, want.font.glyph_count);
    EXPECT_EQ(got.font.rows, want.font.rows);
  }
  EXPECT_EQ(got.cell_width, want.cell_width);
  EXPECT_TRUE(got.palette == want.palette);
  EXPECT_EQ(got.ice, want.ice);
  testing::expect_same_sauce(got.sauce, want.sauce);
}

// A loader that hands the child a canvas of its own making.
Loader canvas_loader(sc::Canvas canvas, std::string cut = {}) {
  // The canvas moves into shared ownership because the lambda may be copied along with its Loader.
  // Each copy then holds the same constant canvas, and it lives as long as the last of them.
  auto made = std::make_shared<const sc::Canvas>(std::move(canvas));
  Loader loader{[made, cut](TCOD_Console&, const LoadInput&) {
                  LoadReport report;
                  report.loaded = true;
                  report.canvas = made;
                  report.cut = cut;
                  return report;
                },
                static_cast<int>(Format::ansi)};
  // The same address space limit and the same lack of libtcod as a scene format, so the made-up
  // canvas travels under the conditions a parsed one would.
  loader.address_space_bytes = scene_address_space_bytes;
  loader.needs_libtcod = false;
  return loader;
}

// Runs one loader through the whole trial on a file of its own. The default content is a single
// byte, so the file is not empty; canvas_loader ignores what it holds. The directory goes when the
// function returns, so the result has to stand without the file.
LoadResult trial_of(const Loader& loader, const std::string& bytes = "x") {
  testing::TempDir dir;
  const std::string file = dir.file("any");
  testing::write_bytes(file, bytes);
  tcod::ConsolePtr current{TCOD_console_new(1, 1)};
  return testing::trial_load_file(current, file, std::vector<Loader>{loader}, any_size, default_load_limits);
}

// Every field set to something other than its default: a 512-glyph font 7 rows high, 9-pixel
// cells, a palette of its own, iCE, and SAUCE with every text at its field's length and 255 comments.
sc::Canvas every_field_set() {
  sc::Canvas canvas;
  canvas.format = sc::Format::xbin;
  canvas.width = 37;
  canvas.height = 5;
  for (int i = 0; i < canvas.width * canvas.height; ++i) {
    sc::Cell cell;
    // Steps of 7 reach past one byte within the 185 cells: cell 37 has glyph 259 and cell 73 has
    // glyph 511, the last of the font. A trip that kept only 8 bits of the glyph would show, and
    // the forged case with a built-in font needs these high glyphs.
    cell.glyph = static_cast<std::uint16_t>(i * 7 % 512);
    // The casts wrap, which is fine here: cell 184 has i * 3 = 552, stored as 40. The channels
    // differ from one another in nearly every cell, so swapped colours would be noticed.
    cell.fg = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 3)};
    cell.bg = {static_cast<std::uint8_t>(i * 5), static_cast<std::uint8_t>(i / 2), 0xEE};
    cell.blink = i % 3 == 0;
    canvas.cells.push_back(cell);
  }
  canvas.font_kind = sc::FontKind::file;
  canvas.font.height = 7;
  canvas.font.glyph_count = 512;
  // One byte for each row of each glyph, 512 * 7 = 3584 in all. The number must agree with the
  // height and glyph count set above, or the honest canvas would not be consistent.
  for (int i = 0; i < 512 * 7; ++i) canvas.font.rows.push_back(static_cast<std::uint8_t>(i * 13));
  canvas.cell_width = 9;
  for (int i = 0; i < 16; ++i) canvas.palette[i] = {static_cast<std::uint8_t>(i * 16), 1, static_cast<std::uint8_t>(255 - i)};
  canvas.ice = true;
  sc::Sauce& s = canvas.sauce;
  s.present = true;
  s.version = "00";
  s.title = std::string(35, 'T');
  // Bytes above 127, to show that the texts travel as raw bytes and not as something that must be
  // ASCII or UTF-8.
  s.author = std::string(20, '\xb0');
  s.group = "group";
  s.date = "20261219";
  // The top bit is set, so a size carried through a signed 32-bit number and widened would come
  // back different.
  s.file_size = 0xDEADBEEF;
  s.data_type = 6;
  s.file_type = 255;
  s.tinfo = {37, 5, 65535, 1};
  s.flags = 0x1F;
  s.font_name = std::string(22, 'F');
  // Even comments are empty and odd ones are 64 characters long, so a trip that loses the length
  // of an empty text would shift all that follow it.
  for (int i = 0; i < 255; ++i) s.comments.push_back(i % 2 ? std::string(64, static_cast<char>('a' + i % 26)) : "");
  return canvas;
}

TEST(SceneTrip, ACanvasComesBackFromTheChildWithEveryField) {
  const sc::Canvas sent = every_field_set();
  const LoadResult result = trial_of(canvas_loader(sent, "cut at 5 rows"));
  // ASSERT rather than EXPECT, because the lines below dereference the canvas, which is only there
  // after a load that succeeded.
  ASSERT_EQ(result.end, LoadEnd::loaded) << reason(result, default_load_limits);
  ASSERT_NE(result.canvas, nullptr);
  // A scene result comes back in canvas and leaves picture null; width and height are repeated in
  // the result itself and must agree with the canvas.
  EXPECT_EQ(result.picture, nullptr);
  EXPECT_EQ(result.width, 37);
  EXPECT_EQ(result.height, 5);
  EXPECT_EQ(result.cut, "cut at 5 rows");
  expect_same_canvas(*result.canvas, sent);
}

TEST(SceneTrip, EachSampleComesBackAsTheParserReadsItInProcess) {
  for (const examplegen::SceneSample& sample : examplegen::scene_samples()) {
    SCOPED_TRACE(sample.file_name);
    // The format comes from the sample's name and serves both sides, so the direct parse and the
    // trial's loader cannot disagree on it.
    const Format format = format_for(sample.file_name);
    const sc::ParseResult direct = parse_in_process(sample.bytes, format);
    ASSERT_TRUE(direct.ok()) << direct.failure.text;
    const LoadResult result = trial_of(loader_of(format), sample.bytes);
    ASSERT_EQ(result.end, LoadEnd::loaded) << reason(result, default_load_limits);
    ASSERT_NE(result.canvas, nullptr);
    expect_same_canvas(*result.canvas, direct.canvas);
  }
}

// A child that lies: its frame's header announces what no parser within the limits gives. The
// parent refuses it before making room for what it announces.
TEST(SceneTrip, AFrameNoParserMakesIsRefused) {
  // The lambdas in the table capture nothing, so they convert to this plain function pointer.
  struct Case {
    const char* label;
    void (*forge)(sc::Canvas&);
  };
  // Each case spoils one thing in a canvas that the trip test above shows to be accepted, so the
  // refusal is due to that change. The cells and font rows are left as they were: the first case
  // announces 4096 * 65535 = 268,431,360 cells but still holds 185. The built-in font case works
  // because some cells use glyphs up to 511.
  const Case cases[] = {
      {"more cells than the limit", [](sc::Canvas& c) { c.width = 4096; c.height = 65535; }},
      {"wider than the limit", [](sc::Canvas& c) { c.width = scene_limits.max_columns + 1; }},
      {"a height of none", [](sc::Canvas& c) { c.height = 0; }},
      {"a negative width", [](sc::Canvas& c) { c.width = -80; }},
      {"a font 33 rows high", [](sc::Canvas& c) { c.font.height = 33; }},
      {"a font of 300 glyphs", [](sc::Canvas& c) { c.font.glyph_count = 300; }},
      {"cells 10 pixels wide", [](sc::Canvas& c) { c.cell_width = 10; }},
      {"a glyph past the font", [](sc::Canvas& c) { c.font_kind = sc::FontKind::builtin_vga_8x16; }},
      {"no format", [](sc::Canvas& c) { c.format = sc::Format::unknown; }},
      {"a title past its field", [](sc::Canvas& c) { c.sauce.title = std::string(36, 'x'); }},
      {"a font name past its field", [](sc::Canvas& c) { c.sauce.font_name = std::string(23, 'x'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh canvas for each case, so one forgery does not carry over into the next.
    sc::Canvas canvas = every_field_set();
    c.forge(canvas);
    // RUSAGE_SELF leaves the child out, so this measures the parent, which is the side that must
    // not trust the header. The figure is a peak that never falls, so the difference is what this
    // case added to the highest use so far.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const LoadResult result = trial_of(canvas_loader(canvas));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(result.end, LoadEnd::bad_report) << reason(result, default_load_limits);
    EXPECT_EQ(result.canvas, nullptr);
    EXPECT_FALSE(result.complaint.empty());
    // The text shown to the user has to name this cause too, not just the end code.
    EXPECT_NE(reason(result, default_load_limits).find("no loader makes"), std::string::npos);
    // Nothing near the announced 2.6 GB was made room for (peak resident size in KiB).
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 << 10);
  }
}

TEST(SceneChoice, ByName) {
  struct Case {
    const char* name;
    Format format;
  };
  // Scene extensions match in any case, while .asc matches only in lower case: art.ASC falls
  // through to apf. An .asc earlier in the name wins over a later .ans. Near misses such as
  // art.ansi, art.xbin, a bare ans or art_bin count as no extension and get apf, the fallback.
  const Case cases[] = {
      {"art.ans", Format::ansi},     {"ART.ANS", Format::ansi},       {"x/y.Ans", Format::ansi},
      {"file_id.diz", Format::ansi}, {"FILE_ID.DIZ", Format::ansi},   {"release.nfo", Format::ansi},
      {"art.ice", Format::ansi},     {"art.bin", Format::bin},        {"ART.BIN", Format::bin},
      {"art.xb", Format::xbin},      {"art.XB", Format::xbin},        {"art.adf", Format::adf},
      {"art.idf", Format::idf},      {"art.pcb", Format::pcboard},    {"art.tnd", Format::tundra},
      {"art.TND", Format::tundra},   {"art.ans.asc", Format::asc},    {"art.asc.ans", Format::asc},
      {"art.ans.xp", Format::xp},    {"art.xb.apf", Format::apf},     {"art.ansi", Format::apf},
      {"ans", Format::apf},          {"art.xbin", Format::apf},       {"art.ASC", Format::apf},
      {"art_bin", Format::apf},      {"/dev/stdin", Format::apf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_for(c.name), c.format);
    // With no format forced, choose must settle on the same format as format_for.
    EXPECT_EQ(choose(c.name).format, c.format);
  }
  // Every format by its word, and the list a message gives.
  for (const Format format : every_format) EXPECT_EQ(format_named(name_of(format)), format) << name_of(format);
  EXPECT_EQ(format_names(), "asc, apf, xp, ansi, bin, xbin, adf, idf, pcboard or tundra");
  // The words are matched exactly: capitals fail, and so do extensions that are not also a
  // format's word, such as ans and xb.
  for (const char* word : {"ANSI", "ans", "xb", "png", "unknown"}) EXPECT_EQ(format_named(word), std::nullopt) << word;
}

TEST(SceneChoice, LooksLikeText) {
  struct Case {
    const char* label;
    std::string bytes;
    bool text;
  };
  std::string random;
  // Unsigned multiplication wraps, so this scatters the bytes yet gives the same 4096 on every run
  // and platform. A failure can be repeated.
  for (int i = 0; i < 4096; ++i) random += static_cast<char>((i * 2654435761u) >> 13);
  std::string controls_heavy;
  for (int i = 0; i < 64; ++i) controls_heavy += i % 8 == 0 ? "\x01" : "ab";
  // Strings with a NUL inside are built with an explicit length, since a plain literal would end
  // there. A NUL rules text out, except after SUB: only what comes before SUB is judged, so with
  // nothing before it there is no text either.
  const Case cases[] = {
      {"plain text", "hello\r\nworld\n", true},
      {"ANSI escapes and CP437", "\x1b[1;31m\xdb\xdb\xb0 \xc9\xcd\xbb\r\n", true},
      {"a NUL", std::string("text\0more", 9), false},
      {"a NUL after SUB", std::string("text\x1a\0\0SAUCE", 11), true},
      {"nothing before SUB", "\x1a" "SAUCE", false},
      {"empty", "", false},
      {"a smiley now and then", "\x01 hi there, friend \x02 and again, friend", true},
      {"control bytes in one of 5", controls_heavy, false},
      {"random bytes", random, false},
  };
  for (const Case& c : cases) EXPECT_EQ(looks_like_text(c.bytes), c.text) << c.label;
}

// The two steps the programs take: the name gives a choice, then the content decides which formats
// are tried and in what order.
std::vector<Format> formats_of(const std::string& name, const std::string& bytes) {
  return formats_to_try(choose(name), bytes);
}

// Throws for an unknown name, so a misspelt sample fails the test instead of comparing against
// nothing.
const examplegen::SceneSample& sample(const std::string& name) {
  for (const examplegen::SceneSample& s : examplegen::scene_samples()) {
    if (s.file_name == name) return s;
  }
  throw std::runtime_error("no sample " + name);
}

TEST(SceneChoice, ByContent) {
  using F = Format;
  const std::string asc = testing::read_bytes(testing::example_path("boxes.asc"));
  const std::string apf = testing::read_bytes(testing::example_path("boxes.apf"));
  const std::string xp = testing::read_bytes(testing::example_path("layers.xp"));
  // Byte 0 is 0 * 7 = 0, a NUL before any SUB, so these 600 bytes cannot pass for text, and they
  // carry no format's mark.
  std::string binary(600, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);
  const std::string text = "just some words\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Format> formats;
  };
  // The vectors are compared in order, because the order is the order of trial. Marks and text
  // weigh differently: a mark puts its format ahead of a scene name, while mere text changes
  // nothing there. The PCBoard sample is recognised under a name that says nothing, yet under
  // art.nfo it stays ANSI alone.
  const Case cases[] = {
      // A name that says nothing: the .apf loader first, as ever, then what the bytes are.
      {"/dev/stdin", sample("sunset.ans").bytes, {F::apf, F::ansi}},
      {"/dev/stdin", sample("tall.ans").bytes, {F::apf, F::ansi}},
      {"/dev/stdin", sample("tiles.bin").bytes, {F::apf, F::bin}},
      {"/dev/stdin", sample("font.xb").bytes, {F::apf, F::xbin}},
      {"/dev/stdin", sample("artworx.adf").bytes, {F::apf, F::adf}},
      {"/dev/stdin", sample("icedraw.idf").bytes, {F::apf, F::idf}},
      {"/dev/stdin", sample("bulletin.pcb").bytes, {F::apf, F::pcboard}},
      {"/dev/stdin", sample("tundra.tnd").bytes, {F::apf, F::tundra}},
      {"/dev/stdin", asc, {F::apf, F::asc}},
      {"/dev/stdin", apf, {F::apf}},
      {"/dev/stdin", xp, {F::apf, F::xp}},
      {"/dev/stdin", binary, {F::apf}},
      {"notes.txt", text, {F::apf, F::ansi}},
      // .asc: Ascii Paint's loader, then ANSI for text that is no Ascii Paint picture.
      {"art.asc", text, {F::asc, F::ansi}},
      {"art.asc", asc, {F::asc}},
      {"art.asc", std::string("ASCII-Paint v0.3\ncut"), {F::asc}},
      {"art.asc", binary, {F::asc}},
      {"art.asc", sample("font.xb").bytes, {F::asc, F::xbin}},
      // .xp: text does not outweigh the name, a mark does.
      {"art.xp", text, {F::xp}},
      {"art.xp", apf, {F::xp, F::apf}},
      // A scene name: that format, after the one the bytes are marked as when that is another.
      {"art.ans", text, {F::ansi}},
      {"art.ans", binary, {F::ansi}},
      {"art.ans", sample("font.xb").bytes, {F::xbin, F::ansi}},
      {"art.ans", asc, {F::asc, F::ansi}},
      {"art.bin", text, {F::bin}},
      {"art.bin", sample("tiles.bin").bytes, {F::bin}},
      {"art.xb", sample("tundra.tnd").bytes, {F::tundra, F::xbin}},
      {"art.pcb", sample("bulletin.pcb").bytes, {F::pcboard}},
      {"art.nfo", sample("bulletin.pcb").bytes, {F::ansi}},
      {"art.adf", sample("tiles.bin").bytes, {F::bin, F::adf}},
  };
  for (const Case& c : cases) {
    // The trace names the content as well, since many rows share /dev/stdin. substr stops at the
    // end of a shorter string.
    SCOPED_TRACE(std::string{c.name} + ", " + std::to_string(c.bytes.size()) + " bytes starting " +
                 c.bytes.substr(0, 8));
    EXPECT_EQ(formats_of(c.name, c.bytes), c.formats);
  }
  // Forced: that one alone.
  for (const Format format : every_format) EXPECT_EQ(formats_to_try(choose("art.ans", format), asc), std::vector<Format>{format});
}

// Each sample read as the programs read it: by its name, under a name that says nothing, and
// forced; the picture's size, cell and font as the format gives them.
TEST(SceneSamples, EachIsTheGeneratorsAndReadsByNameAndByContent) {
  struct Expected {
    const char* file;
    Format format;
    int width, height, cell_width, font_height;
    bool own_font;
  };
  const Expected expected[] = {
      {"sunset.ans", Format::ansi, 80, 25, 9, 16, false},   {"tall.ans", Format::ansi, 80, 320, 8, 16, false},
      {"tiles.bin", Format::bin, 80, 25, 8, 16, false},     {"font.xb", Format::xbin, 40, 12, 8, 12, true},
      {"artworx.adf", Format::adf, 80, 10, 8, 16, true},    {"icedraw.idf", Format::idf, 80, 12, 8, 16, true},
      {"bulletin.pcb", Format::pcboard, 80, 14, 8, 16, false}, {"tundra.tnd", Format::tundra, 80, 10, 8, 16, false},
  };
  // A sample added to the generator without a row here fails at once instead of going untested.
  ASSERT_EQ(std::size(expected), examplegen::scene_samples().size());
  testing::TempDir dir;
  ::testing::internal::CaptureStdout();
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.file);
    const std::string path = testing::example_path(e.file);
    // The example file on disk is held against the generator byte for byte, so the checks below
    // speak for both.
    EXPECT_EQ(testing::read_bytes(path), sample(e.file).bytes)
        << "differs from the generator's; regenerate with the glyphshow_examples target";
    // No extension, so the choice made from this name has to find the format from the content. The
    // file is overwritten on each round.
    const std::string unnamed = dir.file("picture");
    testing::write_bytes(unnamed, testing::read_bytes(path));
    for (const Choice& choice : {choose(path), choose(unnamed), choose(unnamed, e.format)}) {
      tcod::ConsolePtr current{TCOD_console_new(1, 1)};
      const Art art = read_art(current, choice.forced ? unnamed : path, choice, any_picture);
      ASSERT_EQ(art.result.end, LoadEnd::loaded) << reason(art.result, default_load_limits);
      ASSERT_NE(art.canvas, nullptr);
      EXPECT_EQ(art.format, e.format);
      // A sample that fits must not be reported as cut.
      EXPECT_EQ(art.warning, "");
      EXPECT_EQ(art.canvas->width, e.width);
      EXPECT_EQ(art.canvas->height, e.height);
      EXPECT_EQ(art.result.width, e.width);
      EXPECT_EQ(art.result.height, e.height);
      EXPECT_EQ(art.canvas->cell_width, e.cell_width);
      EXPECT_EQ(art.canvas->font_kind == sc::FontKind::file, e.own_font);
      // The font height is checked only for fonts that come with the file; the 16 in the other
      // rows is not compared.
      if (e.own_font) {
        EXPECT_EQ(art.canvas->font.height, e.font_height);
      }
    }
  }
  // Reading must print nothing. The capture replaces the process's standard output descriptor, so
  // output from a child that inherits it would show up here as well.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(SceneOptionsTest, ColumnsIceAndBitsReachTheParse) {
  const std::string art = "\x1b[5;41mAB";  // blink on red: a bright red background under iCE
  testing::TempDir dir;
  const std::string file = dir.file("a.ans");
  testing::write_bytes(file, art);
  Choice choice = choose(file);
  // One column makes the two letters wrap, A on the first row and B on the second, which is where
  // the 1 by 2 size below comes from.
  choice.scene.columns = 1;
  choice.scene.ice = sc::Ice::on;
  choice.scene.bits = 9;
  tcod::ConsolePtr current{TCOD_console_new(1, 1)};
  const Art read = read_art(current, file, choice, any_picture);
  ASSERT_NE(read.canvas, nullptr) << reason(read.result, default_load_limits);
  EXPECT_EQ(read.canvas->width, 1);
  EXPECT_EQ(read.canvas->height, 2);
  EXPECT_EQ(read.canvas->cell_width, 9);
  EXPECT_TRUE(read.canvas->ice);
  // 41 is a red background, entry 4 of the VGA palette. Under iCE the blink bit brightens the
  // background instead, which adds 8 and gives entry 12.
  EXPECT_EQ(read.canvas->at(0, 0).bg, sc::vga_palette()[12]);
  // Clears the columns and iCE set above, so that the second read differs from the file's own
  // wishes in the cell width alone.
  choice.scene = {};
  choice.scene.bits = 8;
  const Art eight = read_art(current, testing::example_path("sunset.ans"), choice, any_picture);
  ASSERT_NE(eight.canvas, nullptr);
  EXPECT_EQ(eight.canvas->cell_width, 8);  // SAUCE asks for 9
}

// Hostile files through the whole trial load, as the programs read them: each ends in a picture
// (with one line of warning when it is cut) or a reason, never a crash, a timeout or the memory limit.
struct Hostile {
  const char* name;
  std::string bytes;
  // Only the extension matters: it picks the format by name, and also the one that is forced in
  // the second round.
  const char* file_name;
  LoadEnd end;
  // Whether a warning is expected. It is looked at only when the end is loaded.
  bool cut;
};

// Puts a SAUCE record behind the art. With a comment_count of 0 or more it overwrites the count
// byte, at offset 104 of the 128-byte record that ends the file, without adding any comments. The
// default of -1 leaves the record as generated.
std::string sauce_of(const std::string& art, examplegen::SauceRecord record, int comment_count = -1) {
  std::string bytes = art + examplegen::sauce_bytes(record, art.size());
  if (comment_count >= 0) bytes[bytes.size() - 128 + 104] = static_cast<char>(comment_count);
  return bytes;
}

// An 11-byte header with sizes low byte first, so 4000 is written A0 0F, followed by rest as it
// stands. Nothing is added for the flags: a palette or font they promise has to be in rest, or is
// missing on purpose.
std::string xbin(unsigned w, unsigned h, unsigned flags, const std::string& rest, unsigned font_height = 16) {
  return std::string("XBIN\x1a", 5) + static_cast<char>(w & 0xFF) + static_cast<char>(w >> 8) +
         static_cast<char>(h & 0xFF) + static_cast<char>(h >> 8) + static_cast<char>(font_height) +
         static_cast<char>(flags) + rest;
}

// High byte first, the order of TundraDraw's positions: 0x7FFFFFF0 becomes 7F FF FF F0.
std::string u32be(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::vector<Hostile> hostile_files() {
  std::vector<Hostile> cases;
  const auto add = [&](const char* name, std::string bytes, const char* file, LoadEnd end, bool cut = false) {
    cases.push_back({name, std::move(bytes), file, end, cut});
  };
  // The number of whole rows an 80-column canvas may have. The division rounds down, so that many
  // rows stay within max_cells.
  const int rows_at_80 = static_cast<int>(scene_limits.max_cells / 80);
  // An escape sequence that the end of the file interrupts is dropped and does not count as a cut
  // picture, so no warning is expected.
  add("escape cut after ESC", "ab\x1b", "h.ans", LoadEnd::loaded);
  add("escape cut inside numbers", "ab\x1b[1;3", "h.ans", LoadEnd::loaded);
  {
    // Two million bytes inside a single escape sequence. It has to load whole, so the number of
    // parameters must not run into the memory or time limit.
    std::string many = "A\x1b[";
    for (int i = 0; i < 1000000; ++i) many += "1;";
    add("a million parameters", many + "31mB", "h.ans", LoadEnd::loaded);
  }
  // The largest 32-bit int as a cursor movement: added to a row number of 1 or more it would
  // overflow. B lands past the limit and is left out, hence the warning.
  add("ESC[2147483647B", "A\x1b[2147483647BB", "h.ans", LoadEnd::loaded, true);
  add("CUP far off", "A\x1b[2147483647;2147483647HB", "h.ans", LoadEnd::loaded, true);
  // The counterpart of the case before: B fills the very last cell allowed, so the picture is
  // complete and there is no warning. Together the two pin down the edge.
  add("CUP to the last row the limit allows", "A\x1b[" + std::to_string(rows_at_80) + ";80HB", "h.ans", LoadEnd::loaded);
  // Only B lies too far down here. The next case instead has a glyph on every row, so the canvas
  // really fills up to the limit before it is cut.
  add("a million newlines", "A" + std::string(1000000, '\n') + "B", "h.ans", LoadEnd::loaded, true);
  {
    std::string every_row;
    for (int i = 0; i < rows_at_80 + 10; ++i) every_row += "A\n";
    add("a glyph on every row past the limit", every_row, "h.ans", LoadEnd::loaded, true);
  }
  examplegen::SauceRecord wide;
  wide.tinfo1 = 65535;
  add("SAUCE width 65535", sauce_of("A", wide), "h.ans", LoadEnd::refused);
  // The same record is used again with a width of 0, which says nothing about the width and must
  // not be refused as 65535 is.
  wide.tinfo1 = 0;
  add("SAUCE width 0", sauce_of("A", wide), "h.ans", LoadEnd::loaded);
  add("a comment count of 255 with no comments", sauce_of("A", {}, 255), "h.ans", LoadEnd::loaded);
  add("XBin 0 x 0", xbin(0, 0, 0, "A\x07"), "h.xb", LoadEnd::refused);
  add("XBin 65535 x 65535", xbin(65535, 65535, 0, "A\x07"), "h.xb", LoadEnd::refused);
  // 16,000,000 cells announced and one run to fill them: a legal size with nearly all data missing
  // loads as cut. The literals in these cases are split because an A straight after \xff would be
  // read as another hex digit.
  add("XBin 4000 x 4000 of a few bytes", xbin(4000, 4000, 0x04, "\xff" "A\x07"), "h.xb", LoadEnd::loaded, true);
  // The low six bits of a run byte hold the length less one, so 0xc4 repeats the pair 5 times in a
  // row that is 3 wide. In the next case 0x3f announces 64 pairs where the file has one and a
  // half.
  add("XBin run past the row", xbin(3, 2, 0x04, "\xc4" "A\x07"), "h.xb", LoadEnd::loaded, true);
  add("XBin run past the file", xbin(3, 2, 0x04, "\x3f" "A\x07" "B"), "h.xb", LoadEnd::loaded, true);
  add("XBin of 512 glyphs without a font", xbin(2, 1, 0x10, "A\x0f" "B\x07"), "h.xb", LoadEnd::loaded);
  {
    std::string idf = std::string("\x04" "1.4", 4) + std::string(4, '\0') + std::string("\x4f\x00\x00\x00", 4);
    // 400 runs of 65535 make 26,214,000 cells out of 2400 bytes, so the limit has to hold while a
    // run is being unpacked. The 4096 and 48 zero bytes behind them stand where the font and
    // palette belong.
    for (int i = 0; i < 400; ++i) idf += std::string("\x01\x00\xff\xff" "A\x1f", 6);
    add("IDF runs of 65535 past the cell limit", idf + std::string(4096 + 48, '\0'), "h.idf", LoadEnd::loaded, true);
  }
  // Both characters fall outside the limit and nothing is left to show, so the file is refused. In
  // the next case the position returns to 0, 0 and B is drawn, so the picture loads and the lost A
  // makes it a cut one.
  add("TundraDraw position near 2^31", "\x18TUNDRA24\x01" + u32be(0x7FFFFFF0) + u32be(0x7FFFFFF0) + "AB", "h.tnd",
      LoadEnd::refused);
  add("TundraDraw position near 2^31, then back", "\x18TUNDRA24\x01" + u32be(0x7FFFFFF0) + u32be(0x7FFFFFF0) + "A\x01" +
      u32be(0) + u32be(0) + "B", "h.tnd", LoadEnd::loaded, true);
  add("TundraDraw record cut", "\x18TUNDRA24" "A\x06" "B\x00", "h.tnd", LoadEnd::loaded, true);
  examplegen::SauceRecord bin_510;
  // In this kind of record the file type holds half the width, so 255 means 510 columns. One whole
  // cell of two bytes is enough for a picture; the single byte of the second case is only half a
  // cell and gives none.
  bin_510.data_type = 5;
  bin_510.file_type = 255;
  add("BIN of one cell at 510 wide", sauce_of("A\x07", bin_510), "h.bin", LoadEnd::loaded);
  add("BIN of no cell at 510 wide", sauce_of("A", bin_510), "h.bin", LoadEnd::refused);
  // The version byte, 192 bytes of palette and 4096 of font fill the file, so no byte is left for
  // a cell.
  add("ADF header only", std::string(1 + 192 + 4096, '\x01'), "h.adf", LoadEnd::refused);
  add("only SUB", "\x1a", "h.ans", LoadEnd::refused);
  return cases;
}

// The programs' limits; a sanitized debug build parses and sends 16 Mi cells many times slower,
// so there the processor time allowed is longer (the memory limit stays).
#if defined(__SANITIZE_ADDRESS__)
constexpr LoadLimits hostile_limits{std::chrono::milliseconds{60'000}, 40, default_load_limits.extra_address_space_bytes,
                                    default_load_limits.largest_file_bytes};
#else
constexpr LoadLimits hostile_limits = default_load_limits;
#endif

TEST(SceneHostile, EachEndsInAPictureOrAReasonWithinTheLimits) {
  testing::TempDir dir;
  for (const Hostile& h : hostile_files()) {
    SCOPED_TRACE(h.name);
    const std::string file = dir.file(h.file_name);
    testing::write_bytes(file, h.bytes);
    for (const bool forced : {false, true}) {
      SCOPED_TRACE(forced ? "forced" : "by name");
      tcod::ConsolePtr current{TCOD_console_new(1, 1)};
      // Forcing uses the format the name gives anyway, so both rounds must end alike; the forced
      // one shows that the content check is not what keeps a bad file out.
      const Choice choice = forced ? choose(file, format_for(h.file_name)) : choose(file);
      const Art art = read_art(current, file, choice, any_picture, hostile_limits);
      EXPECT_EQ(art.result.end, h.end) << reason(art.result, hostile_limits);
      if (h.end == LoadEnd::loaded) {
        ASSERT_NE(art.canvas, nullptr);
        // Widened before multiplying, so that the product is not computed in int.
        EXPECT_LE(static_cast<std::size_t>(art.canvas->width) * art.canvas->height, scene_limits.max_cells);
        // Works both ways: a cut picture must warn and a whole one must not.
        EXPECT_EQ(!art.warning.empty(), h.cut) << art.warning;
        EXPECT_EQ(art.warning.find('\n'), std::string::npos);
      } else {
        EXPECT_EQ(art.canvas, nullptr);
        // A range over the order of the Why enumerators: the cause has to be one of those from
        // empty to data_short. Moving an enumerator in or out of that stretch changes what this
        // test accepts.
        EXPECT_GE(art.result.reason.why, Why::empty);
        EXPECT_LE(art.result.reason.why, Why::data_short);
        EXPECT_FALSE(reason(art.result, default_load_limits).empty());
      }
    }
  }
}

}  // namespace
}  // namespace consoleart
