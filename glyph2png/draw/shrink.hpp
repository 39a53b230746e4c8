// A picture's rows shrunk to a narrower width by averaging each block of pixels in linear light.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "draw.hpp"

namespace glyph2png {

// How a picture far taller than its shrunk width is shrunk: whole (its height in proportion), or
// its top alone, cut where the shrunk rows reach tallest_thumbnail_ratio x the width.
enum class Tall : std::uint8_t { whole, top };
inline constexpr int tallest_thumbnail_ratio = 2;

// The size a picture of width x height pixels shrinks to at most most_width wide: the width
// itself when it is no wider, else most_width, and the height in proportion rounded to the
// nearest row (halves up), at least 1; with Tall::top, at most tallest_thumbnail_ratio x the width.
// source_rows: the rows of the picture that the shrunk rows cover (all of them, or its top).
struct ShrunkSize {
  int width = 0;
  int height = 0;
  int source_rows = 0;
};
ShrunkSize shrunk_size(int width, int height, int most_width, Tall tall);

// sRGB's transfer function both ways: a channel's byte as linear light (0 to 1), and linear light
// back as the nearest byte (the byte whose own light is nearest, in the sRGB byte's scale).
double linear_light(std::uint8_t srgb);
std::uint8_t srgb_byte(double linear);

// The rows of source shrunk to shrunk_size(): output pixel (x, y) is the mean, in linear light, of
// the source block of columns x*W/w to (x+1)*W/w - 1 and rows y*H/h to (y+1)*H/h - 1 (W, H the
// source's width and rows covered; w, h the shrunk size; each bound rounded down), turned back to
// sRGB to the nearest byte. A source with transparency (RGBA, or a transparent palette entry) gives
// RGBA, each colour weighted by its pixel's alpha and the alpha the plain mean; any other gives RGB
// (a palette's means are rarely palette colours). The source rows are drawn a band at a time, so
// memory stays a few of its rows whatever its height. A source no wider than most_width with all
// its rows covered is passed on as it is. The source must outlive the rows.
class ShrunkRows : public RowSource {
 public:
  ShrunkRows(const RowSource& source, int most_width, Tall tall = Tall::whole);

  const PngLayout& layout() const override { return layout_; }
  std::size_t row_bytes() const override;
  const std::vector<std::uint8_t>& palette() const override;
  bool transparent_entry() const override;
  void draw(std::size_t first, std::size_t count, std::uint8_t* out) const override;
  std::size_t rows_per_cell() const override;

 private:
  // One source row's pixels as linear light (alpha-weighted where there is alpha), added into sums.
  void add_row(const std::uint8_t* row, double* sums) const;

  const RowSource& source_;
  bool passed_on_ = false;
  bool alpha_ = false;
  int source_rows_ = 0;
  PngLayout layout_;
  std::vector<double> entry_light_;  // an indexed source's entries as linear light, three an entry
  std::vector<int> column_of_;  // each source column's output column
  std::vector<int> columns_in_;  // each output column's source columns
};

}  // namespace glyph2png
