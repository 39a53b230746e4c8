// A scene canvas drawn into PNG rows: glyph rows widened to the cell, indexed when few colours.
#include "canvas_draw.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "builtin_glyphs.hpp"
#include "colour_index.hpp"
#include "colour_key.hpp"

namespace glyph2png {
namespace {

namespace scene = consoleart::scene;

// Both banks of a 512-glyph font; a font of 256 has the first bank in both.
constexpr int table_glyphs = 512;
constexpr int bank_glyphs = 256;
constexpr int narrow_cell = 8;
constexpr int wide_cell = 9;

}  // namespace

struct CanvasRows::Drawing {
  Drawing(const scene::Canvas& canvas, const CanvasLook& look)
      : canvas_(canvas), scale_(std::max(1, look.scale)), blink_(look.blink) {
    cell_width_ = look.cell_width == narrow_cell || look.cell_width == wide_cell
                      ? look.cell_width
                      : (canvas.cell_width == wide_cell ? wide_cell : narrow_cell);
    load_glyphs(look.font);
    layout.width = canvas.width * cell_width_ * scale_;
    layout.height = canvas.height * font_height_ * scale_;
    indexed_ = index_colours();
    if (indexed_) {
      const int count = static_cast<int>(colours_.keys.size());
      layout.colour = PngColour::palette;
      layout.bit_depth = count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8;
      for (const std::uint32_t key : colours_.keys) {
        palette.push_back(static_cast<std::uint8_t>(key >> 16));
        palette.push_back(static_cast<std::uint8_t>(key >> 8));
        palette.push_back(static_cast<std::uint8_t>(key));
      }
    } else {
      layout.colour = PngColour::rgb;
      layout.bit_depth = 8;
    }
    const std::size_t pixels = static_cast<std::size_t>(layout.width);
    row_bytes = 1 + (indexed_ ? (pixels * static_cast<std::size_t>(layout.bit_depth) + 7) / 8 : pixels * 3);
  }

  PngLayout layout;
  std::size_t row_bytes = 0;
  std::vector<std::uint8_t> palette;
  int cell_width_ = narrow_cell;
  int font_height_ = 16;

  // What one thread keeps while it draws a run of rows: the palette indices of the cell row it
  // is in, and the row of pixel indices before packing.
  struct Scratch {
    int cell_row = -1;
    std::vector<std::uint8_t> fg, bg, index;
  };

  // Pixel row y, filter None (see PngRows: flat colours and repeated glyph rows gain nothing
  // from prediction).
  void draw(int y, std::uint8_t* out, Scratch& scratch) const {
    *out++ = 0;
    const int cell_row = y / (font_height_ * scale_);
    const int glyph_row = y / scale_ % font_height_;
    if (indexed_) {
      draw_indexed(cell_row, glyph_row, out, scratch);
    } else {
      draw_direct(cell_row, glyph_row, out);
    }
  }

  std::size_t rows_per_cell() const { return static_cast<std::size_t>(font_height_) * static_cast<std::size_t>(scale_); }

 private:
  // The glyph row as the cell shows it: bit 8 the leftmost pixel, bit 0 the ninth (0 in 8-pixel cells).
  std::uint16_t wide_row(int glyph, int row) const {
    return rows_[static_cast<std::size_t>(glyph & (table_glyphs - 1)) * font_height_ + row];
  }

