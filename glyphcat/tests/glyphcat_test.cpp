// glyphcat's unit tests: nearest colours, the text and its runs, packs, the command line, output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "colours.hpp"
#include "options.hpp"
#include "output.hpp"
#include "read_picture.hpp"
#include "scene.hpp"
#include "terminal_text.hpp"

namespace glyphcat {
namespace {

namespace scene = consoleart::scene;

const Rgb black{0, 0, 0};

// The text of a picture, in one call.
std::string text_of(const Picture& picture, Depth depth, int columns = 0) {
  std::string out;
  append_text(picture, depth, columns, out);
  return out;
}

Picture row_of(const std::vector<TextCell>& cells) {
  Picture picture;
  picture.width = static_cast<int>(cells.size());
  picture.height = 1;
  picture.cells = cells;
  return picture;
}

// The text read back as the art scene's reader reads UTF-8 ANSI, width columns, xterm's wrap.
scene::Canvas read_back(const std::string& text, int width) {
  scene::Options options;
  options.format = scene::Format::ansi;
  options.columns = width;
  options.wrap = scene::Wrap::terminal;
  const scene::ParseResult parsed =
      scene::parse(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), options);
  EXPECT_TRUE(parsed.ok()) << parsed.failure.text;
  return parsed.canvas;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A folder of its own for each test, removed with what is left in it.
class Folder {
 public:
  Folder() {
    char name[] = "/tmp/glyphcat_test.XXXXXX";
    path_ = mkdtemp(name);
  }
  ~Folder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::size_t entries() const {
    std::size_t n = 0;
    const std::string command = "ls -A '" + path_ + "'";
    FILE* listing = popen(command.c_str(), "r");
    char line[4096];
    while (listing != nullptr && std::fgets(line, sizeof line, listing) != nullptr) ++n;
    if (listing != nullptr) pclose(listing);
    return n;
  }

 private:
  std::string path_;
};

// Nearest colours

TEST(Colours, EachOfTheSixteenIsItsOwnNearest) {
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nearest_of_16(scene::vga_palette()[i]), i);
  }
}

TEST(Colours, NearestOfSixteenByTheWeightedDistance) {
  struct Case {
    Rgb colour;
    int nearest;  // attribute order
  };
  const Case cases[] = {
      {{250, 250, 250}, 15}, {{10, 10, 10}, 0},     {{0, 0, 200}, 1},     {{128, 128, 128}, 7},
      {{200, 100, 0}, 6},    {{100, 0, 0}, 4},      {{0, 240, 240}, 11},  {{90, 90, 90}, 8},
      {{255, 0, 255}, 13},   {{255, 128, 0}, 12},   {{0, 128, 0}, 2},     {{120, 0, 150}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.colour.r} << "," << int{c.colour.g} << "," << int{c.colour.b});
    EXPECT_EQ(nearest_of_16(c.colour), c.nearest);
  }
}

TEST(Colours, NearestOfTwoFiftySix) {
  struct Case {
    Rgb colour;
    int nearest;
  };
  const Case cases[] = {
      {{95, 135, 175}, 67},    // the cube's own (1, 2, 3)
      {{128, 128, 128}, 244},  // a grey of the ramp, 8 + 10 x 12
      {{170, 0, 0}, 1},        // VGA's red, ANSI's 1
      {{255, 255, 255}, 15},   // also the cube's 231: the lower index
      {{0, 0, 0}, 0},          // also the cube's 16
      {{255, 0, 0}, 196},      // the cube's corner, nearer than VGA's bright red
      {{100, 100, 100}, 241},  // the grey 98 (8 + 10 x 9) before the cube's 95
      {{1, 2, 3}, 0},
      {{250, 140, 10}, 208},   // the cube's (5, 2, 0)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.colour.r} << "," << int{c.colour.g} << "," << int{c.colour.b});
    EXPECT_EQ(nearest_of_256(c.colour), c.nearest);
  }
}

