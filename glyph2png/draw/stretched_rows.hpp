// A picture's rows stretched taller as a legacy screen showed them, each row a whole source row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display.hpp"
#include "draw.hpp"

namespace glyph2png {

// The rows of a picture drawn scale x scale, stretched as the unscaled picture would be and then
// scaled: height stretched_height(source height / scale, stretch) x scale, output row y showing
// source row source_row(y / scale, stretch) x scale + y % scale. Colours, palette and bit depth
// stay the source's. The source must outlive the rows.
class StretchedRows : public RowSource {
 public:
  StretchedRows(const RowSource& source, int scale, consoleart::scene::Stretch stretch);

  const PngLayout& layout() const override { return layout_; }
  std::size_t row_bytes() const override { return source_.row_bytes(); }
  const std::vector<std::uint8_t>& palette() const override { return source_.palette(); }
  bool transparent_entry() const override { return source_.transparent_entry(); }
  void draw(std::size_t first, std::size_t count, std::uint8_t* out) const override;
  std::size_t rows_per_cell() const override { return rows_per_cell_; }

  // The source row output row y shows.
  std::size_t source_of(std::size_t y) const;

 private:
  const RowSource& source_;
  std::size_t scale_;
  consoleart::scene::Stretch stretch_;
  PngLayout layout_;
  std::size_t rows_per_cell_;
};

}  // namespace glyph2png