  void load_glyphs(const GlyphSource* font) {
    std::vector<std::uint8_t> bytes;  // table_glyphs x font height, one byte a row
    if (font != nullptr) {
      font_height_ = std::clamp(font->height(), 1, tallest_coverage_rows);
      bytes.resize(static_cast<std::size_t>(table_glyphs) * font_height_);
      CoverageRows rows{};
      for (int code = 0; code < bank_glyphs; ++code) {
        font->coverage_of(code, rows);
        std::copy(rows.begin(), rows.begin() + font_height_, bytes.begin() + static_cast<std::ptrdiff_t>(code) * font_height_);
      }
      std::copy(bytes.begin(), bytes.begin() + bank_glyphs * font_height_, bytes.begin() + bank_glyphs * font_height_);
    } else if (canvas_.font_kind == scene::FontKind::file && canvas_.font.height >= 1 &&
               canvas_.font.height <= tallest_coverage_rows) {
      const scene::Font& own = canvas_.font;
      font_height_ = own.height;
      bytes.assign(static_cast<std::size_t>(table_glyphs) * font_height_, 0);
      const std::size_t held = std::min(own.rows.size(), bytes.size());
      std::copy(own.rows.begin(), own.rows.begin() + static_cast<std::ptrdiff_t>(held), bytes.begin());
      // A font of 256 glyphs shows the first bank for the second's codes too.
      if (own.glyph_count < table_glyphs) {
        std::copy(bytes.begin(), bytes.begin() + bank_glyphs * font_height_, bytes.begin() + bank_glyphs * font_height_);
      }
    } else {
      font_height_ = builtin_font::tall_cell_height;
      bytes.assign(static_cast<std::size_t>(table_glyphs) * font_height_, 0);
      for (int code = 0; code < table_glyphs; ++code) {
        const auto glyph = builtin_font::glyph_8x16(code & (bank_glyphs - 1));
        if (glyph) std::copy(glyph->begin(), glyph->end(), bytes.begin() + static_cast<std::ptrdiff_t>(code) * font_height_);
      }
    }
    rows_.resize(bytes.size());
    for (int glyph = 0; glyph < table_glyphs; ++glyph) {
      int covered = 0;
      for (int row = 0; row < font_height_; ++row) {
        const std::size_t at = static_cast<std::size_t>(glyph) * font_height_ + row;
        // A 9-pixel cell's ninth column follows the VGA rule.
        const std::uint16_t wide = cell_width_ == wide_cell ? scene::ninth_column_row(bytes[at], glyph)
                                                            : static_cast<std::uint16_t>(bytes[at] << 1);
        rows_[at] = wide;
        const std::uint16_t all = cell_width_ == wide_cell ? 0x1FF : 0x1FE;
        covered |= (wide != 0 ? 1 : 0) | (wide != all ? 2 : 0);
      }
      covered_[static_cast<std::size_t>(glyph)] = static_cast<std::uint8_t>(covered);
    }
  }

  // Every colour a pixel shows: a cell's foreground when its glyph lights a pixel, its
  // background when the glyph leaves one unlit. False past a palette's 256.
  bool index_colours() {
    const std::size_t cells = static_cast<std::size_t>(canvas_.width) * canvas_.height;
    const scene::Cell* before = nullptr;
    for (std::size_t i = 0; i < cells; ++i) {
      const scene::Cell& cell = canvas_.cells[i];
      if (before != nullptr && before->glyph == cell.glyph && before->fg == cell.fg && before->bg == cell.bg &&
          before->blink == cell.blink) {
        continue;
      }
      before = &cell;
      int covered = covered_[cell.glyph & (table_glyphs - 1)];
      // A blinking cell's background shows over the whole cell while its glyph is hidden.
      if (blink_ != BlinkFrame::still && cell.blink) covered |= 2;
      if ((covered & 1) && colours_.add(key_of(cell.fg)) < 0) return false;
      if ((covered & 2) && colours_.add(key_of(cell.bg)) < 0) return false;
    }
    return true;
  }

  // The palette indices of every cell of the cell row, once for all its pixel rows.
  void indices_of_row(int cell_row, Scratch& scratch) const {
    if (scratch.cell_row == cell_row) return;
    scratch.cell_row = cell_row;
    const std::size_t width = static_cast<std::size_t>(canvas_.width);
    scratch.fg.resize(width);
    scratch.bg.resize(width);
    const scene::Cell* cells = &canvas_.cells[static_cast<std::size_t>(cell_row) * width];
    for (std::size_t x = 0; x < width; ++x) {
      if (hides(cells[x])) {
        // Both of the glyph's colours the background: the cell drawn as its background alone.
        scratch.bg[x] = static_cast<std::uint8_t>(colours_.find(key_of(cells[x].bg)));
        scratch.fg[x] = scratch.bg[x];
        continue;
      }
      const int covered = covered_[cells[x].glyph & (table_glyphs - 1)];
      scratch.fg[x] = static_cast<std::uint8_t>((covered & 1) ? colours_.find(key_of(cells[x].fg)) : 0);
      scratch.bg[x] = static_cast<std::uint8_t>((covered & 2) ? colours_.find(key_of(cells[x].bg)) : 0);
    }
  }