TEST(Colours, NoColourOfTheSetIsNearerThanTheOneChosen) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int n = 0; n < 2000; ++n) {
    const Rgb colour{static_cast<std::uint8_t>(byte(random)), static_cast<std::uint8_t>(byte(random)),
                     static_cast<std::uint8_t>(byte(random))};
    const std::int64_t chosen_16 = distance(scene::vga_palette()[nearest_of_16(colour)], colour);
    const std::int64_t chosen_256 = distance(colour_of_256(nearest_of_256(colour)), colour);
    for (int i = 0; i < 256; ++i) {
      if (i < 16) {
        ASSERT_LE(chosen_16, distance(scene::vga_palette()[i], colour));
      }
      ASSERT_LE(chosen_256, distance(colour_of_256(i), colour));
    }
  }
}

TEST(Colours, DistanceWeighsGreenMostAndIsSymmetric) {
  EXPECT_EQ(distance({1, 2, 3}, {1, 2, 3}), 0);
  EXPECT_EQ(distance({10, 200, 30}, {40, 20, 90}), distance({40, 20, 90}, {10, 200, 30}));
  EXPECT_GT(distance({0, 50, 0}, black), distance({50, 0, 0}, black));
  EXPECT_GT(distance({0, 50, 0}, black), distance({0, 0, 50}, black));
}

// The characters

TEST(Characters, CodePage437BelowThirtyTwoAndDeleteAreTheirPictures) {
  const std::u32string pictures = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  ASSERT_EQ(pictures.size(), 32u);
  for (int code = 0; code < 32; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(unicode_of_cp437(static_cast<std::uint8_t>(code)), pictures[static_cast<std::size_t>(code)]);
  }
  EXPECT_EQ(unicode_of_cp437(0x7F), U'⌂');
  struct Case {
    int code;
    char32_t character;
  };
  // Above 255 the character itself, but a space for a code that is no character and for one that
  // is wide (U+4E00, U+1F600), combining (U+0301) or unassigned (U+0B52).
  const Case cases[] = {{'A', U'A'}, {0xB0, U'░'}, {0xDB, U'█'}, {0xC9, U'╔'}, {0xE1, U'ß'}, {0xFF, 0xA0},
                        {256, 0x100}, {0x263A, U'☺'}, {0x2603, U'☃'}, {-1, U' '}, {0xD800, U' '},
                        {0x110000, U' '}, {0x4E00, U' '}, {0x1F600, U' '}, {0x0301, U' '}, {0x0B52, U' '}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(unicode_of_code(c.code), c.character);
  }
}

