// glyph2png without a display: its command line, its wrap rule, the pixels of each code and scale.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libtcod.hpp>

#include "art_format.hpp"
#include "builtin_font.hpp"
#include "convert.hpp"
#include "reference_render.hpp"
#include "options.hpp"
#include "project_version.hpp"

namespace glyph2png {
namespace {

using Action = Options::Action;

TEST(Options, EachCommandLineMeansWhatItSays) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::vector<std::string> files;
    std::string output;
    int scale;
    std::string type;
    bool transparent;
  };
  const Case cases[] = {
      {{"a.asc"}, Action::convert, {"a.asc"}, "", 1, "", false},
      {{"a.asc", "b.apf"}, Action::convert, {"a.asc", "b.apf"}, "", 1, "", false},
      {{"-o", "out.png", "a.asc"}, Action::convert, {"a.asc"}, "out.png", 1, "", false},
      {{"-oout.png", "a.asc"}, Action::convert, {"a.asc"}, "out.png", 1, "", false},
      {{"--output", "out.png", "a.asc"}, Action::convert, {"a.asc"}, "out.png", 1, "", false},
      {{"--output=out.png", "a.asc"}, Action::convert, {"a.asc"}, "out.png", 1, "", false},
      {{"a.asc", "-s", "3"}, Action::convert, {"a.asc"}, "", 3, "", false},
      {{"-s8", "a.asc"}, Action::convert, {"a.asc"}, "", 8, "", false},
      {{"--scale=2", "a.asc"}, Action::convert, {"a.asc"}, "", 2, "", false},
      {{"--scale", "5", "a.asc"}, Action::convert, {"a.asc"}, "", 5, "", false},
      {{"-s", "1", "-o", "x.png", "a.asc"}, Action::convert, {"a.asc"}, "x.png", 1, "", false},
      {{"-t", "xp", "a"}, Action::convert, {"a"}, "", 1, "xp", false},
      {{"--type=asc", "a"}, Action::convert, {"a"}, "", 1, "asc", false},
      {{"-tapf", "a"}, Action::convert, {"a"}, "", 1, "apf", false},
      {{"--transparent", "a.xp"}, Action::convert, {"a.xp"}, "", 1, "", true},
      {{"a.xp", "--transparent", "-t", "xp"}, Action::convert, {"a.xp"}, "", 1, "xp", true},
      {{"--type", "asc", "a"}, Action::convert, {"a"}, "", 1, "asc", false},
      {{"-t", "asc", "-t", "xp", "a"}, Action::convert, {"a"}, "", 1, "xp", false},
      {{"--", "--transparent"}, Action::convert, {"--transparent"}, "", 1, "", false},
      {{"--", "-x.asc"}, Action::convert, {"-x.asc"}, "", 1, "", false},
      {{"--", "-h", "--"}, Action::convert, {"-h", "--"}, "", 1, "", false},
      {{"--", "-"}, Action::convert, {"-"}, "", 1, "", false},
      {{"-"}, Action::convert, {"-"}, "", 1, "", false},
      {{"-o", "-", "-"}, Action::convert, {"-"}, "-", 1, "", false},
      {{"-o-", "a.asc"}, Action::convert, {"a.asc"}, "-", 1, "", false},
      {{""}, Action::convert, {""}, "", 1, "", false},
      {{"-h"}, Action::show_usage, {}, "", 1, "", false},
      {{"--help"}, Action::show_usage, {}, "", 1, "", false},
      {{"a.asc", "-h"}, Action::show_usage, {}, "", 1, "", false},
      {{"-hx", "a.asc"}, Action::show_usage, {}, "", 1, "", false},
      {{"--version"}, Action::show_version, {}, "", 1, "", false},
      {{"a.asc", "--version"}, Action::show_version, {}, "", 1, "", false},
      {{}, Action::misuse, {}, "", 1, "", false},
      {{"-s", "2"}, Action::misuse, {}, "", 1, "", false},
      {{"--"}, Action::misuse, {}, "", 1, "", false},
      {{"-o"}, Action::misuse, {}, "", 1, "", false},
      {{"a.asc", "-o"}, Action::misuse, {}, "", 1, "", false},
      {{"a.asc", "--output"}, Action::misuse, {}, "", 1, "", false},
      {{"-o", "", "a.asc"}, Action::misuse, {}, "", 1, "", false},
      {{"-o", "out.png", "a.asc", "b.asc"}, Action::misuse, {}, "", 1, "", false},
      {{"-o", "-", "a.asc", "b.asc"}, Action::misuse, {}, "", 1, "", false},
      {{"-s", "0", "a.asc"}, Action::misuse, {}, "", 1, "", false},
      {{"-s", "9", "a.asc"}, Action::misuse, {}, "", 1, "", false},
      {{"-s", "-1", "a.asc"}, Action::misuse, {}, "", 1, "", false},
      {{"-s", "2x", "a.asc"}, Action::misuse, {}, "", 1, "", false},
      {{"-s", "", "a.asc"}, Action::misuse, {}, "", 1, "", false},
      {{"--scale=", "a.asc"}, Action::misuse, {}, "", 1, "", false},
      {{"-s"}, Action::misuse, {}, "", 1, "", false},
      {{"-t", "png", "a"}, Action::misuse, {}, "", 1, "", false},
      {{"-t", "ANSI", "a"}, Action::misuse, {}, "", 1, "", false},
      {{"-t", "bin", "a"}, Action::convert, {"a"}, "", 1, "bin", false},
      {{"--type=tundra", "a"}, Action::convert, {"a"}, "", 1, "tundra", false},
      {{"-t", "XP", "a"}, Action::misuse, {}, "", 1, "", false},
      {{"-t", "", "a"}, Action::misuse, {}, "", 1, "", false},
      {{"-t"}, Action::misuse, {}, "", 1, "", false},
      {{"--type"}, Action::misuse, {}, "", 1, "", false},
      {{"--typo=xp", "a"}, Action::misuse, {}, "", 1, "", false},
      {{"--transparently", "a"}, Action::misuse, {}, "", 1, "", false},
      {{"--type=", "a"}, Action::misuse, {}, "", 1, "", false},
      {{"--transparent=yes", "a"}, Action::misuse, {}, "", 1, "", false},
      {{"-x", "a.asc"}, Action::misuse, {}, "", 1, "", false},
      {{"-Q", "a.asc"}, Action::misuse, {}, "", 1, "", false},
      {{"--quietly", "a.asc"}, Action::misuse, {}, "", 1, "", false},
      {{"--t", "a.asc"}, Action::misuse, {}, "", 1, "", false},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& argument : c.arguments) line += "[" + argument + "] ";
    SCOPED_TRACE(line);
    const Options options = parse_options(c.arguments);
    EXPECT_EQ(options.action, c.action);
    if (c.action == Action::misuse) {
      EXPECT_FALSE(options.problem.empty());
      continue;
    }
    if (c.action != Action::convert) continue;
    EXPECT_EQ(options.files, c.files);
    EXPECT_EQ(options.output, c.output);
    EXPECT_EQ(options.scale, c.scale);
    EXPECT_EQ(options.type, c.type);
    EXPECT_EQ(options.transparent, c.transparent);
  }
}

