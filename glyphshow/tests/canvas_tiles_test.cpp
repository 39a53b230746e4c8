// A scene picture's tiles against the glyph bitmaps, fonts of the file's own, libtcod's tilesets.
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "builtin_font.hpp"
#include "canvas_tiles.hpp"
#include "scene_bytes.hpp"

namespace glyphshow {
namespace {

namespace scene = consoleart::scene;
using testing::bin_with_sauce;
using testing::parsed;
using testing::xbin_with_font;

// A font whose every glyph differs from its neighbours' in every row, the ninth column's source
// (bit 0) lit in about half the rows.
int pattern_row(int glyph, int y) { return (glyph * 37 + y * 101 + 11) & 0xFF; }

// Row y of a tile as bits, leftmost pixel highest.
unsigned tile_row(const TileBitmap& tile, int y) {
  unsigned bits = 0;
  for (int x = 0; x < tile.width; ++x) bits = (bits << 1) | (tile.at(x, y) ? 1u : 0u);
  return bits;
}

// libtcod's tile for the glyph (at tile_code(glyph)) equals the bitmap: lit pixels opaque white,
// the rest transparent.
void expect_tileset_holds(const TCOD_Tileset& tileset, const TileBitmap& tile, int glyph) {
  ASSERT_EQ(tileset.tile_width, tile.width);
  ASSERT_EQ(tileset.tile_height, tile.height);
  std::vector<TCOD_ColorRGBA> pixels(static_cast<std::size_t>(tile.width) * tile.height);
  ASSERT_EQ(TCOD_tileset_get_tile_(&tileset, tile_code(glyph), pixels.data()), TCOD_E_OK) << "glyph " << glyph;
  for (int y = 0; y < tile.height; ++y) {
    for (int x = 0; x < tile.width; ++x) {
      const TCOD_ColorRGBA p = pixels[static_cast<std::size_t>(y) * tile.width + x];
      const TCOD_ColorRGBA want = tile.at(x, y) ? TCOD_ColorRGBA{255, 255, 255, 255} : TCOD_ColorRGBA{255, 255, 255, 0};
      ASSERT_TRUE(p.r == want.r && p.g == want.g && p.b == want.b && p.a == want.a)
          << "glyph " << glyph << " pixel " << x << ", " << y;
    }
  }
}

scene::Canvas builtin_canvas(int cell_width) {
  scene::Canvas canvas;
  canvas.width = 1;
  canvas.height = 1;
  canvas.cells.resize(1);
  canvas.cell_width = cell_width;
  return canvas;
}

TEST(CanvasTiles, BuiltinGlyphsAreTheVga8x16Ones) {
  const scene::Canvas canvas = builtin_canvas(8);
  EXPECT_EQ(canvas_cell(canvas), (PixelSize{8, 16}));
  const tcod::TilesetPtr tileset = make_canvas_tileset(canvas);
  for (int glyph = 0; glyph < 256; ++glyph) {
    SCOPED_TRACE(glyph);
    const auto rows = builtin_font::glyph_8x16(glyph);
    ASSERT_TRUE(rows);
    const TileBitmap tile = tile_of(canvas, glyph);
    ASSERT_EQ(tile.width, 8);
    ASSERT_EQ(tile.height, 16);
    for (int y = 0; y < 16; ++y) EXPECT_EQ(tile_row(tile, y), (*rows)[y]) << "row " << y;
    expect_tileset_holds(*tileset, tile, glyph);
  }
}

TEST(CanvasTiles, NinthColumnRepeatsTheEighthForC0ToDFOnly) {
  const scene::Canvas canvas = builtin_canvas(9);
  EXPECT_EQ(canvas_cell(canvas), (PixelSize{9, 16}));
  const tcod::TilesetPtr tileset = make_canvas_tileset(canvas);
  struct Case {
    int glyph;
    bool repeats;
  };
  // The edges of the range, the joining lines and blocks, and glyphs whose eighth column is lit
  // outside it (the shades, the full block's neighbours).
  const Case cases[] = {{0xBF, false}, {0xC0, true}, {0xC4, true}, {0xCD, true}, {0xDB, true},
                        {0xDF, true},  {0xE0, false}, {0xB0, false}, {0xB1, false}, {0xB2, false},
                        {0xB3, false}, {0xFE, false}, {'A', false}, {0x00, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.glyph);
    const auto rows = builtin_font::glyph_8x16(c.glyph);
    ASSERT_TRUE(rows);
    const TileBitmap tile = tile_of(canvas, c.glyph);
    ASSERT_EQ(tile.width, 9);
    for (int y = 0; y < 16; ++y) {
      const unsigned row = (*rows)[y];
      const unsigned ninth = c.repeats ? (row & 1u) : 0u;
      EXPECT_EQ(tile_row(tile, y), (row << 1) | ninth) << "row " << y;
    }
    expect_tileset_holds(*tileset, tile, c.glyph);
  }
  // The cases are not vacuous: a joining glyph with its eighth column lit, and one outside the
  // range with it lit too.
  const auto ninth_lit = [&](int glyph) {
    const TileBitmap tile = tile_of(canvas, glyph);
    for (int y = 0; y < tile.height; ++y) {
      if (tile.at(8, y)) return true;
    }
    return false;
  };
  const auto eighth_lit = [&](int glyph) {
    const auto rows = builtin_font::glyph_8x16(glyph);
    for (const std::uint8_t row : *rows) {
      if (row & 1) return true;
    }
    return false;
  };
  EXPECT_TRUE(ninth_lit(0xC4));
  EXPECT_TRUE(eighth_lit(0xB2) && !ninth_lit(0xB2));
}

TEST(CanvasTiles, AFontOfTheFilesOwnOfAnyHeightAndGlyphCount) {
  struct Case {
    int height;
    int glyphs;
    bool nine;
  };
  const Case cases[] = {{8, 256, false}, {14, 256, false}, {14, 512, false}, {16, 512, true}, {1, 256, false},
                        {32, 256, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "height " << c.height << ", " << c.glyphs << " glyphs, "
                                      << (c.nine ? 9 : 8) << " px");
    // Written and read back as an XBin, as a picture with a font comes.
    scene::Canvas canvas = parsed(xbin_with_font(2, 1, c.height, c.glyphs, pattern_row, {'A', 0x07, 0xC4, 0x0F}), "f.xb");
    ASSERT_EQ(canvas.font_kind, scene::FontKind::file);
    ASSERT_EQ(canvas.font.height, c.height);
    ASSERT_EQ(canvas.glyph_count(), c.glyphs);
    canvas.cell_width = c.nine ? 9 : 8;
    EXPECT_EQ(canvas_cell(canvas), (PixelSize{c.nine ? 9 : 8, c.height}));
    const tcod::TilesetPtr tileset = make_canvas_tileset(canvas);
    for (int glyph = 0; glyph < c.glyphs; ++glyph) {
      const TileBitmap tile = tile_of(canvas, glyph);
      for (int y = 0; y < c.height; ++y) {
        const unsigned row = static_cast<unsigned>(pattern_row(glyph, y));
        const bool repeats = c.nine && (glyph & 0xFF) >= 0xC0 && (glyph & 0xFF) <= 0xDF;
        const unsigned want = c.nine ? (row << 1) | (repeats ? row & 1u : 0u) : row;
        ASSERT_EQ(tile_row(tile, y), want) << "glyph " << glyph << " row " << y;
      }
      expect_tileset_holds(*tileset, tile, glyph);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(CanvasTiles, AFontThatCannotBeDrawnIsRefusedInOneLine) {
  struct Case {
    const char* what;
    int height;
    int glyphs;
    std::size_t rows;
  };
  const Case cases[] = {{"no height", 0, 256, 0},
                        {"33 high", 33, 256, 33 * 256},
                        {"300 glyphs", 16, 300, 16 * 300},
                        {"rows missing", 16, 256, 16 * 256 - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene::Canvas canvas = builtin_canvas(8);
    canvas.font_kind = scene::FontKind::file;
    canvas.font.height = c.height;
    canvas.font.glyph_count = c.glyphs;
    canvas.font.rows.assign(c.rows, 0xFF);
    try {
      (void)make_canvas_tileset(canvas);
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string{error.what()}.find('\n'), std::string::npos);
      EXPECT_NE(std::string{error.what()}, "");
    }
  }
}

// The row tileset holds every pattern of 8 or 9 bits as one pixel row, the space's pattern moved
// off the code point libtcod leaves blank; glyph_row_bits is each tile_of row.
TEST(CanvasTiles, RowTilesAreEveryPatternOfTheCellsWidthOnePixelHigh) {
  for (const int width : {8, 9}) {
    SCOPED_TRACE(::testing::Message() << width << " px");
    const scene::Canvas canvas = builtin_canvas(width);
    const tcod::TilesetPtr tileset = make_row_tileset(canvas);
    ASSERT_EQ(tileset->tile_width, width);
    ASSERT_EQ(tileset->tile_height, 1);
    EXPECT_EQ(row_tile_code(0x20, width), 1 << width);
    std::vector<TCOD_ColorRGBA> pixels(static_cast<std::size_t>(width));
    for (unsigned pattern = 0; pattern < (1u << width); ++pattern) {
      const int code = row_tile_code(pattern, width);
      if (pattern != 0) {
        ASSERT_NE(code, 0x20);
        ASSERT_NE(code, 0);
      }
      ASSERT_EQ(TCOD_tileset_get_tile_(tileset.get(), code, pixels.data()), TCOD_E_OK) << pattern;
      for (int x = 0; x < width; ++x) {
        const bool lit = (pattern >> (width - 1 - x)) & 1;
        ASSERT_EQ(pixels[static_cast<std::size_t>(x)].a, lit ? 255 : 0) << "pattern " << pattern << " pixel " << x;
      }
    }
    for (const int glyph : {0x00, 0x41, 0xB2, 0xC4, 0xDB, 0xFE}) {
      const TileBitmap tile = tile_of(canvas, glyph);
      for (int y = 0; y < tile.height; ++y) EXPECT_EQ(glyph_row_bits(canvas, glyph, y), tile_row(tile, y));
    }
  }
  // A font that make_canvas_tileset refuses is refused here too.
  scene::Canvas broken = builtin_canvas(8);
  broken.font_kind = scene::FontKind::file;
  broken.font.height = 0;
  EXPECT_THROW((void)make_row_tileset(broken), std::invalid_argument);
}

TEST(CanvasTiles, SauceAsksForNinePixelCells) {
  const std::vector<std::uint8_t> pairs = {0xC4, 0x07, 'A', 0x07};
  EXPECT_EQ(canvas_cell(parsed(bin_with_sauce(2, pairs, true), "n.bin")), (PixelSize{9, 16}));
  EXPECT_EQ(canvas_cell(parsed(bin_with_sauce(2, pairs, false), "e.bin")), (PixelSize{8, 16}));
}

}  // namespace
}  // namespace glyphshow