TEST(Characters, Utf8OfEachLength) {
  struct Case {
    char32_t character;
    const char* utf8;
  };
  const Case cases[] = {{U'A', "A"}, {0xE9, "\xC3\xA9"}, {0x2588, "\xE2\x96\x88"}, {0x1F600, "\xF0\x9F\x98\x80"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string out;
    append_utf8(c.character, out);
    EXPECT_EQ(out, c.utf8);
  }
}

// The text

TEST(Text, ColoursAreWrittenOnceARunAndEachRowEndsReset) {
  const Rgb yellow{255, 255, 85}, blue{0, 0, 170}, red{255, 85, 85}, white{255, 255, 255}, green{85, 255, 85};
  struct Case {
    const char* name;
    std::vector<TextCell> cells;
    Depth depth;
    const char* text;
  };
  const Case cases[] = {
      {"one run", {{U'A', yellow, black}, {U'B', yellow, black}, {U'C', yellow, black}}, Depth::sixteen,
       "\x1b[93;40mABC\x1b[m\n"},
      {"a space's foreground is not seen", {{U'A', red, blue}, {U' ', green, blue}, {U'B', red, blue}},
       Depth::sixteen, "\x1b[91;44mA B\x1b[m\n"},
      {"a full block's background is not seen", {{U'█', white, red}, {U'x', white, black}}, Depth::sixteen,
       "\x1b[97m\xE2\x96\x88\x1b[40mx\x1b[m\n"},
      {"a bright background", {{U'a', black, {85, 85, 255}}}, Depth::sixteen, "\x1b[30;104ma\x1b[m\n"},
      {"blink on and off", {{U'a', white, black, true}, {U'b', white, black, false}}, Depth::sixteen,
       "\x1b[5;97;40ma\x1b[25mb\x1b[m\n"},
      {"256 colours", {{U'a', {255, 0, 0}, black}, {U'b', {255, 0, 0}, {95, 135, 175}}}, Depth::two_fifty_six,
       "\x1b[38;5;196;48;5;0ma\x1b[48;5;67mb\x1b[m\n"},
      {"24-bit colours", {{U'a', {1, 2, 3}, {4, 5, 6}}, {U'b', {1, 2, 3}, {4, 5, 7}}}, Depth::direct,
       "\x1b[38;2;1;2;3;48;2;4;5;6ma\x1b[48;2;4;5;7mb\x1b[m\n"},
      {"a row of spaces on black", {{U' ', white, black}, {U' ', red, black}}, Depth::sixteen, "\x1b[40m  \x1b[m\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_of(row_of(c.cells), c.depth), c.text);
  }
}

TEST(Text, EveryRowSetsItsColoursAgainAndACutKeepsTheFirstColumns) {
  Picture picture;
  picture.width = 3;
  picture.height = 2;
  picture.cells = {{U'a'}, {U'b'}, {U'c'}, {U'd'}, {U'e'}, {U'f'}};
  EXPECT_EQ(text_of(picture, Depth::sixteen), "\x1b[37;40mabc\x1b[m\n\x1b[37;40mdef\x1b[m\n");
  EXPECT_EQ(text_of(picture, Depth::sixteen, 2), "\x1b[37;40mab\x1b[m\n\x1b[37;40mde\x1b[m\n");
  EXPECT_EQ(text_of(picture, Depth::sixteen, 5), text_of(picture, Depth::sixteen));
}

// Every code's glyph and colours come back through the scene reader's UTF-8 ANSI, in each set of
// colours: exactly in 24 bits, as the nearest of the set otherwise.
TEST(Text, EveryGlyphAndColourComesBackThroughTheReader) {
  constexpr int columns = 16;
  std::mt19937 random(11);
  std::uniform_int_distribution<int> byte(0, 255);
  const auto any_colour = [&] {
    return Rgb{static_cast<std::uint8_t>(byte(random)), static_cast<std::uint8_t>(byte(random)),
               static_cast<std::uint8_t>(byte(random))};
  };
  Picture picture;
  picture.width = columns;
  picture.height = 256 / columns;
  for (int code = 0; code < 256; ++code) {
    TextCell cell{unicode_of_cp437(static_cast<std::uint8_t>(code)), any_colour(), any_colour(), false};
    // Blink as the reader makes it without iCE: on a dark background.
    if (code % 7 == 0) {
      cell.bg = scene::vga_palette()[static_cast<std::size_t>(code % 8)];
      cell.blink = true;
    }
    picture.cells.push_back(cell);
  }
  for (const Depth depth : {Depth::sixteen, Depth::two_fifty_six, Depth::direct}) {
    SCOPED_TRACE(static_cast<int>(depth));
    const auto as_written = [&](Rgb colour) {
      if (depth == Depth::sixteen) return scene::vga_palette()[static_cast<std::size_t>(nearest_of_16(colour))];
      if (depth == Depth::two_fifty_six) return colour_of_256(nearest_of_256(colour));
      return colour;
    };
    const scene::Canvas canvas = read_back(text_of(picture, depth), columns);
    ASSERT_EQ(canvas.width, picture.width);
    ASSERT_EQ(canvas.height, picture.height);
    for (int code = 0; code < 256; ++code) {
      SCOPED_TRACE(code);
      const TextCell& sent = picture.cells[static_cast<std::size_t>(code)];
      const scene::Cell& got = canvas.cells[static_cast<std::size_t>(code)];
      EXPECT_EQ(got.glyph, code == 0 ? ' ' : code);
      if (!shows_no_foreground(sent.character)) {
        EXPECT_EQ(got.fg, as_written(sent.fg));
        EXPECT_EQ(got.blink, sent.blink);
      }
      if (!shows_no_background(sent.character)) {
        EXPECT_EQ(got.bg, as_written(sent.bg));
      }
    }
  }
}

// The reading

TEST(Reading, EverySampleReadsAtItsSize) {
  struct Case {
    const char* name;
    int columns;
    int rows;
  };
  const Case cases[] = {{"boxes.asc", 40, 14}, {"boxes.apf", 40, 14}, {"charset.xp", 16, 16}, {"layers.xp", 24, 12},
                        {"sunset.ans", 80, 25}, {"tiles.bin", 80, 25}, {"font.xb", 40, 12}, {"tundra.tnd", 80, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const consoleart::Result<Read> read = read_picture(std::string{PROJECT_SOURCE_DIR} + "/examples/" + c.name, {});
    ASSERT_TRUE(read) << read.reason().text;
    EXPECT_EQ(read->picture.width, c.columns);
    EXPECT_EQ(read->picture.height, c.rows);
    EXPECT_EQ(read->picture.cells.size(), static_cast<std::size_t>(c.columns) * static_cast<std::size_t>(c.rows));
  }
}

TEST(Reading, AFileOfNoPictureSaysWhy) {
  Folder folder;
  write_text_file(folder / "empty.ans", "");
  write_text_file(folder / "bad.xp", "not a REXPaint picture");
  struct Case {
    std::string file;
    const char* says;
  };
  const Case cases[] = {{folder / "missing.ans", "not loaded"}, {folder / "empty.ans", "not loaded"},
                        {folder / "bad.xp", "not loaded"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const consoleart::Result<Read> read = read_picture(c.file, {});
    ASSERT_FALSE(read);
    EXPECT_NE(read.reason().text.find(c.says), std::string::npos) << read.reason().text;
    EXPECT_EQ(read.reason().text.find('\n'), std::string::npos);
  }
}

// An 80 x 25 picture of one colour: its colours once a row (each row starts from the terminal's
// own, as the one before ended with the reset), so the text is its 2,000 characters and, a row,
// one SGR and the reset with the newline (ESC [ m LF, 4 bytes).
TEST(Reading, APictureOfOneColourIsAboutAsShortAsItsCells) {
  Folder folder;
  struct Case {
    const char* name;
    std::string art;
    Depth depth;
    std::size_t sgr_bytes;  // the row's one SGR
  };
  constexpr std::size_t cells = 80 * 25, rows = 25, row_end_bytes = 4;
  const std::string spaces(cells, ' ');
  const std::string letters(cells, 'x');
  const Case cases[] = {
      {"spaces on blue, 16 colours", "\x1b[44m" + spaces, Depth::sixteen, 5},               // ESC[44m
      {"spaces on blue, 256 colours", "\x1b[44m" + spaces, Depth::two_fifty_six, 9},       // ESC[48;5;4m
      {"spaces on blue, 24-bit colours", "\x1b[44m" + spaces, Depth::direct, 15},          // ESC[48;2;0;0;170m
      {"grey letters on black, 16 colours", letters, Depth::sixteen, 8},                   // ESC[37;40m
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_text_file(folder / "one.ans", c.art);
    const consoleart::Result<Read> read = read_picture(folder / "one.ans", {});
    ASSERT_TRUE(read) << read.reason().text;
    ASSERT_EQ(read->picture.width, 80);
    ASSERT_EQ(read->picture.height, 25);
    const std::string text = text_of(read->picture, c.depth);
    EXPECT_EQ(text.size(), cells + rows * (c.sgr_bytes + row_end_bytes));
    std::size_t sequences = 0;
    for (std::size_t at = text.find('\x1b'); at != std::string::npos; at = text.find('\x1b', at + 1)) ++sequences;
    EXPECT_EQ(sequences, 2 * rows);
  }
  // In 16 colours the blank picture is under 2.2 KiB.
  write_text_file(folder / "one.ans", "\x1b[44m" + spaces);
  constexpr std::size_t most_bytes = 2252;
  EXPECT_LT(text_of(read_picture(folder / "one.ans", {})->picture, Depth::sixteen).size(), most_bytes);
}

// The packs

std::string example_bytes(const std::string& name) { return file_text(std::string{PROJECT_SOURCE_DIR} + "/examples/" + name); }

// What read_pack_members handed on and said, in order: "picture FILE WxH i/n" and "say FILE: LINE".
struct PackLog {
  std::vector<std::string> events;
  std::vector<Picture> pictures;
  std::size_t stop_after = static_cast<std::size_t>(-1);  // calls.picture says stop at this picture

  PackCalls calls() {
    PackCalls calls;
    calls.say = [this](const std::string& file, const std::string& line) { events.push_back("say " + file + ": " + line); };
    calls.picture = [this](const std::string& file, const Read& read, std::size_t index, std::size_t count) {
      events.push_back("picture " + file + " " + std::to_string(read.picture.width) + "x" +
                       std::to_string(read.picture.height) + " " + std::to_string(index + 1) + "/" + std::to_string(count));
      pictures.push_back(read.picture);
      return pictures.size() < stop_after;
    };
    return calls;
  }
};

consoleart::PackMember regular(const std::string& name, std::string bytes) {
  consoleart::PackMember member;
  member.name = name;
  member.bytes = std::move(bytes);
  return member;
}

bool same_cells(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height || a.cells.size() != b.cells.size()) return false;
  for (std::size_t i = 0; i < a.cells.size(); ++i) {
    const TextCell& x = a.cells[i];
    const TextCell& y = b.cells[i];
    if (x.character != y.character || x.fg != y.fg || x.bg != y.bg || x.blink != y.blink) return false;
  }
  return true;
}

// Each member's picture is the one its bytes give as a file of its name, FILE_ID.DIZ first; what
// is refused is said first, what gives no picture in its place, and what is not art counted.
TEST(Packs, MembersComeInTurnFileIdFirstAsTheirFilesRead) {
  Folder folder;
  consoleart::Unpacked unpacked;
  const char* const samples[] = {"boxes.asc", "charset.xp", "sunset.ans"};
  unpacked.members.push_back(regular("art/boxes.asc", example_bytes("boxes.asc")));
  unpacked.members.push_back(regular("bad.xp", "not a REXPaint picture"));
  unpacked.members.push_back(regular("charset.xp", example_bytes("charset.xp")));
  unpacked.members.push_back(regular("../climbs.ans", example_bytes("sunset.ans")));
  unpacked.members.push_back(regular("player.exe", std::string{"MZ\x90\x00\x03", 5}));
  unpacked.members.push_back(regular("FILE_ID.DIZ", "A pack of three\r\n"));
  unpacked.members.push_back(regular("sunset.ans", example_bytes("sunset.ans")));
  consoleart::PackMember nested = regular("inner.zip", "");
  nested.not_read = consoleart::failure(consoleart::Why::refused, "a pack inside the pack: not opened");
  nested.nested = true;
  unpacked.members.push_back(std::move(nested));
  const consoleart::Pack pack = consoleart::sort_members(std::move(unpacked));

  PackLog log;
  const PackEnd end = read_pack_members("p.zip", pack, {}, log.calls());
  ASSERT_GE(log.events.size(), 8u);
  const std::vector<std::string> expected_start = {
      "say p.zip/../climbs.ans: a name that climbs out of its folder (..): not written",
      "say p.zip/inner.zip: a pack inside the pack: not opened",
      "picture p.zip/FILE_ID.DIZ 80x1 1/5",
      "picture p.zip/art/boxes.asc 40x14 2/5",
  };
  for (std::size_t i = 0; i < expected_start.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log.events[i].substr(0, expected_start[i].size()), expected_start[i]) << log.events[i];
  }
  EXPECT_EQ(log.events[4].rfind("say p.zip/bad.xp: not loaded", 0), 0u) << log.events[4];
  EXPECT_EQ(log.events[5], "picture p.zip/charset.xp 16x16 4/5");
  EXPECT_EQ(log.events[6], "picture p.zip/sunset.ans 80x25 5/5");
  EXPECT_EQ(log.events[7], "say p.zip: 4 pictures written, 2 members that are not art passed over");
  EXPECT_EQ(log.events.size(), 8u);
  EXPECT_FALSE(end.whole);
  EXPECT_FALSE(end.stopped);

  // The same cells as the files read one by one.
  ASSERT_EQ(log.pictures.size(), 4u);
  for (std::size_t i = 0; i < std::size(samples); ++i) {
    SCOPED_TRACE(samples[i]);
    const consoleart::Result<Read> alone = read_picture(std::string{PROJECT_SOURCE_DIR} + "/examples/" + samples[i], {});
    ASSERT_TRUE(alone) << alone.reason().text;
    EXPECT_TRUE(same_cells(log.pictures[i + 1], alone->picture));
  }
  write_text_file(folder / "FILE_ID.DIZ", "A pack of three\r\n");
  const consoleart::Result<Read> label = read_picture(folder / "FILE_ID.DIZ", {});
  ASSERT_TRUE(label) << label.reason().text;
  EXPECT_TRUE(same_cells(log.pictures[0], label->picture));
}

// How a pack ends: whole, cut (what it holds still comes), failed, of no art, or stopped by a
// write that failed.
TEST(Packs, EachEndSaysItsLineAndWhetherThePackWasWhole) {
  struct Case {
    const char* name;
    std::vector<std::string> members;  // .ans members of sunset.ans's bytes, or .exe of none
    std::string warning;
    std::string failure;
    std::size_t stop_after;
    std::size_t pictures;
    bool whole;
    bool stopped;
    std::vector<std::string> said;
  };
  const std::size_t never = static_cast<std::size_t>(-1);
  const Case cases[] = {
      {"whole", {"a.ans", "b.ans"}, "", "", never, 2, true, false, {}},
      {"cut", {"a.ans"}, "the pack is cut or damaged after its first members", "", never, 1, false, false,
       {"say c.zip: the pack is cut or damaged after its first members"}},
      {"failed with members", {"a.ans"}, "", "a bomb: reading stopped", never, 1, false, false,
       {"say c.zip: a bomb: reading stopped"}},
      {"failed with none", {}, "", "not read as a pack", never, 0, false, false, {"say c.zip: not read as a pack"}},
      {"no art", {"x.exe"}, "", "", never, 0, false, false,
       {"say c.zip: 0 pictures written, 1 member that is not art passed over"}},
      {"nothing", {}, "", "", never, 0, false, false, {"say c.zip: no member of the pack is art"}},
      {"stopped", {"a.ans", "b.ans", "c.ans"}, "", "", 1, 1, false, true, {}},
  };
  const std::string art = example_bytes("sunset.ans");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    consoleart::Unpacked unpacked;
    for (const std::string& name : c.members) {
      unpacked.members.push_back(regular(name, name.size() > 4 && name.substr(name.size() - 4) == ".exe" ? "MZ" : art));
    }
    unpacked.warning = c.warning;
    if (!c.failure.empty()) unpacked.failure = consoleart::failure(consoleart::Why::refused, c.failure);
    PackLog log;
    log.stop_after = c.stop_after;
    const PackEnd end = read_pack_members("c.zip", consoleart::sort_members(std::move(unpacked)), {}, log.calls());
    EXPECT_EQ(log.pictures.size(), c.pictures);
    EXPECT_EQ(end.whole, c.whole);
    EXPECT_EQ(end.stopped, c.stopped);
    std::vector<std::string> said;
    for (const std::string& event : log.events) {
      if (event.rfind("say ", 0) == 0) said.push_back(event);
    }
    EXPECT_EQ(said, c.said);
  }
}

// -t and -c reach a pack's members as they reach a FILE.
TEST(Packs, TheReadingOptionsApplyToEachMember) {
  consoleart::Unpacked unpacked;
  unpacked.members.push_back(regular("boxes.txt", example_bytes("boxes.asc")));
  unpacked.members.push_back(regular("wide.ans", std::string(100, 'x')));
  const consoleart::Pack pack = consoleart::sort_members(std::move(unpacked));
  Reading reading;
  reading.columns = 20;
  PackLog plain;
  read_pack_members("r.zip", pack, reading, plain.calls());
  ASSERT_EQ(plain.pictures.size(), 2u);
  EXPECT_EQ(plain.pictures[1].width, 20);
  EXPECT_EQ(plain.pictures[1].height, 5);
  Reading forced;
  forced.type = consoleart::Format::asc;
  PackLog as_asc;
  read_pack_members("r.zip", pack, forced, as_asc.calls());
  ASSERT_EQ(as_asc.pictures.size(), 1u) << "wide.ans is no Ascii Paint picture";
  EXPECT_EQ(as_asc.pictures[0].width, 40);
  EXPECT_EQ(as_asc.pictures[0].height, 14);
}

// The command line

TEST(CommandLine, ColoursFromTheEnvironment) {
  struct Case {
    const char* colorterm;
    const char* term;
    Depth depth;
  };
  const Case cases[] = {
      {"truecolor", "xterm", Depth::direct},     {"24bit", nullptr, Depth::direct},
      {nullptr, "xterm-256color", Depth::two_fifty_six}, {"yes", "screen-256color", Depth::two_fifty_six},
      {nullptr, "xterm", Depth::sixteen},        {nullptr, nullptr, Depth::sixteen},
      {"", "linux", Depth::sixteen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.colorterm ? c.colorterm : "(unset)") << " " << (c.term ? c.term : "(unset)"));
    EXPECT_EQ(depth_from_environment(c.colorterm, c.term), c.depth);
  }
}

