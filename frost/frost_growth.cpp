// Seed growth: random targets, spreading of partial frost, and line steps that freeze cells.
//
// Every grid access is confined to the grid before the loops run, so the loops read and write
// the grid's storage directly; the arithmetic is single precision, in the order written.
//
// The results are the rule's to the bit; only the way to them is quicker. The search turns each
// window row into a bit mask of dense cells and stops at rows too far to win. The spreading pass
// works four rows at a time on a skewed copy of the window that lives through a call's six
// passes; grid rows are brought up to date from it before the search reads them and when the
// call ends. A target's sine and cosine are computed only when something uses the target.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

// The SSE2 paths, unless the build asks for the portable ones that a processor without SSE2 runs.
#if defined(__SSE2__) && !defined(FROST_PORTABLE_GROWTH)
#define FROST_GROWTH_SSE2 1
#include <emmintrin.h>
#endif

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
  int size() const { return hi - lo + 1; }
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

// Bit i set when cell i of the n (at most 19) cells from `row` on is dense enough to start from.
std::uint32_t dense_cells(const float* row, int n) {
  std::uint32_t mask = 0;
  int i = 0;
#if defined(FROST_GROWTH_SSE2)
  const __m128 level = _mm_set1_ps(growth_start_density);
  for (; i + 4 <= n; i += 4) {
    mask |= static_cast<std::uint32_t>(_mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(row + i), level))) << i;
  }
#endif
  for (; i < n; ++i) mask |= static_cast<std::uint32_t>(row[i] > growth_start_density) << i;
  return mask;
}

// Of the set bits of a non-empty mask, the one nearest to bit `at` (any int); the lower one
// on a tie, as a scan from the left keeps the first of two equally near cells.
int nearest_bit(std::uint32_t mask, int at) {
  const int lowest = __builtin_ctz(mask);
  const int highest = 31 - __builtin_clz(mask);
  if (at <= lowest) return lowest;
  if (at >= highest) return highest;
  const int below = 31 - __builtin_clz(mask & ((2u << at) - 1));  // at < highest <= 18
  const int above = at + __builtin_ctz(mask >> at);
  return at - below <= above - at ? below : above;
}

// The search's smallest key over the dense cells of the window rows `rows` and columns `columns`
// (INT_MAX when none is dense): squared distance to the target, then row, then column, so the
// smallest key is the nearest cell and, among equally near ones, the first in row-by-row order.
// Rows are visited outward from the target's row, and the visit ends once a row's own distance
// alone exceeds the best distance found.
template <typename SyncRow>
int nearest_dense_key(const float* cells, int width, int left, int top, Span rows, Span columns, int target_x,
                      int target_y, SyncRow sync_row) {
  int best_key = INT_MAX;
  const auto visit = [&](int wy) {
    sync_row(top + wy);
    const float* row = cells + std::ptrdiff_t{top + wy} * width + left + columns.lo;
    const std::uint32_t dense = dense_cells(row, columns.size());
    if (!dense) return;
    const int wx = columns.lo + nearest_bit(dense, target_x - columns.lo);
    const int dx = wx - target_x;
    const int dy = wy - target_y;
    const int key = ((dx * dx + dy * dy) << search_key_distance_shift) + (wy << search_key_row_shift) + wx;
    best_key = std::min(best_key, key);
  };
  const int nearest_row = std::clamp(target_y, rows.lo, rows.hi);
  const int farthest = std::max(nearest_row - rows.lo, rows.hi - nearest_row);
  for (int offset = 0; offset <= farthest; ++offset) {
    const int above = nearest_row - offset;
    const int below = nearest_row + offset;
    const int row_distance = std::abs((above >= rows.lo ? above : below) - target_y);
    if (best_key != INT_MAX && row_distance * row_distance > (best_key >> search_key_distance_shift)) break;
    if (above >= rows.lo) visit(above);
    if (offset != 0 && below <= rows.hi) visit(below);
  }
  return best_key;
}

// The cells a spreading pass changes: columns first_column .. first_column + columns - 1 and rows
// first_row .. first_row + rows - 1 of the grid whose rows are width cells apart.
struct SpreadArea {
  float* cells;
  int width;
  int first_column;
  int first_row;
  int columns;
  int rows;
};

#if defined(FROST_GROWTH_SSE2)

// Bit i set when cell i of the n (at most 21) cells from `row` on is below the frozen level.
std::uint32_t open_cells(const float* row, int n) {
  std::uint32_t mask = 0;
  int i = 0;
  const __m128 frozen = _mm_set1_ps(FrostField::frozen_density);
  for (; i + 4 <= n; i += 4) {
    mask |= static_cast<std::uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(row + i), frozen))) << i;
  }
  for (; i < n; ++i) mask |= static_cast<std::uint32_t>(row[i] < FrostField::frozen_density) << i;
  return mask;
}