// --version gives the project's one version; a usage mistake is its line and the pointer to
// --help, each name or value in it quoted where it holds control characters, so it stays one line.
TEST(Options, TheVersionAndTheUsageMistakesLines) {
  EXPECT_EQ(version(), std::string{"glyph2png "} + project_version + "\n");
  EXPECT_EQ(misuse_text("no FILE given"), "glyph2png: no FILE given\nTry 'glyph2png --help' for more information.\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;
  };
  const Case cases[] = {
      {{}, "no FILE given"},
      {{"-s", "9", "a.asc"}, "-s/--scale takes a whole number from 1 to 8, not '9'"},
      {{"-s", "2\n", "a.asc"}, "-s/--scale takes a whole number from 1 to 8, not '2'$'\\n'"},
      {{"-b", "\0337", "a.ans"}, "-b/--bits takes 8 or 9, not $'\\033''7'"},
      {{"--layer", "1", "a\nb.asc"}, "--layer is for .xp files, and 'a'$'\\n''b.asc' is none (-t xp reads it as one)"},
      {{"--bo\033gus", "a"}, "unknown option '--bo'$'\\033''gus'"},
      {{"-\x01", "a"}, "unknown option '-'$'\\001'"},
      {{"-Q", "a"}, "unknown option -Q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    const Options options = parse_options(c.arguments);
    EXPECT_EQ(options.action, Action::misuse);
    EXPECT_EQ(options.problem, c.problem);
  }
}

// Every format by its name, and the art scene's overrides with their ranges and the fonts they suit.
TEST(Options, TheArtScenesOptions) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::string type;
    int columns;
    bool ice;
    int bits;
    bool sauce;
    bool font_given;
  };
  const Case cases[] = {
      {{"-t", "bin", "a"}, Action::convert, "bin", 0, false, 0, false, false},
      {{"--type=tundra", "a"}, Action::convert, "tundra", 0, false, 0, false, false},
      {{"-c", "132", "a.ans"}, Action::convert, "", 132, false, 0, false, false},
      {{"--columns=4096", "a.ans"}, Action::convert, "", 4096, false, 0, false, false},
      {{"-c1", "a.ans"}, Action::convert, "", 1, false, 0, false, false},
      {{"-i", "a.ans"}, Action::convert, "", 0, true, 0, false, false},
      {{"--ice", "-b", "9", "a.ans"}, Action::convert, "", 0, true, 9, false, false},
      {{"--bits=8", "a.ans"}, Action::convert, "", 0, false, 8, false, false},
      {{"-b9", "-f", "8x16", "a.ans"}, Action::convert, "", 0, false, 9, false, true},
      {{"-ic", "80", "-t", "ansi", "a"}, Action::convert, "ansi", 80, true, 0, false, false},
      {{"--sauce", "a.ans", "b.xb"}, Action::convert, "", 0, false, 0, true, false},
      {{"-f", "8x8", "a.ans"}, Action::convert, "", 0, false, 0, false, true},
      {{"-b9", "-f", "8x14", "a.ans"}, Action::convert, "", 0, false, 9, false, true},
      {{"-b", "9", "-f", "IBM VGA 866", "a.ans"}, Action::convert, "", 0, false, 9, false, true},
      {{"-b", "9", "-f", "cp850-8x16.psf.gz", "a.ans"}, Action::convert, "", 0, false, 9, false, true},
      {{"-b", "9", "-f", "ega.F14", "a.ans"}, Action::convert, "", 0, false, 9, false, true},
      {{"-c", "0", "a.ans"}, Action::misuse, "", 0, false, 0, false, false},
      {{"-c", "4097", "a.ans"}, Action::misuse, "", 0, false, 0, false, false},
      {{"-c", "80x", "a.ans"}, Action::misuse, "", 0, false, 0, false, false},
      {{"-c", "", "a.ans"}, Action::misuse, "", 0, false, 0, false, false},
      {{"-c"}, Action::misuse, "", 0, false, 0, false, false},
      {{"-b", "10", "a.ans"}, Action::misuse, "", 0, false, 0, false, false},
      {{"-b", "7", "a.ans"}, Action::misuse, "", 0, false, 0, false, false},
      {{"-b", "9", "-f", "sheet.png", "a.ans"}, Action::misuse, "", 0, false, 0, false, false},
      {{"-i", "-t", "xp", "a"}, Action::misuse, "", 0, false, 0, false, false},
      {{"-c", "80", "-t", "asc", "a"}, Action::misuse, "", 0, false, 0, false, false},
      {{"--ice=yes", "a.ans"}, Action::misuse, "", 0, false, 0, false, false},
      {{"--sauce"}, Action::misuse, "", 0, false, 0, false, false},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& argument : c.arguments) line += "[" + argument + "] ";
    SCOPED_TRACE(line);
    const Options options = parse_options(c.arguments);
    EXPECT_EQ(options.action, c.action);
    if (c.action == Action::misuse) {
      EXPECT_FALSE(options.problem.empty());
      continue;
    }
    EXPECT_EQ(options.type, c.type);
    EXPECT_EQ(options.columns, c.columns);
    EXPECT_EQ(options.ice, c.ice);
    EXPECT_EQ(options.bits, c.bits);
    EXPECT_EQ(options.sauce, c.sauce);
    EXPECT_EQ(options.font_given, c.font_given);
  }
  // The usage and the refusal name every format from the same list.
  const std::string usage_lines = usage();
  const std::string refused = parse_options({"-t", "nope", "a"}).problem;
  for (const consoleart::Format format : consoleart::every_format) {
    const std::string name = consoleart::name_of(format);
    EXPECT_NE(usage_lines.find(name), std::string::npos) << name;
    EXPECT_NE(refused.find(name), std::string::npos) << name;
  }
}

