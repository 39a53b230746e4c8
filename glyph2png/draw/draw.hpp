// A console's PNG pixel rows, drawn from a glyph source, and the palette that indexes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <libtcod.hpp>

#include "glyphs.hpp"

namespace glyph2png {

// The PNG colour types the rows come in.
enum class PngColour : std::uint8_t { palette = 3, rgb = 2, rgba = 6 };

// The form of the rows, as the PNG header gives it.
struct PngLayout {
  int width = 0;
  int height = 0;
  PngColour colour = PngColour::rgb;
  int bit_depth = 8;
};

// Pixel rows of a PNG in the form layout() gives, any run of which draws on its own, from any thread.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual const PngLayout& layout() const = 0;
  // Bytes of one row, its filter byte included.
  virtual std::size_t row_bytes() const = 0;
  // Indexed rows: the palette, three bytes (RGB) an entry, and whether entry 0 is the transparent one.
  virtual const std::vector<std::uint8_t>& palette() const = 0;
  virtual bool transparent_entry() const = 0;
  // Rows first to first + count - 1, one after the other, into out (count x row_bytes()).
  virtual void draw(std::size_t first, std::size_t count, std::uint8_t* out) const = 0;
  // The pixel rows of one row of cells, which tend to repeat that far apart; 1 when not known.
  virtual std::size_t rows_per_cell() const { return 1; }
};

// Every pixel row of a picture: each cell its glyph from glyphs (a code with none shows its
// background only) in its own colours (a colour tile tinted by the foreground and laid over the
// background by its alpha), each pixel scale x scale. A picture of at most 256 colours
// is indexed, in the smallest bit depth that holds them; otherwise RGB, or RGBA with transparent
// cells (transparent_cells: one entry per cell, row by row, 1 for transparent; empty: none). The
// picture and the glyphs must outlive the rows, the picture keep its cells.
class PngRows : public RowSource {
 public:
  PngRows(const TCOD_Console& picture, int scale, const std::vector<std::uint8_t>& transparent_cells,
          const GlyphSource& glyphs = builtin_8x8());
  ~PngRows();
  PngRows(const PngRows&) = delete;
  PngRows& operator=(const PngRows&) = delete;

  const PngLayout& layout() const override;
  std::size_t row_bytes() const override;
  const std::vector<std::uint8_t>& palette() const override;
  bool transparent_entry() const override;
  void draw(std::size_t first, std::size_t count, std::uint8_t* out) const override;
  std::size_t rows_per_cell() const override;

 private:
  struct Drawing;
  std::unique_ptr<const Drawing> drawing_;
};

}  // namespace glyph2png
