// The frost palette and its key colours.
#include "frost_palette.hpp"

#include "tcod_compat.hpp"

namespace {

// Blends linearly between neighbouring key colours, so entry 30, halfway from key 0 to key 60, is
// a blue of about 63.
std::array<TCODColor, frost_palette_size> generate_palette() {
  static const TCODColor key_colors[] = {
      TCODColor(0, 0, 0),
      TCODColor(0, 0, 127),
      TCODColor(127, 127, 255),
      TCODColor(191, 191, 255),
  };
  // Must ascend and pair one to one with key_colors; running from 0 to 255 leaves no entry outside
  // the blend.
  static const int key_indices[] = {0, 60, 200, 255};
  std::array<TCODColor, frost_palette_size> palette{};
  TCODColor::genMap(palette.data(), 4, key_colors, key_indices);
  return palette;
}

}  // namespace

const std::array<TCODColor, frost_palette_size>& frost_palette() {
  static const std::array<TCODColor, frost_palette_size> palette = generate_palette();
  return palette;
}

const std::array<TCOD_ColorRGB, frost_palette_size>& frost_palette_rgb() {
  static const std::array<TCOD_ColorRGB, frost_palette_size> palette = [] {
    std::array<TCOD_ColorRGB, frost_palette_size> rgb{};
    for (int i = 0; i < frost_palette_size; ++i) rgb[i] = compat::to_rgb(frost_palette()[i]);
    return rgb;
  }();
  return palette;
}

// The plain table is converted from frost_palette(), so this one call fills both.
void fill_frost_palette() { (void)frost_palette_rgb(); }
