// The compatibility layer behaves as libtcod's own facilities do, whichever version is built on.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include <libtcod/tileset_render.h>

#include "test_support.hpp"

namespace {

TEST(Matrix, IsIndexedXYWithXFastestAndChecksItsBounds) {
  tcod::Matrix<int, 2> m{{3, 2}, 0};
  int n = 0;
  for (int& value : m) value = n++;
  EXPECT_EQ((m[{0, 0}]), 0);
  EXPECT_EQ((m[{1, 0}]), 1);
  EXPECT_EQ((m[{2, 0}]), 2);
  EXPECT_EQ((m[{0, 1}]), 3);
  EXPECT_EQ((m[{2, 1}]), 5);
  EXPECT_EQ(m.get_shape()[0], 3);
  EXPECT_EQ(m.get_shape()[1], 2);
  EXPECT_THROW((void)m.at({3, 0}), std::out_of_range);
  EXPECT_THROW((void)m.at({0, 2}), std::out_of_range);
  EXPECT_THROW((void)m.at({-1, 0}), std::out_of_range);
  EXPECT_EQ((m.at({2, 1})), 5);
}

TEST(Matrix, CopiesAndMovesOwnTheirElements) {
  tcod::Matrix<float, 2> source{{4, 4}, 1.0f};
  tcod::Matrix<float, 2> copy{source};
  copy[{1, 1}] = 7.0f;
  EXPECT_EQ((source[{1, 1}]), 1.0f);
  tcod::Matrix<float, 2> assigned;
  assigned = copy;
  copy[{2, 2}] = 9.0f;
  EXPECT_EQ((assigned[{2, 2}]), 1.0f);
  EXPECT_EQ((assigned[{1, 1}]), 7.0f);
  tcod::Matrix<float, 2> moved{std::move(assigned)};
  EXPECT_EQ((moved[{1, 1}]), 7.0f);
  EXPECT_EQ(moved.get_shape()[0], 4);
}

TEST(Compat, ColourConversionKeepsTheChannels) {
  const TCOD_ColorRGB rgb = compat::to_rgb(TCODColor(12, 200, 255));
  EXPECT_EQ(rgb.r, 12);
  EXPECT_EQ(rgb.g, 200);
  EXPECT_EQ(rgb.b, 255);
}

// libtcod's TCOD layout, rows of 32 tiles: ' ' to '?' on row 0; the rest of ASCII's punctuation,
// shades, box lines and the quadrants on row 1; arrows, marks and double lines on row 2; capitals
// on row 3 and small letters on row 4, each row's tail unused; rows 5 to 7 unused (code 0).
TEST(Compat, CharmapIsTheTcodLayout) {
  const auto& charmap = tcod::CHARMAP_TCOD;
  ASSERT_EQ(charmap.size(), 256u);
  const struct {
    int first_tile, last_tile, first_codepoint;  // a run of consecutive codepoints; 0: unused
  } runs[] = {
      {0, 31, ' '}, {96, 121, 'A'}, {128, 153, 'a'},
      {89, 95, 0}, {122, 127, 0}, {154, 255, 0},
  };
  for (const auto& run : runs) {
    for (int tile = run.first_tile; tile <= run.last_tile; ++tile) {
      const int expected = run.first_codepoint ? run.first_codepoint + tile - run.first_tile : 0;
      EXPECT_EQ(charmap[tile], expected) << "tile " << tile;
    }
  }
  const struct {
    int tile, codepoint;
  } known[] = {
      {32, '@'}, {33, '['}, {34, '\\'}, {38, '`'}, {39, '{'}, {42, '~'},
      {43, 0x2591}, {44, 0x2592}, {45, 0x2593},                // light, medium, dark shade
      {46, 0x2502}, {47, 0x2500}, {48, 0x253C}, {56, 0x2518},  // box lines
      // the quadrant glyphs that the 2 x 2 blit draws with
      {57, 0x2598}, {58, 0x259D}, {59, 0x2580}, {60, 0x2596}, {61, 0x259A}, {62, 0x2590}, {63, 0x2597},
      {64, 0x2191}, {78, 0x2551}, {79, 0x2550}, {88, 0x255D},  // an arrow, double lines
  };
  for (const auto& k : known) EXPECT_EQ(charmap[k.tile], k.codepoint) << "tile " << k.tile;

  // 141 tiles in use, no codepoint on two of them.
  const std::set<int> used(charmap.begin(), charmap.end());
  EXPECT_EQ(std::count(charmap.begin(), charmap.end(), 0), 256 - 141);
  EXPECT_EQ(used.size(), 141u + 1u) << "a codepoint is on two tiles";
}

TEST(Compat, TilesheetLoadsTheFontAndNamesAMissingFileByItsAbsolutePath) {
  const auto tileset = tcod::load_tilesheet(font_path(), {32, 8}, tcod::CHARMAP_TCOD);
  ASSERT_NE(tileset.get(), nullptr);
  EXPECT_EQ(tileset.get()->tile_width, 8);
  EXPECT_EQ(tileset.get()->tile_height, 8);

  const std::filesystem::path missing{"no/such/dir/font.png"};
  try {
    (void)tcod::load_tilesheet(missing, {32, 8}, tcod::CHARMAP_TCOD);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "File not found:\n" + std::filesystem::absolute(missing).string());
  }
}