TEST(CommandLine, OptionsAndFiles) {
  const Options options = parse_options({"--colors=256", "--width", "100", "-o", "out.txt", "-t", "ansi", "-c", "132",
                                         "-i", "a.ans", "--", "-x"});
  ASSERT_EQ(options.action, Options::Action::write) << options.problem;
  EXPECT_TRUE(options.depth_given);
  EXPECT_EQ(options.depth, Depth::two_fifty_six);
  EXPECT_EQ(options.width, 100);
  EXPECT_EQ(options.output, "out.txt");
  EXPECT_EQ(options.type, "ansi");
  EXPECT_EQ(options.columns, 132);
  EXPECT_TRUE(options.ice);
  EXPECT_EQ(options.files, (std::vector<std::string>{"a.ans", "-x"}));
  const Options plain = parse_options({"-"});
  EXPECT_EQ(plain.action, Options::Action::write);
  EXPECT_FALSE(plain.depth_given);
  EXPECT_EQ(plain.width, -1);
  EXPECT_EQ(plain.output, "-");
  EXPECT_EQ(parse_options({"--help"}).action, Options::Action::show_usage);
  EXPECT_EQ(parse_options({"--version"}).action, Options::Action::show_version);
  EXPECT_EQ(parse_options({"--layer=2", "a.xp"}).layer, 2);
}

