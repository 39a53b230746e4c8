// The 2 x 2 blit with its lower quadrant glyphs put right.
#include "tcod_compat.hpp"

namespace compat {
namespace {

constexpr int lower_left_quadrant = 0x2596;
constexpr int lower_right_quadrant = 0x2597;

bool detect_swapped_lower_quadrants() {
  // A 2 x 2 image lit only at its lower left pixel, blitted onto one console cell.
  tcod::Matrix<TCOD_ColorRGB, 2> pixels{{2, 2}, TCOD_ColorRGB{0, 0, 0}};
  pixels[{0, 1}] = TCOD_ColorRGB{255, 255, 255};
  const MatrixImage image{pixels};
  const tcod::ConsolePtr cell{TCOD_console_new(1, 1)};
  if (!cell) throw std::runtime_error(TCOD_get_error());
  TCOD_image_blit_2x(image.get_data(), cell.get(), 0, 0, 0, 0, -1, -1);
  return TCOD_console_get_char(cell.get(), 0, 0) == lower_right_quadrant;
}

}  // namespace

bool blit_2x_swaps_lower_quadrants() {
  static const bool swapped = detect_swapped_lower_quadrants();
  return swapped;
}

void image_blit_2x(const TCOD_Image* image, TCOD_Console* console, int dx, int dy, int sx, int sy, int w, int h) {
  TCOD_image_blit_2x(image, console, dx, dy, sx, sy, w, h);
  if (!blit_2x_swaps_lower_quadrants()) return;

  // Mend only the cells this blit drew: the source rectangle, clipped to the image, in cells.
  int image_width = 0;
  int image_height = 0;
  TCOD_image_get_size(image, &image_width, &image_height);
  if (w < 0) w = image_width - sx;
  if (h < 0) h = image_height - sy;
  w = std::min(w, image_width - sx);
  h = std::min(h, image_height - sy);
  const int x0 = std::max(dx, 0);
  const int y0 = std::max(dy, 0);
  const int x1 = std::min(dx + (w + 1) / 2, TCOD_console_get_width(console));
  const int y1 = std::min(dy + (h + 1) / 2, TCOD_console_get_height(console));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const int ch = TCOD_console_get_char(console, x, y);
      if (ch == lower_left_quadrant) {
        TCOD_console_set_char(console, x, y, lower_right_quadrant);
      } else if (ch == lower_right_quadrant) {
        TCOD_console_set_char(console, x, y, lower_left_quadrant);
      }
    }
  }
}

}  // namespace compat
