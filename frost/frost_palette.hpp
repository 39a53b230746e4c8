// The colour table that frost densities are painted through.
#pragma once

#include <array>

#include <libtcod.hpp>

constexpr int frost_palette_size = 256;

// Black through dark blue to a pale blue-white; entry 0 is no frost, entry 255 fully frozen.
// Computed from its key colours on first use, so no reader can ever see it unfilled.
const std::array<TCODColor, frost_palette_size>& frost_palette();
// The same entries as the plain colour struct that images hold.
const std::array<TCOD_ColorRGB, frost_palette_size>& frost_palette_rgb();

// Computes the palette now rather than on the first frame that paints; calling it is optional
// and calling it again changes nothing.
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
