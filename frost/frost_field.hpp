// The frost simulation: the density grid, its growing seeds, and the image painted from them.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "tcod_compat.hpp"

// One growing frost front. Window-relative cells (wx, wy), each 0..20, name grid cell
// (origin_x - 10 + wx, origin_y - 10 + wy).
struct FrostSeed {
  std::int32_t origin_x;    // grid cell where the seed was planted; may lie outside the grid
  std::int32_t origin_y;
  std::int32_t best_x;      // window-relative start of the next growth step
  std::int32_t best_y;
  std::int32_t target_x;    // window-relative growth target, -10..30
  std::int32_t target_y;
  std::int32_t edge_hits;   // freezes on the window's border ring so far
  float retarget_timer;     // seconds left before the next target is drawn
};
static_assert(sizeof(FrostSeed) == 32, "a seed is a plain 32-byte value");

// A window-relative growth target.
struct FrostTarget {
  int x;
  int y;
};

struct FrostField {
  static constexpr int window_radius_cells = 10;
  static constexpr int window_size_cells = 2 * window_radius_cells + 1;
  static constexpr float frozen_density = 1.0f;  // a fully frozen cell
  // A retargeting draws an angle in [0, 2 pi) and then a distance, in cells, from the window's
  // centre cell.
  static constexpr float target_angle_max = 6.2831855f;  // 2 pi in single precision
  static constexpr float target_distance_max_cells = 20.0f;
  static constexpr float target_centre_cells = 10.0f;

  // The target of one retargeting: cos(angle) x distance + 10 and sin(angle) x distance + 10,
  // each product and sum in single precision, truncated toward zero.
  static FrostTarget target_from_draws(float angle, float distance) noexcept {
    return {static_cast<int>(std::cos(angle) * distance + target_centre_cells),
            static_cast<int>(std::sin(angle) * distance + target_centre_cells)};
  }

  FrostField(int width, int height);

  // Cells outside the grid are never errors: reads give 0, writes are dropped.
  bool in_bounds(int x, int y) const noexcept { return x >= 0 && y >= 0 && x < width && y < height; }
  float density_at(int x, int y) const noexcept { return in_bounds(x, y) ? grid[{x, y}] : 0.0f; }
  void set_density(int x, int y, float value) noexcept {
    if (in_bounds(x, y)) grid[{x, y}] = value;
  }

  // Plants a seed at grid cell (x, y) and freezes that cell when it lies in the grid.
  void add_seed(int x, int y);
  // Wipes the grid and the image; the seeds stay and go on growing.
  void clear();

  // One frame's growth of one seed; false once the seed has finished.
  bool grow(FrostSeed& seed, float elapsed_seconds);
  // One frame's growth of every seed, in list order; finished seeds are dropped.
  void update(float elapsed_seconds);

  // Repaints the live seeds' windows into the image and draws the image onto the console at
  // 2 x 2 pixels per cell, mended as compat::image_blit_2x mends it.
  //
  // The console is left exactly as a blit of the whole image would leave it, but only the cells
  // whose 2 x 2 pixels differ from what this field last drew there are drawn again. That relies
  // on the console still showing what render drew on it: a console other than the last one (by
  // address or size) is drawn whole, and so is the first console a field draws on after it was
  // copied or assigned, since a copy has drawn nothing yet.
  void render(TCOD_Console& console);

  std::vector<FrostSeed> seeds;
  tcod::Matrix<float, 2> grid;
  tcod::Matrix<TCOD_ColorRGB, 2> image;
  int width;
  int height;

 private:
  // What render last drew, and where. A copy of a field has drawn nothing yet.
  struct DrawnConsole {
    DrawnConsole() = default;
    DrawnConsole(const DrawnConsole&) {}
    DrawnConsole& operator=(const DrawnConsole&) {
      console = nullptr;
      return *this;
    }

    const TCOD_Console* console = nullptr;  // none: the next render draws everything
    int console_width = 0;
    int console_height = 0;
    std::vector<TCOD_ColorRGB> pixels;       // the image as last drawn, row by row
    std::unique_ptr<compat::MatrixImage> blit_source;  // holds those pixels for the blit
    std::vector<int> window_cover;           // scratch: how many live windows start or end here
    std::vector<unsigned char> changed_cells;  // scratch: console cells to draw again
  };
  DrawnConsole drawn_;
};
