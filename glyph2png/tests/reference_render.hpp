// The tests' reference picture: a console drawn through libtcod's own tileset renderer.
#pragma once

#include <cstdint>
#include <vector>

#include <libtcod.hpp>

namespace glyph2png {

// The picture as glyphshow shows it: every cell its glyph from tileset, in its own colours, opaque,
// each pixel repeated scale times in both directions. Rows of RGB bytes, top to bottom.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};
Pixels render(const TCOD_Tileset& tileset, const TCODConsole& picture, int scale);

}  // namespace glyph2png
