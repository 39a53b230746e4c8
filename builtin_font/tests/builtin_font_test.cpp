// The built-in font drawn by libtcod's own tileset renderer, and its glyphs against code page 437.
#include <gtest/gtest.h>
#include <libtcod.hpp>
#include <libtcod/globals.h>
#include <libtcod/tileset_render.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "builtin_font.hpp"

namespace {

namespace fs = std::filesystem;
using Glyph = std::array<std::uint8_t, 8>;
using TallGlyph = std::array<std::uint8_t, 16>;

// A glyph as text, row by row, '#' lit.
template <std::size_t height>
std::string picture(const std::array<std::uint8_t, height>& glyph) {
  std::string text;
  for (const std::uint8_t row : glyph) {
    for (int x = 0; x < 8; ++x) text += (row & (0x80 >> x)) ? '#' : '.';
    text += '\n';
  }
  return text;
}

template <std::size_t height>
int lit_pixels(const std::array<std::uint8_t, height>& glyph) {
  int count = 0;
  for (const std::uint8_t row : glyph) count += __builtin_popcount(row);
  return count;
}

// Colours that differ from code to code, foreground never equal to background.
TCOD_ColorRGBA foreground_of(int code) {
  return {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(255 - code), 200, 255};
}
TCOD_ColorRGBA background_of(int code) {
  return {static_cast<std::uint8_t>(code / 2), 40, static_cast<std::uint8_t>(code), 255};
}

// Draws codes 0-255 as console art holds a charset (16 x 16 cells, code y * 16 + x) with libtcod's own
// renderer and checks every cell shows its glyph in its colours.
template <typename Rows>
void expect_every_cp437_code_rendered(const tcod::TilesetPtr& tileset, std::optional<Rows> (*glyph_of)(int)) {
  constexpr int height = static_cast<int>(std::tuple_size<Rows>::value);
  ASSERT_EQ(TCOD_tileset_get_tile_width_(tileset.get()), builtin_font::cell_pixels);
  ASSERT_EQ(TCOD_tileset_get_tile_height_(tileset.get()), height);
  const tcod::ConsolePtr console{TCOD_console_new(16, 16)};
  for (int code = 0; code < 256; ++code) {
    console->at(code % 16, code / 16) = TCOD_ConsoleTile{code, foreground_of(code), background_of(code)};
  }
  SDL_Surface* surface = nullptr;
  tcod::check_throw_error(TCOD_tileset_render_to_surface(tileset.get(), console.get(), nullptr, &surface));
  const std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> owner{surface, &SDL_FreeSurface};
  ASSERT_EQ(surface->w, 128);
  ASSERT_EQ(surface->h, 16 * height);
  ASSERT_EQ(surface->format->BytesPerPixel, 4);

  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(testing::Message() << "code " << code);
    const std::optional<Rows> glyph = glyph_of(code);
    ASSERT_TRUE(glyph.has_value());
    const TCOD_ColorRGBA fg = foreground_of(code);
    const TCOD_ColorRGBA bg = background_of(code);
    std::string shown;  // the cell on the surface, '#' foreground, '.' background, '?' anything else
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < 8; ++x) {
        Uint32 value = 0;
        const int px = code % 16 * 8 + x;
        const int py = code / 16 * height + y;
        std::memcpy(&value, static_cast<const Uint8*>(surface->pixels) + py * surface->pitch + px * 4, 4);
        Uint8 r, g, b;
        SDL_GetRGB(value, surface->format, &r, &g, &b);
        shown += (r == fg.r && g == fg.g && b == fg.b) ? '#' : (r == bg.r && g == bg.g && b == bg.b) ? '.' : '?';
      }
      shown += '\n';
    }
    EXPECT_EQ(shown, picture(*glyph));
  }
}

