// The colour table that frost densities are painted through.
#pragma once

#include <array>

#include <libtcod.hpp>

constexpr int frost_palette_size = 256;

// Black through dark blue to a pale blue-white; entry 0 is no frost, entry 255 fully frozen.
extern std::array<TCODColor, frost_palette_size> frost_palette;

// Fills frost_palette from its four key colours.
void fill_frost_palette();

// The palette entry for a density: density x 255 truncated toward zero, limited to 0..255.
// Limited in floating point first, so that every float, infinities and NaN included, gives a
// defined index (NaN gives 0); converting an out-of-range float to int would be undefined.
constexpr int palette_index(float density) noexcept {
  const float scaled = density * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return frost_palette_size - 1;
  return static_cast<int>(scaled);
}
