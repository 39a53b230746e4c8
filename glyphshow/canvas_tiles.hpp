// A scene picture's glyphs as tiles: the built-in VGA 8 x 16 glyphs or the file's, 8 or 9 wide.
#pragma once

#include <cstdint>
#include <vector>

#include <libtcod.hpp>

#include "scene.hpp"
#include "screen_fit.hpp"

namespace glyphshow {

// A cell's pixels in the picture's font: 8 x 16 for the built-in glyphs, 8 x the font's height
// for a font of the file's own, one column more when the picture asks for 9-pixel cells.
PixelSize canvas_cell(const consoleart::scene::Canvas& canvas);

// Row y (0 .. the cell's height - 1) of glyph glyph (below canvas.glyph_count()) as the picture
// draws it: the cell's width in bits, the leftmost pixel highest, the ninth column as tile_of has it.
unsigned glyph_row_bits(const consoleart::scene::Canvas& canvas, int glyph, int y);

// One glyph's pixels, row by row, 1 where the glyph is lit.
struct TileBitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> lit;
  bool at(int x, int y) const { return lit[static_cast<std::size_t>(y) * width + x] != 0; }
};

// Glyph glyph (below canvas.glyph_count()) as the picture draws it. In 9-pixel cells the ninth
// column repeats the eighth for the joining glyphs C0-DF and is unlit for all others.
TileBitmap tile_of(const consoleart::scene::Canvas& canvas, int glyph);

// The code point glyph's tile sits at: the glyph's own, except for glyph 0 and the space (0x20),
// which libtcod's window renderer draws as background alone whatever their tiles hold; a font of
// the file's own may light pixels in them, so their tiles sit past every glyph.
inline constexpr int null_code_point = 0x200;
inline constexpr int space_code_point = 0x201;
inline int tile_code(int glyph) { return glyph == 0 ? null_code_point : glyph == 0x20 ? space_code_point : glyph; }

// A new tileset holding every glyph of the picture, glyph g at code point tile_code(g), each tile
// white where lit and transparent elsewhere, so that a cell shows it in its foreground over its
// background.
// Throws std::invalid_argument with one line when the picture's font cannot be drawn (a height
// outside 1..32, a glyph count other than 256 or 512, fewer rows than that), std::runtime_error
// with libtcod's words when libtcod refuses.
tcod::TilesetPtr make_canvas_tileset(const consoleart::scene::Canvas& canvas);

// The code point of the pixel-row tile of pattern (a glyph row as glyph_row_bits gives it, width
// bits): the pattern itself, except the space's code point, which libtcod leaves blank; that
// pattern sits past every other. Pattern 0 lights nothing, as libtcod draws code point 0.
inline int row_tile_code(unsigned pattern, int width) {
  return pattern == 0x20 ? 1 << width : static_cast<int>(pattern);
}

// A new tileset for drawing the picture one pixel row to a console row: tiles as wide as its cells
// and one pixel high, one for every row pattern of that many bits at row_tile_code, white where
// lit and transparent elsewhere. Throws as make_canvas_tileset does, for the same fonts.
tcod::TilesetPtr make_row_tileset(const consoleart::scene::Canvas& canvas);

}  // namespace glyphshow