TEST(BuiltinFont, RendersEveryCp437CodeAsItsGlyphInTheCellsColours) {
  {
    SCOPED_TRACE("8 x 8");
    expect_every_cp437_code_rendered(builtin_font::make_tileset(), &builtin_font::glyph);
  }
  {
    SCOPED_TRACE("8 x 16");
    expect_every_cp437_code_rendered(builtin_font::make_tileset_8x16(), &builtin_font::glyph_8x16);
  }
}

// The box lines, blocks and shades, as the IBM VGA draws them at 8 x 8.
TEST(BuiltinFont, GlyphsAreThoseOfCodePage437) {
  constexpr const char* blank = "........";
  constexpr const char* full = "########";
  constexpr const char* single_upright = "...##...";
  constexpr const char* double_upright = "..##.##.";  // the IBM VGA's, off centre
  const struct {
    int code;
    const char* name;
    const char* rows[8];  // '#' lit
  } cases[] = {
      {0, "null, blank", {blank, blank, blank, blank, blank, blank, blank, blank}},
      {32, "space", {blank, blank, blank, blank, blank, blank, blank, blank}},
      {255, "no-break space, blank", {blank, blank, blank, blank, blank, blank, blank, blank}},
      {219, "full block", {full, full, full, full, full, full, full, full}},
      {220, "lower half block", {blank, blank, blank, blank, full, full, full, full}},
      {223, "upper half block", {full, full, full, full, blank, blank, blank, blank}},
      {221, "left half block",
       {"####....", "####....", "####....", "####....", "####....", "####....", "####....", "####...."}},
      {222, "right half block",
       {"....####", "....####", "....####", "....####", "....####", "....####", "....####", "....####"}},
      {196, "single horizontal", {blank, blank, blank, blank, full, blank, blank, blank}},
      {179, "single vertical",
       {single_upright, single_upright, single_upright, single_upright, single_upright, single_upright,
        single_upright, single_upright}},
      {197, "single cross",
       {single_upright, single_upright, single_upright, single_upright, full, single_upright, single_upright,
        single_upright}},
      {205, "double horizontal", {blank, blank, full, blank, full, blank, blank, blank}},
      {186, "double vertical",
       {double_upright, double_upright, double_upright, double_upright, double_upright, double_upright,
        double_upright, double_upright}},
      {201, "double down and right",
       {blank, blank, "..######", "..##....", "..##.###", double_upright, double_upright, double_upright}},
      {188, "double up and left",
       {double_upright, double_upright, "####.##.", ".....##.", "#######.", blank, blank, blank}},
      {213, "down single and right double",
       {blank, blank, "...#####", single_upright, "...#####", single_upright, single_upright, single_upright}},
      {214, "down double and right single",
       {blank, blank, blank, blank, "..######", double_upright, double_upright, double_upright}},
      {216, "vertical single and horizontal double",
       {single_upright, single_upright, full, single_upright, full, single_upright, single_upright,
        single_upright}},
      {215, "vertical double and horizontal single",
       {double_upright, double_upright, double_upright, double_upright, full, double_upright, double_upright,
        double_upright}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << ", " << c.name);
    std::string want;
    for (const char* row : c.rows) want += std::string(row) + "\n";
    const std::optional<Glyph> glyph = builtin_font::glyph(c.code);
    ASSERT_TRUE(glyph.has_value());
    EXPECT_EQ(picture(*glyph), want);
  }

  // Shades cover a quarter, a half and three quarters of the cell.
  const std::pair<int, int> shades[] = {{176, 16}, {177, 32}, {178, 48}};
  for (const auto& [code, lit] : shades) {
    SCOPED_TRACE(testing::Message() << "shade " << code);
    ASSERT_TRUE(builtin_font::glyph(code).has_value());
    EXPECT_EQ(lit_pixels(*builtin_font::glyph(code)), lit);
  }
}