// The spreading pass works on a skewed copy of the cells it reads, `Diagonals`: window row k of
// the copy (k = 0 the row above the changed rows, then the changed rows, then the row below) is
// shifted right by k, and each step of the copy holds one lane per row. Lane k of step t is
// column t - k - 1 (column -1 the one left of the changed columns). A cell's left and upper
// neighbours are then in the step before, its right and lower ones in the step after, so every
// lane of a step can be computed at once from the step before, which holds this pass's values,
// and the step after, which still holds the previous ones: the rule's in-place order, four rows
// at a time.
class Diagonals {
 public:
  static constexpr int max_lanes = FrostField::window_size_cells + 2;  // 23
  static constexpr int vectors = (max_lanes + 3) / 4;                  // 6
  static constexpr int stride = vectors * 4 + 4;                       // room for the lower row's lane
  static constexpr int max_steps = FrostField::window_size_cells + max_lanes + 1;

  // Copies the columns first_column - 1 .. first_column + columns and the rows first_row - 1 ..
  // first_row + rows (all inside the grid) of the grid; the copy then holds those cells until
  // the grid is brought up to date.
  //
  // Spreading changes only cells below the frozen level, and with no negative time nothing
  // lifts a cell back below it, so the steps at which each vector holds such a cell are known
  // here for the whole call, and the passes compute each vector at those steps only.
  void fill(const SpreadArea& area, float elapsed_seconds) {
    area_ = area;
    const auto [cells, width, first_column, first_row, columns, rows] = area;
    stale_rows_ = 0;
    open_rows_ = 0;
    // Lane i of vector j at step t is column t - 4j - i - 1, a changed one from 0 to columns - 1.
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
    for (int d = min_column_offset; d <= max_column_offset; ++d) {
      const __m128i at = _mm_set1_epi32(d);
      _mm_store_ps(column_masks_[d - min_column_offset],
                   _mm_castsi128_ps(_mm_and_si128(_mm_cmpgt_epi32(at, lane),
                                                  _mm_cmplt_epi32(at, _mm_add_epi32(lane, _mm_set1_epi32(columns + 1))))));
    }
    const bool cells_may_thaw = elapsed_seconds < 0.0f;
    for (int j = 0; j < vectors; ++j) {
      first_open_step_[j] = INT_MAX;
      last_open_step_[j] = INT_MIN;
    }
    for (int k = 0; k <= rows + 1; ++k) {
      const float* row = cells + std::ptrdiff_t{first_row - 1 + k} * width + first_column;
      for (int x = -1; x <= columns; ++x) at(x, k) = row[x];
      if (k == 0 || k == rows + 1) continue;  // the rows around are only read
      const std::uint32_t open = cells_may_thaw ? (std::uint32_t{1} << columns) - 1 : open_cells(row, columns);
      if (!open) continue;
      open_rows_ |= std::uint32_t{1} << k;
      first_open_step_[k / 4] = std::min(first_open_step_[k / 4], __builtin_ctz(open) + k + 1);
      last_open_step_[k / 4] = std::max(last_open_step_[k / 4], 31 - __builtin_clz(open) + k + 1);
    }
  }

  // Brings grid row y up to date before it is read.
  void sync_grid_row(int y) {
    const int k = y - area_.first_row + 1;
    if (k < 1 || k > area_.rows || !(stale_rows_ >> k & 1)) return;
    float* row = area_.cells + std::ptrdiff_t{y} * area_.width + area_.first_column;
    for (int x = 0; x < area_.columns; ++x) row[x] = at(x, k);
    stale_rows_ &= ~(std::uint32_t{1} << k);
  }
  // Brings the whole grid up to date.
  void sync_grid() {
    while (stale_rows_) sync_grid_row(area_.first_row - 1 + __builtin_ctz(stale_rows_));
  }

  // The copy of grid cell (x, y), or null when the copy does not hold it. The copy holds the
  // cell's current value; a store must go to both.
  float* copy_of(int x, int y) {
    const int cx = x - area_.first_column;
    const int k = y - area_.first_row + 1;
    if (cx < -1 || cx > area_.columns || k < 0 || k > area_.rows + 1) return nullptr;
    return &at(cx, k);
  }

