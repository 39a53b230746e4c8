// A colour's 24-bit RGB key, the one both drawings count and index their palettes by.
#pragma once

#include <cstdint>

namespace glyph2png {

// Any colour with r, g and b bytes (libtcod's TCOD_ColorRGBA, a scene's Rgb): alpha plays no part.
template <class Colour>
constexpr std::uint32_t key_of(const Colour& colour) {
  return static_cast<std::uint32_t>(colour.r) << 16 | static_cast<std::uint32_t>(colour.g) << 8 | colour.b;
}

}  // namespace glyph2png
