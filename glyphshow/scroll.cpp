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

}  // namespace glyphshow