TEST(CommandLine, MistakesSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> arguments;
    const char* says;
  };
  const Case cases[] = {
      {{}, "no FILE given"},
      {{"--colors=8", "a"}, "--colors takes 16, 256 or 24bit, not '8'"},
      {{"--width=-1", "a"}, "--width takes a whole number"},
      {{"--width=x", "a"}, "--width takes a whole number"},
      {{"-c", "0", "a"}, "-c/--columns takes a whole number from 1 to 4096"},
      {{"-t", "png", "a"}, "-t/--type takes"},
      {{"-t", "xp", "-i", "a"}, "-c and -i are for the art scene's formats"},
      {{"--layer=0", "a.xp"}, "--layer takes a layer's number"},
      {{"--layer=1", "a.ans"}, "--layer is for .xp files"},
      {{"-z", "a"}, "unknown option -z"},
      {{"--nope", "a"}, "unknown option --nope"},
      {{"a", "-o"}, "-o needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const Options options = parse_options(c.arguments);
    ASSERT_EQ(options.action, Options::Action::misuse);
    EXPECT_NE(options.problem.find(c.says), std::string::npos) << options.problem;
  }
}

// The output file

consoleart::Status write_whole(const std::string& name, const std::string& text,
                               const std::vector<std::string>& inputs = {}) {
  consoleart::Result<Output> output = Output::open(name, inputs);
  if (!output) return output.reason();
  if (consoleart::Status written = output->write(text); !written) return written;
  return output->finish();
}

