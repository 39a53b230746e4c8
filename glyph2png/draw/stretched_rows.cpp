// A picture's rows stretched by whole rows: runs of source rows drawn at once, repeats copied.
#include "stretched_rows.hpp"

#include <algorithm>
#include <cstring>

namespace glyph2png {

namespace scene = consoleart::scene;

StretchedRows::StretchedRows(const RowSource& source, int scale, scene::Stretch stretch)
    : source_(source), scale_(static_cast<std::size_t>(std::max(1, scale))), stretch_(stretch), layout_(source.layout()) {
  const auto scale_rows = static_cast<std::int64_t>(scale_);
  layout_.height = static_cast<int>(scene::stretched_height(layout_.height / scale_rows, stretch_) * scale_rows);
  // A row of cells stretched, rounded up: the rows a cell apart are then among those looked at.
  const auto cell_rows = static_cast<std::int64_t>(std::max<std::size_t>(1, source.rows_per_cell() / scale_));
  rows_per_cell_ = static_cast<std::size_t>(scene::stretched_height(cell_rows, stretch_)) * scale_;
}

std::size_t StretchedRows::source_of(std::size_t y) const {
  const auto unscaled = static_cast<std::int64_t>(y / scale_);
  return static_cast<std::size_t>(scene::source_row(unscaled, stretch_)) * scale_ + y % scale_;
}

void StretchedRows::draw(std::size_t first, std::size_t count, std::uint8_t* out) const {
  const std::size_t row_bytes = source_.row_bytes();
  std::size_t y = 0;
  while (y < count) {
    const std::size_t from = source_of(first + y);
    // A row that repeats the one a scaled row above it in out is a copy of it.
    if (y >= scale_ && source_of(first + y - scale_) == from) {
      std::memcpy(out + y * row_bytes, out + (y - scale_) * row_bytes, row_bytes);
      ++y;
      continue;
    }
    // Then as many rows as follow their source rows one by one, drawn in one run.
    std::size_t run = 1;
    while (y + run < count && source_of(first + y + run) == from + run) ++run;
    source_.draw(from, run, out + y * row_bytes);
    y += run;
  }
}

}  // namespace glyph2png