  void draw_indexed(int cell_row, int glyph_row, std::uint8_t* out, Scratch& scratch) const {
    indices_of_row(cell_row, scratch);
    const auto& masks = lit_masks();
    constexpr std::uint64_t every_byte = 0x0101010101010101ull;
    const std::size_t width = static_cast<std::size_t>(canvas_.width);
    const std::size_t pixels = width * cell_width_;
    // One index byte per pixel at scale 1, straight into the row when that is its form already;
    // the eight bytes of a cell are stored whole, so the buffer has room for the last one's.
    const bool in_place = layout.bit_depth == 8 && scale_ == 1 && cell_width_ == narrow_cell;
    scratch.index.resize(pixels + narrow_cell);
    std::uint8_t* index = in_place ? out : scratch.index.data();
    const scene::Cell* cells = &canvas_.cells[static_cast<std::size_t>(cell_row) * width];
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint16_t wide = wide_row(cells[x].glyph, glyph_row);
      const std::uint64_t fg = scratch.fg[x];
      const std::uint64_t bg = scratch.bg[x];
      const std::uint64_t lit = masks[wide >> 1];
      const std::uint64_t eight = (lit & (fg * every_byte)) | (~lit & (bg * every_byte));
      std::uint8_t* at = index + x * cell_width_;
      std::memcpy(at, &eight, narrow_cell);
      if (cell_width_ == wide_cell) at[narrow_cell] = static_cast<std::uint8_t>((wide & 1) ? fg : bg);
    }
    if (!in_place) pack_indices(index, pixels, layout.bit_depth, scale_, out);
  }

  void draw_direct(int cell_row, int glyph_row, std::uint8_t* out) const {
    const std::size_t width = static_cast<std::size_t>(canvas_.width);
    const scene::Cell* cells = &canvas_.cells[static_cast<std::size_t>(cell_row) * width];
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint16_t wide = hides(cells[x]) ? 0 : wide_row(cells[x].glyph, glyph_row);
      for (int column = 0; column < cell_width_; ++column) {
        const scene::Rgb colour = (wide & (0x100 >> column)) ? cells[x].fg : cells[x].bg;
        for (int repeat = 0; repeat < scale_; ++repeat) {
          *out++ = colour.r;
          *out++ = colour.g;
          *out++ = colour.b;
        }
      }
    }
  }

  // Whether the cell is drawn as its background alone: a blinking cell in the blink's hidden frame.
  bool hides(const scene::Cell& cell) const { return blink_ == BlinkFrame::hidden && cell.blink && !canvas_.ice; }

  const scene::Canvas& canvas_;
  int scale_;
  BlinkFrame blink_;
  std::vector<std::uint16_t> rows_;  // table_glyphs x font height, each row widened to the cell
  std::array<std::uint8_t, table_glyphs> covered_{};  // 1: lights a pixel, 2: leaves one unlit
  ColourIndex colours_;
  bool indexed_ = false;
};

CanvasRows::CanvasRows(const scene::Canvas& canvas, const CanvasLook& look)
    : drawing_(std::make_unique<const Drawing>(canvas, look)) {}

CanvasRows::~CanvasRows() = default;

const PngLayout& CanvasRows::layout() const { return drawing_->layout; }
std::size_t CanvasRows::row_bytes() const { return drawing_->row_bytes; }
const std::vector<std::uint8_t>& CanvasRows::palette() const { return drawing_->palette; }
bool CanvasRows::transparent_entry() const { return false; }
std::size_t CanvasRows::rows_per_cell() const { return drawing_->rows_per_cell(); }

void CanvasRows::draw(std::size_t first, std::size_t count, std::uint8_t* out) const {
  Drawing::Scratch scratch;
  const std::size_t row_bytes = drawing_->row_bytes;
  for (std::size_t y = 0; y < count; ++y) drawing_->draw(static_cast<int>(first + y), out + y * row_bytes, scratch);
}

}  // namespace glyph2png
