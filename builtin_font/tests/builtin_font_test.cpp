// The built-in font drawn by libtcod's own tileset renderer, and its glyphs against code page 437.
#include <gtest/gtest.h>
#include <libtcod.hpp>
#include <libtcod/globals.h>
#include <libtcod/tileset_render.h>
#include <unistd.h>

#include <SDL.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "builtin_font.hpp"

namespace {

namespace fs = std::filesystem;
using Glyph = std::array<std::uint8_t, 8>;

// A glyph as text, row by row, '#' lit.
std::string picture(const Glyph& glyph) {
  std::string text;
  for (const std::uint8_t row : glyph) {
    for (int x = 0; x < 8; ++x) text += (row & (0x80 >> x)) ? '#' : '.';
    text += '\n';
  }
  return text;
}

int lit_pixels(const Glyph& glyph) {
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

TEST(BuiltinFont, RendersEveryCp437CodeAsItsGlyphInTheCellsColours) {
  const tcod::TilesetPtr tileset = builtin_font::make_tileset();
  ASSERT_EQ(TCOD_tileset_get_tile_width_(tileset.get()), builtin_font::cell_pixels);
  ASSERT_EQ(TCOD_tileset_get_tile_height_(tileset.get()), builtin_font::cell_pixels);
  // The charset as console art holds it: 16 x 16 cells, code y * 16 + x.
  const tcod::ConsolePtr console{TCOD_console_new(16, 16)};
  for (int code = 0; code < 256; ++code) {
    console->at(code % 16, code / 16) = TCOD_ConsoleTile{code, foreground_of(code), background_of(code)};
  }
  SDL_Surface* surface = nullptr;
  tcod::check_throw_error(TCOD_tileset_render_to_surface(tileset.get(), console.get(), nullptr, &surface));
  const std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> owner{surface, &SDL_FreeSurface};
  ASSERT_EQ(surface->w, 128);
  ASSERT_EQ(surface->h, 128);
  ASSERT_EQ(surface->format->BytesPerPixel, 4);

  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(testing::Message() << "code " << code);
    const std::optional<Glyph> glyph = builtin_font::glyph(code);
    ASSERT_TRUE(glyph.has_value());
    const TCOD_ColorRGBA fg = foreground_of(code);
    const TCOD_ColorRGBA bg = background_of(code);
    std::string shown;  // the cell on the surface, '#' foreground, '.' background, '?' anything else
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        Uint32 value = 0;
        const int px = code % 16 * 8 + x;
        const int py = code / 16 * 8 + y;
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

TEST(BuiltinFont, GlyphsAreThoseOfCodePage437) {
  constexpr const char* blank = "........";
  constexpr const char* full = "########";
  constexpr const char* single_upright = "...##...";
  constexpr const char* double_upright = ".##..##.";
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
      {205, "double horizontal", {blank, blank, blank, full, blank, full, blank, blank}},
      {186, "double vertical",
       {double_upright, double_upright, double_upright, double_upright, double_upright, double_upright,
        double_upright, double_upright}},
      {201, "double down and right",
       {blank, blank, blank, ".#######", ".##.....", ".##..###", double_upright, double_upright}},
      {188, "double up and left",
       {double_upright, double_upright, double_upright, "###..##.", ".....##.", "#######.", blank, blank}},
      {213, "down single and right double",
       {blank, blank, blank, "...#####", single_upright, "...#####", single_upright, single_upright}},
      {214, "down double and right single",
       {blank, blank, blank, blank, ".#######", double_upright, double_upright, double_upright}},
      {216, "vertical single and horizontal double",
       {single_upright, single_upright, single_upright, full, single_upright, full, single_upright,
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

}  // namespace