  // One spreading pass over the changed cells.
  void spread(float elapsed_seconds) {
    const __m128 rate = _mm_set1_ps(spread_rate_per_second);
    const __m128 elapsed = _mm_set1_ps(elapsed_seconds);
    const __m128 frozen = _mm_set1_ps(FrostField::frozen_density);
    __m128 changed_rows[vectors];
    __m128 previous[vectors];
    for (int j = 0; j < vectors; ++j) {
      const __m128i lanes = _mm_setr_epi32(4 * j, 4 * j + 1, 4 * j + 2, 4 * j + 3);
      changed_rows[j] = _mm_castsi128_ps(_mm_and_si128(_mm_cmpgt_epi32(lanes, _mm_setzero_si128()),
                                                       _mm_cmplt_epi32(lanes, _mm_set1_epi32(area_.rows + 1))));
    }
    int first_open[vectors];
    int last_open[vectors];
    std::copy(first_open_step_, first_open_step_ + vectors, first_open);
    std::copy(last_open_step_, last_open_step_ + vectors, last_open);
    const int first_step = *std::min_element(first_open, first_open + vectors);
    const int last_step = *std::max_element(last_open, last_open + vectors);
    if (first_step > last_step) return;  // every cell frozen
    for (int j = 0; j < vectors; ++j) previous[j] = _mm_load_ps(step(first_step - 1) + 4 * j);
    for (int t = first_step; t <= last_step; ++t) {
      float* now = step(t);
      const float* next = step(t + 1);
      // Only the vectors that hold a cell below the frozen level at this step are computed; the
      // others keep their cells, which the next step reads as this step's values. The last vector
      // goes first, so that the vector before still holds the step before when it is read.
      for (int j = vectors - 1; j >= 0; --j) {
        if (t < first_open[j] || t > last_open[j]) {
          previous[j] = _mm_load_ps(now + 4 * j);
          continue;
        }
        const __m128 c = _mm_load_ps(now + 4 * j);
        // Frozen cells (and NaN) are left as they are.
        const __m128 changes =
            _mm_and_ps(_mm_and_ps(changed_rows[j], changed_columns(t - 4 * j)), _mm_cmplt_ps(c, frozen));
        // The upper neighbours: lane 3 of the vector before, then lanes 0 to 2 of this one.
        const __m128 upper_ends = j == 0 ? _mm_shuffle_ps(previous[j], previous[j], _MM_SHUFFLE(0, 0, 0, 0))
                                         : _mm_shuffle_ps(previous[j - 1], previous[j], _MM_SHUFFLE(0, 0, 3, 3));
        const __m128 up = _mm_shuffle_ps(upper_ends, previous[j], _MM_SHUFFLE(2, 1, 2, 0));
        const __m128 right = _mm_load_ps(next + 4 * j);
        const __m128 down = _mm_loadu_ps(next + 4 * j + 1);
        const __m128 left = previous[j];
        // m := the largest of c and its neighbours, each taken only when greater than m so far.
        // The maxima are exact, so their order does not change m - c; the neighbours of this
        // pass come last, as they arrive last.
        __m128 m = _mm_max_ps(right, c);
        m = _mm_max_ps(down, m);
        m = _mm_max_ps(up, m);
        m = _mm_max_ps(left, m);
        const __m128 spread = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(m, c), rate), elapsed), c);
        const __m128 result = _mm_or_ps(_mm_and_ps(changes, spread), _mm_andnot_ps(changes, c));
        _mm_store_ps(now + 4 * j, result);
        previous[j] = result;
      }
    }
    stale_rows_ |= open_rows_;
  }

 private:
  // The lanes of a vector at step - 4 x vector that hold changed columns.
  __m128 changed_columns(int step_of_vector) const {
    return _mm_load_ps(column_masks_[step_of_vector - min_column_offset]);
  }
  float* step(int t) { return steps_data_ + static_cast<std::ptrdiff_t>(t) * stride; }
  float& at(int x, int k) { return steps_data_[static_cast<std::ptrdiff_t>(x + k + 1) * stride + k]; }
  float at(int x, int k) const { return steps_data_[static_cast<std::ptrdiff_t>(x + k + 1) * stride + k]; }

  // Cells outside the copied ones hold whatever earlier seeds left there: they are read as
  // lanes that change nothing and are never stored.
  alignas(16) float steps_data_[max_steps * stride];
  static constexpr int min_column_offset = 2 - 4 * (vectors - 1);
  static constexpr int max_column_offset = max_steps;
  alignas(16) float column_masks_[max_column_offset - min_column_offset + 1][4] = {};
  std::uint32_t open_rows_ = 0;        // bit k: row k has a cell below the frozen level
  int first_open_step_[vectors] = {};  // the steps at which vector j may change a cell
  int last_open_step_[vectors] = {};
  SpreadArea area_{};
  std::uint32_t stale_rows_ = 0;  // bit k: grid row first_row - 1 + k differs from the copy
};

#else

