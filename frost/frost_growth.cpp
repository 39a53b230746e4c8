// Seed growth: random targets, spreading of partial frost, and line steps that freeze cells.
//
// Every grid access is confined to the grid before the loops run, so the loops read and write
// the grid's storage directly; the arithmetic is single precision, in the order written.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "frost_field.hpp"

namespace {

constexpr int sub_steps_per_grow = 6;
constexpr int window_last_cell = 2 * FrostField::window_radius_cells;  // 20
constexpr float retarget_delay_seconds = 0.2f;
constexpr float growth_start_density = 0.8f;
constexpr float spread_rate_per_second = 0.3f;
constexpr float growth_rate_per_second = 5000.0f;
constexpr int edge_hits_to_finish = 20;

// Search keys: squared distance (at most 29^2 + 29^2), then row, then column, 5 bits each.
constexpr int search_key_row_shift = 5;
constexpr int search_key_distance_shift = 10;
constexpr int search_key_cell_mask = 31;

// The window-relative cells lo..hi (inclusive) whose grid cell, at window offset `first_cell`,
// lies in [grid_lo, grid_hi]; empty when lo > hi. Wide arithmetic: origins may be far away.
struct Span {
  int lo;
  int hi;
  bool empty() const { return lo > hi; }
};
Span clip(int window_lo, int window_hi, int first_cell, int grid_lo, int grid_hi) {
  const std::int64_t lo = std::max<std::int64_t>(window_lo, std::int64_t{grid_lo} - first_cell);
  const std::int64_t hi = std::min<std::int64_t>(window_hi, std::int64_t{grid_hi} - first_cell);
  if (lo > hi) return {1, 0};
  return {static_cast<int>(lo), static_cast<int>(hi)};
}

// Whether a step from grid cell (x, y) to one of its neighbours can land in a width x height grid.
bool step_can_reach_grid(std::int64_t x, std::int64_t y, int width, int height) {
  return x >= -1 && y >= -1 && x <= width && y <= height;
}

bool on_border_ring(int wx, int wy) {
  return wx == 0 || wx == window_last_cell || wy == 0 || wy == window_last_cell;
}

}  // namespace

bool FrostField::grow(FrostSeed& seed, float elapsed_seconds) {
  const int left = seed.origin_x - window_radius_cells;  // grid column of window column 0
  const int top = seed.origin_y - window_radius_cells;   // grid row of window row 0
  float* const cells = grid.get_container().data();      // cell (x, y) at y * width + x

  // The interior searched for a start cell, and the cells spreading may change (never the
  // grid's outermost rows and columns, so every neighbour read lies in the grid).
  const Span search_x = clip(1, window_last_cell - 1, left, 0, width - 1);
  const Span search_y = clip(1, window_last_cell - 1, top, 0, height - 1);
  const Span spread_x = clip(0, window_last_cell, left, 1, width - 2);
  const Span spread_y = clip(0, window_last_cell, top, 1, height - 2);

  for (int sub_step = 0; sub_step < sub_steps_per_grow; ++sub_step) {
    seed.retarget_timer = seed.retarget_timer - elapsed_seconds;
    if (seed.retarget_timer <= 0.0f) {
      // Both draws happen even when nothing of the window is in the grid: later seeds' targets
      // depend on the stream.
      const float angle = TCODRandom::getInstance()->getFloat(0.0f, target_angle_max, 0);
      const float distance = TCODRandom::getInstance()->getFloat(0.0f, target_distance_max_cells, 0);
      seed.retarget_timer = retarget_delay_seconds;
      const FrostTarget target = target_from_draws(angle, distance);
      seed.target_x = target.x;
      seed.target_y = target.y;

      // Restart from the dense interior cell nearest the target; the first in row order wins
      // ties. Each dense cell's key orders it by distance, then row, then column, so the
      // smallest key is that cell, and the scan needs no branch.
      if (!search_x.empty()) {
        int best_key = INT_MAX;
        for (int wy = search_y.lo; wy <= search_y.hi; ++wy) {
          const std::ptrdiff_t row = std::ptrdiff_t{top + wy} * width + left;
          const int dy = wy - seed.target_y;
          const int row_key = ((dy * dy) << search_key_distance_shift) + (wy << search_key_row_shift);
          for (int wx = search_x.lo; wx <= search_x.hi; ++wx) {
            const int dx = wx - seed.target_x;
            const int dense_key = ((dx * dx) << search_key_distance_shift) + row_key + wx;
            const int sparse_mask = -static_cast<int>(!(cells[row + wx] > growth_start_density)) & INT_MAX;
            const int key = dense_key | sparse_mask;  // INT_MAX for a cell too thin to start from
            best_key = std::min(best_key, key);
          }
        }
        if (best_key != INT_MAX) {  // otherwise the best cell stays as it was
          seed.best_x = best_key & search_key_cell_mask;
          seed.best_y = (best_key >> search_key_row_shift) & search_key_cell_mask;
        }
      }
    }

    // Partial frost spreads from the densest neighbour, in place: a cell's left and upper
    // neighbours already hold this pass's values, its right and lower ones the previous values.
    if (!spread_x.empty()) {
      for (int wy = spread_y.lo; wy <= spread_y.hi; ++wy) {
        const std::ptrdiff_t row = std::ptrdiff_t{top + wy} * width + left;
        // The left neighbour's value of this pass, kept at hand rather than read back.
        float left_value = cells[row + spread_x.lo - 1];
        for (int wx = spread_x.lo; wx <= spread_x.hi; ++wx) {
          float* cell = cells + row + wx;
          const float c = *cell;
          if (!(c < frozen_density)) {
            left_value = c;
            continue;
          }
          float m = c;
          if (cell[1] > m) m = cell[1];
          if (left_value > m) m = left_value;
          if (cell[width] > m) m = cell[width];
          if (cell[-width] > m) m = cell[-width];
          left_value = ((m - c) * spread_rate_per_second) * elapsed_seconds + c;
          *cell = left_value;
        }
      }
    }

    // One step along the line from the best cell towards the target. A step lands next to the
    // best cell, so when no neighbour of it is in the grid the step is abandoned whatever the
    // line would say, and the line need not be asked.
    if (!step_can_reach_grid(left + std::int64_t{seed.best_x}, top + std::int64_t{seed.best_y}, width, height)) {
      seed.retarget_timer = 0.0f;
      continue;
    }
    TCODLine::init(seed.best_x, seed.best_y, seed.target_x, seed.target_y);
    int x = seed.best_x;
    int y = seed.best_y;
    TCODLine::step(&x, &y);
    const int grid_x = left + x;
    const int grid_y = top + y;
    if (!in_bounds(grid_x, grid_y)) {
      seed.retarget_timer = 0.0f;  // abandoned: the next sub-step retargets
      continue;
    }
    float& cell = cells[std::ptrdiff_t{grid_y} * width + grid_x];
    float v = elapsed_seconds * growth_rate_per_second + cell;
    if (!(v < frozen_density)) v = frozen_density;
    cell = v;
    if (v == frozen_density) {
      seed.best_x = x;
      seed.best_y = y;
      seed.retarget_timer = 0.0f;
      if (on_border_ring(x, y) && ++seed.edge_hits == edge_hits_to_finish) return false;
    }
  }
  return true;
}

void FrostField::update(float elapsed_seconds) {
  // Stable removal in place: each kept seed closes up behind the kept seeds before it.
  auto kept = seeds.begin();
  for (auto it = seeds.begin(); it != seeds.end(); ++it) {
    if (grow(*it, elapsed_seconds)) *kept++ = *it;
  }
  seeds.erase(kept, seeds.end());
}
