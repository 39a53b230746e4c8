// The CP437 console font built into the programs: 8 x 8 glyphs from Debian's Uni2-VGA8, as a libtcod tileset.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <libtcod.hpp>

namespace builtin_font {

inline constexpr int cell_pixels = 8;

// The glyph of a console code: 0-255 are CP437, higher codes Unicode; rows top to bottom,
// most significant bit leftmost; nullopt when the font has none.
std::optional<std::array<std::uint8_t, 8>> glyph(int code);

// A new tileset holding every glyph above.
tcod::TilesetPtr make_tileset();

// Makes that tileset libtcod's default, for windows opened from now on (call before the first initRoot).
void install_as_default();

}  // namespace builtin_font
