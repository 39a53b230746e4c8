// The growth and drawing rules, loop for loop.
#include "plain_growth.hpp"

#include <algorithm>
#include <climits>

#include "frost_palette.hpp"

// Advances one seed by six sub-steps, then tells the caller whether to keep it. In each sub-step
// the timer may pick a new target and the nearest dense cell, the whole 21 x 21 window creeps
// towards its densest neighbours, and one cell on the line to the target freezes. Targets and best
// cells are window coordinates, so left and top must be added before the grid is touched.
// plain_update drops seeds that return false, and plain_render paints what remains.
bool plain_grow(FrostField& field, FrostSeed& seed, float elapsed_seconds) {
  const int left = seed.origin_x - 10;
  const int top = seed.origin_y - 10;
  for (int sub_step = 0; sub_step < 6; ++sub_step) {
    seed.retarget_timer = seed.retarget_timer - elapsed_seconds;
    if (seed.retarget_timer <= 0.0f) {
      const float angle = TCODRandom::getInstance()->getFloat(0.0f, 6.2831855f, 0);
      const float distance = TCODRandom::getInstance()->getFloat(0.0f, 20.0f, 0);
      seed.retarget_timer = 0.2f;
      const FrostTarget target = FrostField::target_from_draws(angle, distance);
      seed.target_x = target.x;
      seed.target_y = target.y;
      int best_distance = INT_MAX;
      for (int wy = 1; wy <= 19; ++wy) {
        for (int wx = 1; wx <= 19; ++wx) {
          // If no cell passes, the previous best_x and best_y stay in force.
          if (!(field.density_at(left + wx, top + wy) > 0.8f)) continue;
          const int d = (wx - seed.target_x) * (wx - seed.target_x) + (wy - seed.target_y) * (wy - seed.target_y);
          if (d < best_distance) {
            best_distance = d;
            seed.best_x = wx;
            seed.best_y = wy;
          }
        }
      }
    }
    for (int wy = 0; wy <= 20; ++wy) {
      for (int wx = 0; wx <= 20; ++wx) {
        const int x = left + wx;
        const int y = top + wy;
        // Skipping the grid's rim keeps all four neighbour reads in bounds.
        if (y <= 0 || y >= field.height - 1 || x <= 0 || x >= field.width - 1) continue;
        const float c = field.density_at(x, y);
        if (!(c < 1.0f)) continue;
        float m = c;
        if (field.density_at(x + 1, y) > m) m = field.density_at(x + 1, y);
        if (field.density_at(x - 1, y) > m) m = field.density_at(x - 1, y);
        if (field.density_at(x, y + 1) > m) m = field.density_at(x, y + 1);
        if (field.density_at(x, y - 1) > m) m = field.density_at(x, y - 1);
        // Written in place, so cells to the right and below already see this pass's growth. With c
        // 0.2, m 1.0 and 0.5 s the result is 0.32.
        field.set_density(x, y, ((m - c) * 0.3f) * elapsed_seconds + c);
      }
    }
    TCODLine::init(seed.best_x, seed.best_y, seed.target_x, seed.target_y);
    int x = seed.best_x;
    int y = seed.best_y;
    TCODLine::step(&x, &y);
    if (!field.in_bounds(left + x, top + y)) {
      // A zero timer forces a fresh target in the next sub-step.
      seed.retarget_timer = 0.0f;
      continue;
    }
    float v = elapsed_seconds * 5000.0f + field.density_at(left + x, top + y);
    // The clamp makes the exact comparison with 1.0f below reliable; from zero, 0.0002 s is enough
    // to fill a cell.
    if (!(v < 1.0f)) v = 1.0f;
    field.set_density(left + x, top + y, v);
    if (v == 1.0f) {
      seed.best_x = x;
      seed.best_y = y;
      seed.retarget_timer = 0.0f;
      if (x == 0 || x == 20 || y == 0 || y == 20) {
        seed.edge_hits = seed.edge_hits + 1;
        // The twentieth rim hit ends the seed at once, skipping its remaining sub-steps.
        if (seed.edge_hits == 20) return false;
      }
    }
  }
  return true;
}

void plain_update(FrostField& field, float elapsed_seconds) {
  std::vector<FrostSeed> kept;
  for (FrostSeed& seed : field.seeds) {
    // Copied after growing, so the kept seed carries its new state.
    if (plain_grow(field, seed, elapsed_seconds)) kept.push_back(seed);
  }
  field.seeds = kept;
}

void plain_render(FrostField& field, TCOD_Console& console) {
  for (const FrostSeed& seed : field.seeds) {
    const int y0 = std::max(seed.origin_y - 10, 0);
    // Exclusive end: origin 98 in a height of 100 paints rows 88 to 99.
    const int y1 = std::min(seed.origin_y + 11, field.height);
    const int x0 = std::max(seed.origin_x - 10, 0);
    const int x1 = std::min(seed.origin_x + 11, field.width);
    if (y0 >= y1 || x0 >= x1) continue;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) field.image[{x, y}] = compat::to_rgb(frost_palette()[palette_index(field.density_at(x, y))]);
    }
  }
  const compat::MatrixImage frame{field.image};
  compat::image_blit_2x(frame.get_data(), &console, 0, 0, 0, 0, -1, -1);
}
