// The frost palette and its key colours.
#include "frost_palette.hpp"

std::array<TCODColor, frost_palette_size> frost_palette{};

void fill_frost_palette() {
  static const TCODColor key_colors[] = {
      TCODColor(0, 0, 0),
      TCODColor(0, 0, 127),
      TCODColor(127, 127, 255),
      TCODColor(191, 191, 255),
  };
  static const int key_indices[] = {0, 60, 200, 255};
  TCODColor::genMap(frost_palette.data(), 4, key_colors, key_indices);
}
