// Scrolling a tall picture: the rows in view and the view's clamped position.
#include "scroll.hpp"

#include <algorithm>
#include <cstdint>

namespace glyphshow {

int rows_in_view(int columns, int rows, PixelSize cell, PixelSize usable, int largest_side_pixels) {
  if (rows <= 0 || cell.height <= 0) return std::max(rows, 1);
  std::int64_t most = largest_side_pixels / cell.height;
  if (usable.width > 0 && usable.height > 0) {
    const std::int64_t natural_width = std::int64_t{columns} * cell.width;
    std::int64_t fitting = usable.height / cell.height;
    // Shrunk to the usable width, a row is cell.height * usable.width / natural_width pixels high;
    // rows that fit: usable.height * natural_width / (usable.width * cell.height), rounded down.
    if (natural_width > usable.width) {
      fitting = std::int64_t{usable.height} * natural_width / (std::int64_t{usable.width} * cell.height);
    }
    most = std::min(most, fitting);
  }
  return static_cast<int>(std::clamp<std::int64_t>(most, 1, rows));
}

ScrollView::ScrollView(int rows, int view_rows)
    : rows_(std::max(rows, 1)), view_rows_(std::clamp(view_rows, 1, std::max(rows, 1))) {}

bool ScrollView::scroll(int notches) {
  const std::int64_t wanted = std::int64_t{top_} - std::int64_t{notches} * rows_per_wheel_notch;
  const int moved = static_cast<int>(std::clamp<std::int64_t>(wanted, 0, rows_ - view_rows_));
  const bool changed = moved != top_;
  top_ = moved;
  return changed;
}

namespace {

namespace scene = consoleart::scene;

// The first cell row whose drawn top is at or below bottom_top, the last top the view takes: the
// least k with ceil(k * cell_height * out / in) >= bottom_top, that is k * cell_height * out >
// (bottom_top - 1) * in.
int last_top_cell_row(std::int64_t bottom_top, int cell_height, scene::Stretch stretch) {
  if (bottom_top <= 0) return 0;
  const std::int64_t per_cell_row = std::int64_t{cell_height} * stretch.output_rows;
  return static_cast<int>((bottom_top - 1) * stretch.source_rows / per_cell_row + 1);
}

}  // namespace

StretchedScrollView::StretchedScrollView(int rows, int cell_height, scene::Stretch stretch, int view_rows)
    : cell_height_(std::max(cell_height, 1)),
      stretch_(stretch),
      drawn_rows_(std::max<std::int64_t>(scene::stretched_height(std::int64_t{std::max(rows, 1)} * cell_height_, stretch), 1)),
      view_rows_(static_cast<int>(std::clamp<std::int64_t>(view_rows, 1, drawn_rows_))),
      cell_rows_(last_top_cell_row(drawn_rows_ - view_rows_, cell_height_, stretch) + 1, 1) {}

std::int64_t StretchedScrollView::top() const {
  const std::int64_t cell_top = scene::stretched_height(std::int64_t{cell_rows_.top()} * cell_height_, stretch_);
  return std::min(cell_top, drawn_rows_ - view_rows_);
}

}  // namespace glyphshow