// --wrap forces DOS's or a terminal's wrap on every art scene file; without it each file decides.
TEST(Options, WrapIsDosOrTerminal) {
  using consoleart::scene::Wrap;
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    Wrap wrap;
  };
  const Case cases[] = {
      {{"a.ans"}, Action::convert, Wrap::automatic},
      {{"--wrap=dos", "a.ans"}, Action::convert, Wrap::dos},
      {{"--wrap", "terminal", "a.ans"}, Action::convert, Wrap::terminal},
      {{"--wrap=terminal", "--wrap=dos", "a.ans"}, Action::convert, Wrap::dos},
      {{"--wrap=dos", "-t", "pcboard", "a"}, Action::convert, Wrap::dos},
      {{"--wrap=xterm", "a.ans"}, Action::misuse, Wrap::automatic},
      {{"--wrap=", "a.ans"}, Action::misuse, Wrap::automatic},
      {{"--wrap=DOS", "a.ans"}, Action::misuse, Wrap::automatic},
      {{"--wrap"}, Action::misuse, Wrap::automatic},
      {{"--wrap=dos", "-t", "xp", "a"}, Action::misuse, Wrap::automatic},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& argument : c.arguments) line += "[" + argument + "] ";
    SCOPED_TRACE(line);
    const Options options = parse_options(c.arguments);
    EXPECT_EQ(options.action, c.action);
    if (c.action == Action::misuse) {
      EXPECT_FALSE(options.problem.empty());
      continue;
    }
    EXPECT_EQ(options.wrap, c.wrap);
  }
  EXPECT_EQ(parse_options({"--wrap=xterm", "a.ans"}).problem, "--wrap takes dos or terminal, not 'xterm'");
}

