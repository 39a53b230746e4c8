// Painting the seed windows through the palette and drawing the image at double resolution.
#include <algorithm>

#include "frost_field.hpp"
#include "frost_palette.hpp"

void FrostField::render(TCOD_Console& console) {
  // The image is a persistent canvas: only live seeds' windows are repainted, clipped to the grid.
  for (const FrostSeed& seed : seeds) {
    const int y0 = std::max(seed.origin_y - window_radius_cells, 0);
    const int y1 = std::min(seed.origin_y + window_radius_cells + 1, height);
    const int x0 = std::max(seed.origin_x - window_radius_cells, 0);
    const int x1 = std::min(seed.origin_x + window_radius_cells + 1, width);
    if (y0 >= y1 || x0 >= x1) continue;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        image[{x, y}] = frost_palette_rgb()[palette_index(density_at(x, y))];
      }
    }
  }
  const compat::MatrixImage frame{image};
  compat::image_blit_2x(frame.get_data(), &console, 0, 0, 0, 0, -1, -1);
}