// The glyphs that differ from those of Debian's Uni2-VGA8 font (which draws several of code page
// 437's Greek and mathematical letters as others) are the IBM VGA's; code page 865's ø, Ø and ¤,
// which Debian's VGA fonts hold at 9B, 9D and AF, are code page 437's ¢, ¥ and ».
TEST(BuiltinFont, LettersAndSymbolsAreTheIbmVgasOfCodePage437) {
  const struct {
    int code;
    const char* name;
    const char* rows[8];  // '#' lit
  } cases[] = {
      {0x1E, "black up-pointing triangle",
       {"........", "...##...", "..####..", ".######.", "########", "########", "........", "........"}},
      {0x1F, "black down-pointing triangle",
       {"........", "########", "########", ".######.", "..####..", "...##...", "........", "........"}},
      {0x80, "C cedilla",
       {".#####..", "##...##.", "##......", "##......", "##...##.", ".#####..", "....##..", ".####..."}},
      {0x86, "a ring",
       {"..##....", "..##....", ".####...", "....##..", ".#####..", "##..##..", ".###.##.", "........"}},
      {0x87, "c cedilla",
       {"........", "........", ".######.", "##......", "##......", ".######.", "....##..", "..###..."}},
      {0x8F, "A ring",
       {"..###...", ".##.##..", ".#####..", "##...##.", "#######.", "##...##.", "##...##.", "........"}},
      {0x91, "ae",
       {"........", "........", ".######.", "...#..#.", "#######.", "#..#....", "#######.", "........"}},
      {0x9B, "cent sign",
       {"...##...", "...##...", ".######.", "##......", "##......", ".######.", "...##...", "...##..."}},
      {0x9D, "yen sign",
       {".##..##.", ".##..##.", "..####..", ".######.", "...##...", ".######.", "...##...", "........"}},
      {0x9E, "peseta sign",
       {"#####...", "##..##..", "##..##..", "#####.#.", "##...##.", "##..####", "##...##.", "##...###"}},
      {0x9F, "f hook",
       {"....###.", "...##.##", "...##...", "..####..", "...##...", "##.##...", ".###....", "........"}},
      {0xA9, "reversed not sign",
       {"........", "........", "........", "#######.", "##......", "##......", "........", "........"}},
      {0xAF, "right double angle quotation mark",
       {"........", "##..##..", ".##..##.", "..##..##", ".##..##.", "##..##..", "........", "........"}},
      {0xB5, "vertical single and left double",
       {"...##...", "...##...", "#####...", "...##...", "#####...", "...##...", "...##...", "...##..."}},
      {0xC6, "vertical single and right double",
       {"...##...", "...##...", "...#####", "...##...", "...#####", "...##...", "...##...", "...##..."}},
      {0xCE, "double vertical and horizontal",
       {"..##.##.", "..##.##.", "####.###", "........", "####.###", "..##.##.", "..##.##.", "..##.##."}},
      {0xE0, "alpha",
       {"........", "........", ".###.##.", "##.###..", "##..#...", "##.###..", ".###.##.", "........"}},
      {0xE2, "capital gamma",
       {"#######.", "##...##.", "##......", "##......", "##......", "##......", "##......", "........"}},
      {0xE3, "pi",
       {"........", "........", "#######.", ".##.##..", ".##.##..", ".##.##..", ".##.##..", "........"}},
      {0xE4, "capital sigma",
       {"#######.", "##...##.", ".##.....", "..##....", ".##.....", "##...##.", "#######.", "........"}},
      {0xE5, "sigma",
       {"........", "........", ".######.", "##.##...", "##.##...", "##.##...", ".###....", "........"}},
      {0xE7, "tau",
       {"........", ".###.##.", "##.###..", "...##...", "...##...", "...##...", "...##...", "........"}},
      {0xE8, "capital phi",
       {".######.", "...##...", "..####..", ".##..##.", ".##..##.", "..####..", "...##...", ".######."}},
      {0xE9, "capital theta",
       {"..###...", ".##.##..", "##...##.", "#######.", "##...##.", ".##.##..", "..###...", "........"}},
      {0xEA, "capital omega",
       {"..###...", ".##.##..", "##...##.", "##...##.", ".##.##..", ".##.##..", "###.###.", "........"}},
      {0xEB, "delta",
       {"....###.", "...##...", "....##..", "..#####.", ".##..##.", ".##..##.", "..####..", "........"}},
      {0xEC, "infinity",
       {"........", "........", ".######.", "##.##.##", "##.##.##", ".######.", "........", "........"}},
      {0xED, "phi",
       {".....##.", "....##..", ".######.", "##.##.##", "##.##.##", ".######.", ".##.....", "##......"}},
      {0xEE, "epsilon",
       {"...####.", "..##....", ".##.....", ".######.", ".##.....", "..##....", "...####.", "........"}},
      {0xEF, "intersection",
       {"........", ".#####..", "##...##.", "##...##.", "##...##.", "##...##.", "##...##.", "........"}},
      {0xF0, "identical to",
       {"........", "#######.", "........", "#######.", "........", "#######.", "........", "........"}},
      {0xF2, "greater-than or equal to",
       {"..##....", "...##...", "....##..", "...##...", "..##....", "........", ".######.", "........"}},
      {0xF3, "less-than or equal to",
       {"....##..", "...##...", "..##....", "...##...", "....##..", "........", ".######.", "........"}},
      {0xF4, "top half integral",
       {"....###.", "...##.##", "...##.##", "...##...", "...##...", "...##...", "...##...", "...##..."}},
      {0xF5, "bottom half integral",
       {"...##...", "...##...", "...##...", "...##...", "...##...", "##.##...", "##.##...", ".###...."}},
      {0xF7, "almost equal to",
       {"........", ".###.##.", "##.###..", "........", ".###.##.", "##.###..", "........", "........"}},
      {0xF9, "bullet operator",
       {"........", "........", "........", "...##...", "...##...", "........", "........", "........"}},
      {0xFB, "square root",
       {"....####", "....##..", "....##..", "....##..", "###.##..", ".##.##..", "..####..", "...###.."}},
      {0xFC, "superscript n",
       {".##.##..", "..##.##.", "..##.##.", "..##.##.", "..##.##.", "........", "........", "........"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << ", " << c.name);
    std::string want;
    for (const char* row : c.rows) want += std::string(row) + "\n";
    const std::optional<Glyph> glyph = builtin_font::glyph(c.code);
    ASSERT_TRUE(glyph.has_value());
    EXPECT_EQ(picture(*glyph), want);
  }
}

TEST(BuiltinFont, TallGlyphsAreThoseOfCodePage437) {
  constexpr const char* blank = "........";
  constexpr const char* full = "########";
  constexpr const char* left = "####....";
  constexpr const char* single_upright = "...##...";
  constexpr const char* double_upright = "..##.##.";
  const struct {
    int code;
    const char* name;
    const char* rows[16];  // '#' lit
  } cases[] = {
      {0, "null, blank", {blank, blank, blank, blank, blank, blank, blank, blank,
                          blank, blank, blank, blank, blank, blank, blank, blank}},
      {255, "no-break space, blank", {blank, blank, blank, blank, blank, blank, blank, blank,
                                      blank, blank, blank, blank, blank, blank, blank, blank}},
      {'A', "capital A",
       {blank, blank, "...#....", "..###...", ".##.##..", "##...##.", "##...##.", "#######.",
        "##...##.", "##...##.", "##...##.", "##...##.", blank, blank, blank, blank}},
      {219, "full block", {full, full, full, full, full, full, full, full,
                           full, full, full, full, full, full, full, full}},
      {220, "lower half block, 9 rows", {blank, blank, blank, blank, blank, blank, blank, full,
                                         full, full, full, full, full, full, full, full}},
      {223, "upper half block, 7 rows", {full, full, full, full, full, full, full, blank,
                                         blank, blank, blank, blank, blank, blank, blank, blank}},
      {221, "left half block", {left, left, left, left, left, left, left, left,
                                left, left, left, left, left, left, left, left}},
      {196, "single horizontal", {blank, blank, blank, blank, blank, blank, blank, full,
                                  blank, blank, blank, blank, blank, blank, blank, blank}},
      {179, "single vertical",
       {single_upright, single_upright, single_upright, single_upright, single_upright, single_upright,
        single_upright, single_upright, single_upright, single_upright, single_upright, single_upright,
        single_upright, single_upright, single_upright, single_upright}},
      {201, "double down and right",
       {blank, blank, blank, blank, blank, "..######", "..##....", "..##.###",
        double_upright, double_upright, double_upright, double_upright, double_upright, double_upright,
        double_upright, double_upright}},
      {205, "double horizontal", {blank, blank, blank, blank, blank, full, blank, full,
                                  blank, blank, blank, blank, blank, blank, blank, blank}},
      {0xE0, "alpha",
       {blank, blank, blank, blank, blank, ".###.##.", "##.###..", "##.##...",
        "##.##...", "##.##...", "##.###..", ".###.##.", blank, blank, blank, blank}},
      {0xE3, "pi",
       {blank, blank, blank, blank, blank, "#######.", ".##.##..", ".##.##..",
        ".##.##..", ".##.##..", ".##.##..", ".##.##..", blank, blank, blank, blank}},
      {0x9B, "cent sign",
       {blank, blank, "...##...", "...##...", ".#####..", "##...##.", "##......", "##......",
        "##......", "##...##.", ".#####..", "...##...", "...##...", blank, blank, blank}},
      {0x9D, "yen sign",
       {blank, blank, ".##..##.", ".##..##.", ".##..##.", "..####..", "...##...", ".######.",
        "...##...", ".######.", "...##...", "...##...", blank, blank, blank, blank}},
      {0xAF, "right double angle quotation mark",
       {blank, blank, blank, blank, blank, "##.##...", ".##.##..", "..##.##.",
        ".##.##..", "##.##...", blank, blank, blank, blank, blank, blank}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << ", " << c.name);
    std::string want;
    for (const char* row : c.rows) want += std::string(row) + "\n";
    const std::optional<TallGlyph> glyph = builtin_font::glyph_8x16(c.code);
    ASSERT_TRUE(glyph.has_value());
    EXPECT_EQ(picture(*glyph), want);
  }

  // Shades cover a quarter, a half and three quarters of the cell.
  const std::pair<int, int> shades[] = {{176, 32}, {177, 64}, {178, 96}};
  for (const auto& [code, lit] : shades) {
    SCOPED_TRACE(testing::Message() << "shade " << code);
    ASSERT_TRUE(builtin_font::glyph_8x16(code).has_value());
    EXPECT_EQ(lit_pixels(*builtin_font::glyph_8x16(code)), lit);
  }

  // » is « mirrored, at both sizes, within the columns « fills.
  const std::optional<Glyph> left8 = builtin_font::glyph(0xAE), right8 = builtin_font::glyph(0xAF);
  const std::optional<TallGlyph> left16 = builtin_font::glyph_8x16(0xAE), right16 = builtin_font::glyph_8x16(0xAF);
  ASSERT_TRUE(left8 && right8 && left16 && right16);
  auto mirrored = [](std::uint8_t row, int columns) {
    std::uint8_t out = 0;
    for (int x = 0; x < columns; ++x) {
      if (row & (0x80 >> x)) out |= 0x80 >> (columns - 1 - x);
    }
    return out;
  };
  for (std::size_t y = 0; y < 8; ++y) EXPECT_EQ((*right8)[y], mirrored((*left8)[y], 8)) << "8 x 8 row " << y;
  for (std::size_t y = 0; y < 16; ++y) EXPECT_EQ((*right16)[y], mirrored((*left16)[y], 7)) << "8 x 16 row " << y;
}

TEST(BuiltinFont, CodesOneToThirtyOneAreThirtyOneDifferentSymbols) {
  const std::optional<Glyph> question_mark = builtin_font::glyph('?');
  ASSERT_TRUE(question_mark.has_value());
  std::map<std::string, int> seen;
  for (int code = 1; code < 32; ++code) {
    SCOPED_TRACE(testing::Message() << "code " << code);
    const std::optional<Glyph> glyph = builtin_font::glyph(code);
    ASSERT_TRUE(glyph.has_value());
    EXPECT_GT(lit_pixels(*glyph), 0);
    EXPECT_NE(*glyph, *question_mark);
    const auto [at, fresh] = seen.emplace(picture(*glyph), code);
    EXPECT_TRUE(fresh) << "same glyph as code " << at->second;
  }
}

TEST(BuiltinFont, CodesAbove255AreUnicode) {
  const struct {
    int code;
    int same_as;  // a CP437 code with the same character, or -1 for none in the font
  } cases[] = {
      {0x2588, 219}, {0x2591, 176}, {0x2550, 205}, {0x2554, 201}, {0x2552, 213}, {0x263A, 1},
      {0x2302, 127}, {0x03C0, 227}, {0x4E00, -1},  {0x110000, -1}, {-1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code);
    if (c.same_as < 0) {
      EXPECT_FALSE(builtin_font::glyph(c.code).has_value());
      continue;
    }
    ASSERT_TRUE(builtin_font::glyph(c.code).has_value());
    EXPECT_EQ(builtin_font::glyph(c.code), builtin_font::glyph(c.same_as));
  }
  // Latin, Greek and Cyrillic letters of the font.
  for (const int code : {0x0100, 0x0394, 0x0416, 0x20AC}) {
    EXPECT_TRUE(builtin_font::glyph(code).has_value()) << code;
  }
  // 8 x 16: code page 437's characters only.
  const struct {
    int code;
    int same_as;
  } tall_cases[] = {
      {0x2588, 219}, {0x2591, 176}, {0x2554, 201}, {0x263A, 1}, {0x2302, 127}, {0x03C0, 227},
      {0x0416, -1},  {0x2598, -1},  {0x4E00, -1},  {-1, -1},
  };
  for (const auto& c : tall_cases) {
    SCOPED_TRACE(testing::Message() << "8 x 16 code " << c.code);
    if (c.same_as < 0) {
      EXPECT_FALSE(builtin_font::glyph_8x16(c.code).has_value());
      continue;
    }
    ASSERT_TRUE(builtin_font::glyph_8x16(c.code).has_value());
    EXPECT_EQ(builtin_font::glyph_8x16(c.code), builtin_font::glyph_8x16(c.same_as));
  }
}

// A working directory of the test's own, left again afterwards.
class InWorkingDirectory : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("builtin_font_cwd_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  fs::path previous_, dir_;
};

TEST_F(InWorkingDirectory, WindowsOpenWithTheBuiltInFontEvenBesideATerminalPng) {
  // libtcod's own fallback: a terminal.png of 16 x 16 tiles of 10 x 10 pixels, every pixel lit.
  {
    TCODImage sheet(160, 160);
    sheet.clear(TCODColor(255, 255, 255));
    sheet.save("terminal.png");
  }
  ASSERT_TRUE(fs::exists("terminal.png"));
  builtin_font::install_as_default();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  TCODConsole::initRoot(20, 10, "builtin font", false, TCOD_RENDERER_SDL);
  int width = 0, height = 0;
  TCODSystem::getCharSize(&width, &height);
#pragma GCC diagnostic pop
  EXPECT_EQ(width, 8);
  EXPECT_EQ(height, 8);
  const tcod::TilesetPtr in_use{TCOD_get_default_tileset()};
  ASSERT_NE(in_use, nullptr);
  for (const int code : {1, 176, 201, 219, 0x2588}) {
    SCOPED_TRACE(testing::Message() << "code " << code);
    std::array<TCOD_ColorRGBA, 64> pixels{};
    ASSERT_EQ(TCOD_tileset_get_tile_(in_use.get(), code, pixels.data()), TCOD_E_OK);
    Glyph shown{};
    for (int i = 0; i < 64; ++i) {
      if (pixels[i].a == 255) shown[i / 8] |= 0x80 >> (i % 8);
    }
    EXPECT_EQ(picture(shown), picture(*builtin_font::glyph(code)));
  }
}

// Code page 437's fonts are the built-in glyphs at 8 and 16 rows, and an 8 x 14 set with ¢, ¥ and
// » drawn as at 8 x 16, a row shorter; the other code pages' fonts are there at their heights.
TEST(BuiltinFont, CodePageFontsByHeight) {
  for (const int height : {8, 16}) {
    SCOPED_TRACE(testing::Message() << "8 x " << height);
    const std::optional<builtin_font::CodePageFont> font = builtin_font::code_page_font(437, height);
    ASSERT_TRUE(font.has_value());
    for (int code = 0; code < 256; ++code) {
      std::vector<std::uint8_t> want;
      if (height == 8) {
        const auto glyph = builtin_font::glyph(code);
        want.assign(glyph->begin(), glyph->end());
      } else {
        const auto glyph = builtin_font::glyph_8x16(code);
        want.assign(glyph->begin(), glyph->end());
      }
      EXPECT_TRUE(std::equal(want.begin(), want.end(), font->rows + code * height)) << code;
    }
  }
  const std::optional<builtin_font::CodePageFont> ega = builtin_font::code_page_font(437, 14);
  ASSERT_TRUE(ega.has_value());
  auto picture14 = [&](int code) {
    std::string text;
    for (int y = 0; y < 14; ++y) {
      for (int x = 0; x < 8; ++x) text += (ega->rows[code * 14 + y] & (0x80 >> x)) ? '#' : '.';
      text += '\n';
    }
    return text;
  };
  const struct {
    int code;
    const char* rows[14];
  } drawn[] = {
      {0x9B, {"........", "........", "........", "...##...", "...##...", ".#####..", "##...##.", "##......", "##......",
              "##...##.", ".#####..", "...##...", "...##...", "........"}},
      {0x9D, {"........", "........", "........", ".##..##.", ".##..##.", "..####..", "...##...", ".######.", "...##...",
              ".######.", "...##...", "...##...", "........", "........"}},
      {0xAF, {"........", "........", "........", "........", "........", "##.##...", ".##.##..", "..##.##.", ".##.##..",
              "##.##...", "........", "........", "........", "........"}},
  };
  for (const auto& c : drawn) {
    SCOPED_TRACE(testing::Message() << "8 x 14 code " << c.code);
    std::string want;
    for (const char* row : c.rows) want += std::string(row) + "\n";
    EXPECT_EQ(picture14(c.code), want);
  }
  std::vector<std::pair<int, int>> carried;
  for (const builtin_font::CodePageFont& font : builtin_font::code_page_fonts()) {
    carried.emplace_back(font.code_page, font.height);
    EXPECT_NE(font.rows, nullptr);
  }
  const std::vector<std::pair<int, int>> want = {{437, 8}, {437, 14}, {437, 16}, {737, 8}, {737, 14}, {737, 16},
                                                 {850, 8}, {850, 14}, {850, 16}, {857, 8}, {857, 14}, {857, 16},
                                                 {865, 8}, {865, 14}, {865, 16}, {866, 16}};
  EXPECT_EQ(carried, want);
  EXPECT_FALSE(builtin_font::code_page_font(866, 8).has_value());
  EXPECT_FALSE(builtin_font::code_page_font(862, 16).has_value());
  EXPECT_FALSE(builtin_font::code_page_font(437, 19).has_value());
}

}  // namespace