// The image built from a matrix holds the same pixels as one filled pixel by pixel, and blits
// the same cells.
TEST(Compat, ImageFromMatrixEqualsPixelByPixelImage) {
  std::mt19937 random{42};
  tcod::Matrix<TCOD_ColorRGB, 2> pixels{{160, 100}};
  for (auto& pixel : pixels) {
    pixel = TCOD_ColorRGB{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
  }
  const compat::MatrixImage from_matrix{pixels};
  TCODImage by_pixel{160, 100};
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 160; ++x) {
      const TCOD_ColorRGB c = pixels[{x, y}];
      by_pixel.putPixel(x, y, TCODColor(c.r, c.g, c.b));
    }
  }
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 160; ++x) {
      ASSERT_EQ(from_matrix.getPixel(x, y), by_pixel.getPixel(x, y)) << x << "," << y;
    }
  }
  const tcod::ConsolePtr a{TCOD_console_new(80, 50)};
  const tcod::ConsolePtr b{TCOD_console_new(80, 50)};
  TCOD_image_blit_2x(from_matrix.get_data(), a.get(), 0, 0, 0, 0, -1, -1);
  TCOD_image_blit_2x(by_pixel.get_data(), b.get(), 0, 0, 0, 0, -1, -1);
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 80; ++x) {
      ASSERT_EQ(TCOD_console_get_char(a.get(), x, y), TCOD_console_get_char(b.get(), x, y));
      ASSERT_EQ(TCOD_console_get_char_foreground(a.get(), x, y), TCOD_console_get_char_foreground(b.get(), x, y));
      ASSERT_EQ(TCOD_console_get_char_background(a.get(), x, y), TCOD_console_get_char_background(b.get(), x, y));
    }
  }
}

// Every 2 x 2 pattern, blitted and then drawn with the project's font by libtcod's own renderer:
// each image pixel lands in its own quadrant of the console cell on screen.
TEST(Compat, EveryQuadrantPatternLandsInPlaceOnScreen) {
  constexpr int patterns = 16;  // bit 0 upper left, 1 upper right, 2 lower left, 3 lower right
  const TCOD_ColorRGB lit{255, 255, 255};
  tcod::Matrix<TCOD_ColorRGB, 2> pixels{{2 * patterns, 2}, TCOD_ColorRGB{0, 0, 0}};
  for (int p = 0; p < patterns; ++p) {
    if (p & 1) pixels[{2 * p, 0}] = lit;
    if (p & 2) pixels[{2 * p + 1, 0}] = lit;
    if (p & 4) pixels[{2 * p, 1}] = lit;
    if (p & 8) pixels[{2 * p + 1, 1}] = lit;
  }
  const compat::MatrixImage image{pixels};
  const tcod::ConsolePtr console{TCOD_console_new(patterns, 1)};
  compat::image_blit_2x(image.get_data(), console.get(), 0, 0, 0, 0, -1, -1);

  const auto tileset = tcod::load_tilesheet(font_path(), {32, 8}, tcod::CHARMAP_TCOD);
  SDL_Surface* surface = nullptr;
  tcod::check_throw_error(TCOD_tileset_render_to_surface(tileset.get(), console.get(), nullptr, &surface));
  const std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> owner{surface, &SDL_FreeSurface};
  ASSERT_EQ(surface->w, 8 * patterns);
  ASSERT_EQ(surface->h, 8);
  ASSERT_EQ(surface->format->BytesPerPixel, 4);
  const auto pixel_at = [&](int x, int y) {
    Uint32 value = 0;
    std::memcpy(&value, static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * 4, 4);
    Uint8 r, g, b;
    SDL_GetRGB(value, surface->format, &r, &g, &b);
    return TCODColor(r, g, b);
  };

  for (int p = 0; p < patterns; ++p) {
    for (int q = 0; q < 4; ++q) {
      const bool expect_lit = (p >> q) & 1;
      const int x0 = 8 * p + 4 * (q & 1);
      const int y0 = 4 * (q >> 1);
      for (int y = y0; y < y0 + 4; ++y) {
        for (int x = x0; x < x0 + 4; ++x) {
          EXPECT_EQ(pixel_at(x, y), expect_lit ? TCODColor(255, 255, 255) : TCODColor(0, 0, 0))
              << "pattern " << p << " quadrant " << q << " pixel " << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
