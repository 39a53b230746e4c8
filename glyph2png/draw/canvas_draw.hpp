// A scene canvas's PNG pixel rows, each cell its glyph in the cell's own 24-bit colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "draw.hpp"
#include "glyphs.hpp"
#include "scene.hpp"

namespace glyph2png {

// Which of a blinking picture's looks the rows draw. still: the picture as it stands, its palette
// its own colours; shown and hidden: the blink's two frames, blinking cells with their glyphs and
// as their background alone, both with one palette that holds every colour of either.
enum class BlinkFrame : std::uint8_t { still, shown, hidden };

// How a canvas is drawn beyond what it says itself.
struct CanvasLook {
  int scale = 1;
  // 8 or 9 pixels a cell; 0: the canvas's own (SAUCE's flag, else 8).
  int cell_width = 0;
  // Coverage glyphs (8 pixels wide) instead of the canvas's own font, glyph g drawn with code
  // g & 0xFF (one font in both banks of a 512-glyph picture, as VGA shows it); null: its own.
  const GlyphSource* font = nullptr;
  BlinkFrame blink = BlinkFrame::still;
};

// The rows of a canvas, each cell its glyph from the file's own font, the built-in VGA 8 x 16 font
// or look's font, in the cell's 24-bit colours: width x cell width x scale pixels wide, height x
// font height x scale tall. A cell 9 pixels wide repeats its glyph's eighth column into the ninth
// for C0-DF and shows the background there for every other glyph. A picture of at most 256 colours is indexed in the
// smallest bit depth that holds them, otherwise RGB. The canvas must outlive the rows.
class CanvasRows : public RowSource {
 public:
  CanvasRows(const consoleart::scene::Canvas& canvas, const CanvasLook& look);
  ~CanvasRows() override;
  CanvasRows(const CanvasRows&) = delete;
  CanvasRows& operator=(const CanvasRows&) = delete;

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