TEST(OutputFile, ANewFileAndAReplacedOneKeepingItsPermissions) {
  Folder folder;
  const std::string path = folder / "out.txt";
  ASSERT_TRUE(write_whole(path, "first"));
  EXPECT_EQ(file_text(path), "first");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  ASSERT_TRUE(write_whole(path, "second"));
  EXPECT_EQ(file_text(path), "second");
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced by a new file, not rewritten in place";
  EXPECT_EQ(folder.entries(), 1u) << "no temporary file left";
}

TEST(OutputFile, AnOutputNotFinishedLeavesTheOldFile) {
  Folder folder;
  const std::string path = folder / "out.txt";
  write_text_file(path, "old");
  {
    consoleart::Result<Output> output = Output::open(path, {});
    ASSERT_TRUE(output);
    ASSERT_TRUE(output->write("half"));
  }
  EXPECT_EQ(file_text(path), "old");
  EXPECT_EQ(folder.entries(), 1u);
}

TEST(OutputFile, ALinkIsWrittenThroughAndStaysALink) {
  Folder folder;
  write_text_file(folder / "target.txt", "old");
  ASSERT_EQ(symlink("target.txt", (folder / "link.txt").c_str()), 0);
  ASSERT_TRUE(write_whole(folder / "link.txt", "new"));
  struct stat link_info {};
  ASSERT_EQ(lstat((folder / "link.txt").c_str(), &link_info), 0);
  EXPECT_TRUE(S_ISLNK(link_info.st_mode));
  EXPECT_EQ(file_text(folder / "target.txt"), "new");
}

