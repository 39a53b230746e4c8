// The CP437 console font built into the programs as libtcod tilesets, from the glyphs of builtin_glyphs.hpp.
#pragma once

#include <libtcod.hpp>

#include "builtin_glyphs.hpp"

namespace builtin_font {

// A new tileset of 8 x 8 tiles holding every glyph of glyph().
tcod::TilesetPtr make_tileset();

// A new tileset of 8 x 16 tiles holding every glyph of glyph_8x16().
tcod::TilesetPtr make_tileset_8x16();

// Makes the 8 x 8 tileset libtcod's default, for windows opened from now on (call before the first initRoot).
void install_as_default();

}  // namespace builtin_font