// Without four-lane arithmetic the pass runs cell by cell on the grid itself.
class Diagonals {
 public:
  void fill(const SpreadArea& area, float) { area_ = area; }
  void sync_grid_row(int) {}
  void sync_grid() {}
  float* copy_of(int, int) { return nullptr; }

  void spread(float elapsed_seconds) {
    for (int y = area_.first_row; y < area_.first_row + area_.rows; ++y) {
      float* row = area_.cells + std::ptrdiff_t{y} * area_.width;
      // The left neighbour's value of this pass, kept at hand rather than read back.
      float left_value = row[area_.first_column - 1];
      for (int x = area_.first_column; x < area_.first_column + area_.columns; ++x) {
        float* cell = row + x;
        const float c = *cell;
        if (!(c < FrostField::frozen_density)) {
          left_value = c;
          continue;
        }
        float m = c;
        if (cell[1] > m) m = cell[1];
        if (left_value > m) m = left_value;
        if (cell[area_.width] > m) m = cell[area_.width];
        if (cell[-area_.width] > m) m = cell[-area_.width];
        left_value = ((m - c) * spread_rate_per_second) * elapsed_seconds + c;
        *cell = left_value;
      }
    }
  }

 private:
  SpreadArea area_{};
};

#endif  // FROST_GROWTH_SSE2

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
  const bool searches = !search_x.empty() && !search_y.empty();
  const bool spreads = !spread_x.empty() && !spread_y.empty();

  // One copy serves every call: grow calls never run at the same time (they share libtcod's
  // generator and line).
  static Diagonals diagonals;
  if (spreads) {
    diagonals.fill({cells, width, left + spread_x.lo, top + spread_y.lo, spread_x.size(), spread_y.size()},
                   elapsed_seconds);
  }

  // A target's sine and cosine are computed only when the search or the line needs it, or when
  // the call ends: a seed that never reaches the grid keeps only its last target.
  float angle = 0.0f;
  float distance = 0.0f;
  bool target_pending = false;
  const auto settle_target = [&] {
    if (!target_pending) return;
    const FrostTarget target = target_from_draws(angle, distance);
    seed.target_x = target.x;
    seed.target_y = target.y;
    target_pending = false;
  };

  for (int sub_step = 0; sub_step < sub_steps_per_grow; ++sub_step) {
    seed.retarget_timer = seed.retarget_timer - elapsed_seconds;
    if (seed.retarget_timer <= 0.0f) {
      // Both draws happen even when nothing of the window is in the grid: later seeds' targets
      // depend on the stream.
      angle = TCODRandom::getInstance()->getFloat(0.0f, target_angle_max, 0);
      distance = TCODRandom::getInstance()->getFloat(0.0f, target_distance_max_cells, 0);
      seed.retarget_timer = retarget_delay_seconds;
      target_pending = true;

      // Restart from the dense interior cell nearest the target; when none is dense the best
      // cell stays as it was.
      if (searches) {
        settle_target();
        const int best_key =
            nearest_dense_key(cells, width, left, top, search_y, search_x, seed.target_x, seed.target_y,
                              [&](int y) {
                                if (spreads) diagonals.sync_grid_row(y);
                              });
        if (best_key != INT_MAX) {
          seed.best_x = best_key & search_key_cell_mask;
          seed.best_y = (best_key >> search_key_row_shift) & search_key_cell_mask;
        }
      }
    }

    // Partial frost spreads from the densest neighbour, in place: a cell's left and upper
    // neighbours already hold this pass's values, its right and lower ones the previous values.
    if (spreads) diagonals.spread(elapsed_seconds);

    // One step along the line from the best cell towards the target. A step lands next to the
    // best cell, so when no neighbour of it is in the grid the step is abandoned whatever the
    // line would say, and the line need not be asked.
    if (!step_can_reach_grid(left + std::int64_t{seed.best_x}, top + std::int64_t{seed.best_y}, width, height)) {
      seed.retarget_timer = 0.0f;
      continue;
    }
    settle_target();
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
    float* const copy = spreads ? diagonals.copy_of(grid_x, grid_y) : nullptr;
    float v = elapsed_seconds * growth_rate_per_second + (copy ? *copy : cell);
    if (!(v < frozen_density)) v = frozen_density;
    cell = v;
    if (copy) *copy = v;
    if (v == frozen_density) {
      seed.best_x = x;
      seed.best_y = y;
      seed.retarget_timer = 0.0f;
      if (on_border_ring(x, y) && ++seed.edge_hits == edge_hits_to_finish) {
        if (spreads) diagonals.sync_grid();  // the target was settled before the line
        return false;
      }
    }
  }
  settle_target();
  if (spreads) diagonals.sync_grid();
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