// --max-width and --thumbnails take a width in pixels, --gallery nothing; the combinations with
// no file to write beside, or one name for many pictures, are refused.
TEST(Options, SizesAndTheGallery) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    int max_width, thumbnails;
    bool gallery;
  };
  const Case cases[] = {
      {{"a.ans"}, Action::convert, 0, 0, false},
      {{"--max-width=320", "a.ans"}, Action::convert, 320, 0, false},
      {{"--max-width", "1", "a.ans"}, Action::convert, 1, 0, false},
      {{"--thumbnails=16384", "a.ans"}, Action::convert, 0, 16384, false},
      {{"--gallery", "--thumbnails=100", "--max-width=640", "a", "b"}, Action::convert, 640, 100, true},
      {{"--gallery", "-d", "out", "art"}, Action::convert, 0, 0, true},
      {{"--thumbnails=10", "-o", "x.png", "a.ans"}, Action::convert, 0, 10, false},
      {{"--max-width=10", "-o", "-", "a.ans"}, Action::convert, 10, 0, false},
      {{"--max-width=0", "a.ans"}, Action::misuse, 0, 0, false},
      {{"--max-width=16385", "a.ans"}, Action::misuse, 0, 0, false},
      {{"--max-width=-5", "a.ans"}, Action::misuse, 0, 0, false},
      {{"--max-width=3x", "a.ans"}, Action::misuse, 0, 0, false},
      {{"--thumbnails=", "a.ans"}, Action::misuse, 0, 0, false},
      {{"--thumbnails"}, Action::misuse, 0, 0, false},
      {{"--gallery=yes", "a.ans"}, Action::misuse, 0, 0, false},
      {{"--thumbnails=10", "-o", "-", "a.ans"}, Action::misuse, 0, 0, false},
      {{"--gallery", "-o", "x.png", "a.ans"}, Action::misuse, 0, 0, false},
      {{"--gallery", "-"}, Action::misuse, 0, 0, false},
      {{"--sauce", "--gallery", "a.ans"}, Action::misuse, 0, 0, false},
      {{"--sauce", "--thumbnails=5", "a.ans"}, Action::misuse, 0, 0, false},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& argument : c.arguments) line += "[" + argument + "] ";
    SCOPED_TRACE(line);
    const Options options = parse_options(c.arguments);
    EXPECT_EQ(options.action, c.action);
    if (c.action == Action::misuse) {
      EXPECT_FALSE(options.problem.empty());
      continue;
    }
    EXPECT_EQ(options.max_width, c.max_width);
    EXPECT_EQ(options.thumbnails, c.thumbnails);
    EXPECT_EQ(options.gallery, c.gallery);
  }
  EXPECT_EQ(parse_options({"--max-width=0", "a.ans"}).problem,
            "--max-width takes a width in pixels, a whole number from 1 to 16384, not '0'");
}

