// Painting the seed windows through the palette and drawing the image at double resolution.
#include <algorithm>
#include <cstring>

#include "frost_field.hpp"
#include "frost_palette.hpp"

namespace {

bool same_colour(const TCOD_ColorRGB& a, const TCOD_ColorRGB& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

}  // namespace

void FrostField::render(TCOD_Console& console) {
  const std::array<TCOD_ColorRGB, frost_palette_size>& palette = frost_palette_rgb();
  TCOD_ColorRGB* const pixels = image.get_container().data();  // pixel (x, y) at y * width + x
  const float* const cells = grid.get_container().data();

  // The image is a persistent canvas: only live seeds' windows are repainted, clipped to the
  // grid. Windows overlap, and a pixel's colour depends on its own cell alone, so each pixel
  // under any window is painted once: a two-dimensional difference table of the clipped
  // windows, summed up row by row, counts the windows over each pixel.
  if (!seeds.empty()) {
    const int stride = width + 1;
    std::vector<int>& cover = drawn_.window_cover;
    cover.resize(static_cast<std::size_t>(stride) * (height + 1) + width);
    std::fill(cover.begin(), cover.end(), 0);
    for (const FrostSeed& seed : seeds) {
      const int y0 = std::max(seed.origin_y - window_radius_cells, 0);
      const int y1 = std::min(seed.origin_y + window_radius_cells + 1, height);
      const int x0 = std::max(seed.origin_x - window_radius_cells, 0);
      const int x1 = std::min(seed.origin_x + window_radius_cells + 1, width);
      if (y0 >= y1 || x0 >= x1) continue;
      ++cover[y0 * stride + x0];
      --cover[y0 * stride + x1];
      --cover[y1 * stride + x0];
      ++cover[y1 * stride + x1];
    }
    // over[x]: the windows over pixel (x, y), summed up from the table row by row.
    int* const over = cover.data() + stride * (height + 1);
    for (int y = 0; y < height; ++y) {
      const int* const starts = cover.data() + y * stride;
      int run = 0;
      for (int x = 0; x < width; ++x) {
        run += starts[x];
        over[x] += run;
        if (over[x] > 0) pixels[y * width + x] = palette[palette_index(cells[y * width + x])];
      }
    }
  }

  // Draw: the whole image onto a console not drawn before, else only the cells whose pixels
  // changed since this field last drew them; when most of them did, one whole blit is cheaper
  // than a blit per run of cells.
  const int console_width = TCOD_console_get_width(&console);
  const int console_height = TCOD_console_get_height(&console);
  const std::size_t pixel_count = static_cast<std::size_t>(width) * height;
  const int cell_columns = (width + 1) / 2;
  const int cell_rows = (height + 1) / 2;
  const bool same_console = drawn_.console == &console && drawn_.console_width == console_width &&
                            drawn_.console_height == console_height && drawn_.pixels.size() == pixel_count;
  std::vector<unsigned char>& changed = drawn_.changed_cells;
  int changed_count = 0;
  if (same_console) {
    changed.assign(static_cast<std::size_t>(cell_columns) * cell_rows, 0);
    const TCOD_ColorRGB* const shown = drawn_.pixels.data();
    for (int cy = 0; cy < cell_rows; ++cy) {
      const int y = 2 * cy;
      const int rows = std::min(2, height - y);
      const TCOD_ColorRGB* const now = pixels + y * width;
      const TCOD_ColorRGB* const then = shown + y * width;
      if (std::memcmp(now, then, sizeof(TCOD_ColorRGB) * width * rows) == 0) continue;
      for (int r = 0; r < rows; ++r) {
        for (int x = 0; x < width; ++x) {
          if (!same_colour(now[r * width + x], then[r * width + x])) changed[cy * cell_columns + x / 2] = 1;
        }
      }
      for (int cx = 0; cx < cell_columns; ++cx) changed_count += changed[cy * cell_columns + cx];
    }
  }
  if (!same_console || 2 * changed_count > cell_columns * cell_rows) {
    drawn_.console = nullptr;  // until the whole blit has been done
    auto source = std::make_unique<compat::MatrixImage>(image);
    compat::image_blit_2x(source->get_data(), &console, 0, 0, 0, 0, -1, -1);
    drawn_.blit_source = std::move(source);
    drawn_.pixels.assign(pixels, pixels + pixel_count);
    drawn_.console = &console;
    drawn_.console_width = console_width;
    drawn_.console_height = console_height;
    return;
  }
  if (changed_count == 0) return;
  // First the blit's source takes the new pixels of every changed cell, then each run of changed
  // cells in a row of cells is drawn with one blit.
  TCOD_Image* const source = drawn_.blit_source->get_data();
  TCOD_ColorRGB* const shown = drawn_.pixels.data();
  for (int cy = 0; cy < cell_rows; ++cy) {
    for (int cx = 0; cx < cell_columns; ++cx) {
      if (!changed[cy * cell_columns + cx]) continue;
      for (int y = 2 * cy; y < std::min(2 * cy + 2, height); ++y) {
        for (int x = 2 * cx; x < std::min(2 * cx + 2, width); ++x) {
          shown[y * width + x] = pixels[y * width + x];
          TCOD_image_put_pixel(source, x, y, pixels[y * width + x]);
        }
      }
    }
  }
  for (int cy = 0; cy < cell_rows; ++cy) {
    const int rows = std::min(2, height - 2 * cy);
    int run_start = -1;
    for (int cx = 0; cx <= cell_columns; ++cx) {
      const bool redraw = cx < cell_columns && changed[cy * cell_columns + cx];
      if (redraw && run_start < 0) run_start = cx;
      if (!redraw && run_start >= 0) {
        const int columns = std::min(2 * (cx - run_start), width - 2 * run_start);
        compat::image_blit_2x(source, &console, run_start, cy, 2 * run_start, 2 * cy, columns, rows);
        run_start = -1;
      }
    }
  }
}