TEST(OutputFile, RefusedWhereItWouldDestroySomething) {
  Folder folder;
  write_text_file(folder / "in.ans", "art");
  ASSERT_EQ(mkdir((folder / "dir").c_str(), 0755), 0);
  ASSERT_EQ(symlink("nowhere", (folder / "dangling").c_str()), 0);
  ASSERT_EQ(symlink("in.ans", (folder / "to_input").c_str()), 0);
  struct Case {
    std::string name;
    const char* says;
  };
  const Case cases[] = {{folder / "dir", "is a folder"},
                        {folder / "dangling", "is a link to no file"},
                        {folder / "in.ans", "is also an input"},
                        {folder / "to_input", "is also an input"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const consoleart::Status status = write_whole(c.name, "text", {folder / "in.ans"});
    ASSERT_FALSE(status);
    EXPECT_NE(status.reason().text.find(c.says), std::string::npos) << status.reason().text;
  }
  EXPECT_EQ(file_text(folder / "in.ans"), "art");
}

TEST(OutputFile, ADeviceIsWrittenIntoNotReplaced) {
  ASSERT_TRUE(write_whole("/dev/null", "text"));
  struct stat device {};
  ASSERT_EQ(stat("/dev/null", &device), 0);
  EXPECT_TRUE(S_ISCHR(device.st_mode));
}

}  // namespace
}  // namespace glyphcat