// The thumbnail's name beside its picture's.
TEST(Convert, TheThumbnailIsNamedAfterItsPicture) {
  struct Case {
    const char* output;
    const char* thumbnail;
  };
  const Case cases[] = {
      {"a.ans.png", "a.ans.thumb.png"}, {"dir/x.PNG", "dir/x.thumb.png"}, {"out", "out.thumb.png"},
      {".png", ".png.thumb.png"},       {"a.png.gz", "a.png.gz.thumb.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(thumbnail_name(c.output), c.thumbnail);
  }
}

// --aspect chooses the picture's shape over SAUCE's; --still the one frame of a blinking picture.
TEST(Options, AspectIsSquareOrLegacyAndStillIsOneFrame) {
  using consoleart::scene::AspectChoice;
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    AspectChoice aspect;
    bool still;
  };
  const Case cases[] = {
      {{"a.ans"}, Action::convert, AspectChoice::automatic, false},
      {{"--aspect=legacy", "a.ans"}, Action::convert, AspectChoice::legacy, false},
      {{"--aspect", "square", "a.ans"}, Action::convert, AspectChoice::square, false},
      {{"--aspect=square", "--aspect=legacy", "a.ans"}, Action::convert, AspectChoice::legacy, false},
      {{"--still", "a.ans"}, Action::convert, AspectChoice::automatic, true},
      {{"--still", "--aspect=legacy", "-t", "bin", "a"}, Action::convert, AspectChoice::legacy, true},
      {{"--aspect=4:3", "a.ans"}, Action::misuse, AspectChoice::automatic, false},
      {{"--aspect=", "a.ans"}, Action::misuse, AspectChoice::automatic, false},
      {{"--aspect"}, Action::misuse, AspectChoice::automatic, false},
      {{"--still=yes", "a.ans"}, Action::misuse, AspectChoice::automatic, false},
      {{"--aspect=legacy", "-t", "xp", "a"}, Action::misuse, AspectChoice::automatic, false},
      {{"--still", "-t", "asc", "a"}, Action::misuse, AspectChoice::automatic, false},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& argument : c.arguments) line += "[" + argument + "] ";
    SCOPED_TRACE(line);
    const Options options = parse_options(c.arguments);
    EXPECT_EQ(options.action, c.action);
    if (c.action == Action::misuse) {
      EXPECT_FALSE(options.problem.empty());
      continue;
    }
    EXPECT_EQ(options.aspect, c.aspect);
    EXPECT_EQ(options.still, c.still);
  }
  EXPECT_EQ(parse_options({"--aspect=wide", "a.ans"}).problem, "--aspect takes square or legacy, not 'wide'");
}

// --wrap reaches the parser: a full row of 80 then CR LF is three rows of cells as DOS drew it,
// two as a terminal does, and the file's own rule (DOS for plain text, a terminal's for 24-bit
// colours) without it.
TEST(Convert, WrapDecidesTheRowsOfAFullLine) {
  using consoleart::scene::Wrap;
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "glyph2png-wrap-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  const std::string full_row = std::string(80, '#') + "\r\nx";
  const struct {
    const char* name;
    std::string art;
    Wrap wrap;
    int rows;
  } cases[] = {
      {"plain, automatic", full_row, Wrap::automatic, 3},
      {"plain, terminal", full_row, Wrap::terminal, 2},
      {"24-bit, automatic", "\x1b[38;2;10;20;30m" + full_row, Wrap::automatic, 2},
      {"24-bit, dos", "\x1b[38;2;10;20;30m" + full_row, Wrap::dos, 3},
  };
  constexpr int cell_height_pixels = 16;  // the art scene's VGA cells
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path art = folder / "art.ans";
    const fs::path png = folder / "art.png";
    std::ofstream(art, std::ios::binary) << c.art;
    Reading reading;
    reading.wrap = c.wrap;
    const Outcome outcome = convert(art.string(), png.string(), 1, reading);
    ASSERT_TRUE(outcome.status) << outcome.status.reason().text;
    std::ifstream in(png, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GE(bytes.size(), 24u);
    // IHDR's height, big-endian, at bytes 20-23.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    const std::uint32_t height = byte(20) << 24 | byte(21) << 16 | byte(22) << 8 | byte(23);
    EXPECT_EQ(height, static_cast<std::uint32_t>(c.rows * cell_height_pixels));
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

Rgb pixel(const Pixels& pixels, int x, int y) {
  const std::uint8_t* p = &pixels.rgb[(static_cast<std::size_t>(y) * pixels.width + x) * 3];
  return {p[0], p[1], p[2]};
}

class Drawing : public ::testing::Test {
 protected:
  tcod::TilesetPtr tileset = builtin_font::make_tileset();
};

// The 16 x 16 chart of every code, each cell with colours of its own (alpha 0 in the background,
// as the loaders leave it): every pixel is the foreground where the glyph is lit, else the background.
TEST_F(Drawing, EveryCodeOfTheChartIsItsGlyphInItsCellsColours) {
  TCODConsole chart(16, 16);
  TCOD_Console& cells = *chart.get_data();
  const auto fg_of = [](int code) { return TCOD_ColorRGBA{static_cast<std::uint8_t>(code), 255, 40, 255}; };
  const auto bg_of = [](int code) { return TCOD_ColorRGBA{10, static_cast<std::uint8_t>(255 - code), 90, 0}; };
  for (int code = 0; code < 256; ++code) cells.at(code % 16, code / 16) = {code, fg_of(code), bg_of(code)};
  const Pixels pixels = render(*tileset, chart, 1);
  ASSERT_EQ(pixels.width, 128);
  ASSERT_EQ(pixels.height, 128);
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE("code " + std::to_string(code));
    const auto glyph = builtin_font::glyph(code);
    ASSERT_TRUE(glyph.has_value());
    const TCOD_ColorRGBA fg = fg_of(code);
    const TCOD_ColorRGBA bg = bg_of(code);
    int wrong = 0;
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        const bool lit = ((*glyph)[row] >> (7 - column)) & 1;
        const Rgb want = lit ? Rgb{fg.r, fg.g, fg.b} : Rgb{bg.r, bg.g, bg.b};
        wrong += pixel(pixels, code % 16 * 8 + column, code / 16 * 8 + row) == want ? 0 : 1;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(Drawing, EachScaleRepeatsEveryPixelInASquare) {
  TCODConsole picture(3, 2);
  for (int i = 0; i < 6; ++i) {
    picture.get_data()->tiles[i] = {"A\xdb\xb1\x01\x03\xc9"[i] & 0xff, {255, 255, 0, 255}, {0, 0, static_cast<std::uint8_t>(40 * i), 255}};
  }
  const Pixels one = render(*tileset, picture, 1);
  for (int scale = 1; scale <= 8; ++scale) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    const Pixels scaled = render(*tileset, picture, scale);
    ASSERT_EQ(scaled.width, 24 * scale);
    ASSERT_EQ(scaled.height, 16 * scale);
    int wrong = 0;
    for (int y = 0; y < scaled.height; ++y) {
      for (int x = 0; x < scaled.width; ++x) wrong += pixel(scaled, x, y) == pixel(one, x / scale, y / scale) ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace glyph2png
