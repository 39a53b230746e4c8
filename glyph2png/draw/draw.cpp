// A console's cells drawn into PNG rows from their glyph source, indexed when the colours allow.
#include "draw.hpp"

#include "colour_index.hpp"
#include "colour_key.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

namespace glyph2png {
namespace {

// Coverage glyphs are one byte a row.
constexpr int coverage_width = 8;
using GlyphRows = CoverageRows;


// The coverage glyph of every code a picture holds, looked up once: CP437 codes in a table, the
// few others in a map. A code the font lacks gets no pixel lit (libtcod draws no tile there: the
// background alone). Read-only once made, so every thread may read it.
class GlyphsOf {
 public:
  GlyphsOf(const GlyphSource& glyphs, const TCOD_Console& picture) {
    if (!glyphs.coverage()) return;
    for (int code = 0; code < 256; ++code) glyphs.coverage_of(code, cp437_[static_cast<std::size_t>(code)]);
    const std::size_t cells = static_cast<std::size_t>(picture.w) * picture.h;
    for (std::size_t i = 0; i < cells; ++i) {
      const int code = picture.tiles[i].ch;
      if ((code < 0 || code >= 256) && others_.find(code) == others_.end()) {
        glyphs.coverage_of(code, others_[code]);
      }
    }
  }
  const GlyphRows& operator()(int code) const {
    return code >= 0 && code < 256 ? cp437_[static_cast<std::size_t>(code)] : others_.find(code)->second;
  }

 private:
  std::array<GlyphRows, 256> cp437_{};
  std::unordered_map<int, GlyphRows> others_;
};

// 1 when the glyph lights some pixel, 2 when it leaves some unlit: which of a cell's colours show.
int coverage(const GlyphRows& glyph, int rows) {
  int covered = 0;
  for (int row = 0; row < rows; ++row) {
    const std::uint8_t bits = glyph[static_cast<std::size_t>(row)];
    covered |= (bits != 0 ? 1 : 0) | (bits != 0xff ? 2 : 0);
  }
  return covered;
}

// A tile's channel tinted by the foreground and laid over the background by the tile's alpha,
// each step rounded down, as libtcod's renderer draws it (measured to the byte).
inline std::uint8_t over(int tile, int foreground, int background, int alpha) {
  const int tinted = tile * foreground / 255;
  return static_cast<std::uint8_t>((tinted * alpha + background * (255 - alpha)) / 255);
}

// A pixel of a colour tile drawn in a cell's colours.
inline TCOD_ColorRGBA composed(const TCOD_ColorRGBA& tile, const TCOD_ColorRGBA& fg, const TCOD_ColorRGBA& bg) {
  return {over(tile.r, fg.r, bg.r, tile.a), over(tile.g, fg.g, bg.g, tile.a), over(tile.b, fg.b, bg.b, tile.a), 255};
}

}  // namespace

// Everything needed to draw any pixel row of the PNG, filter byte first, on its own: coverage
// glyphs in two colours, colour tiles tinted and laid over the background.
struct PngRows::Drawing {
  Drawing(const TCOD_Console& picture, int scale, const std::vector<std::uint8_t>& transparent_cells,
          const GlyphSource& glyphs)
      : picture_(picture),
        scale_(scale),
        transparent_(transparent_cells),
        glyphs_(glyphs),
        cell_width_(glyphs.width()),
        cell_height_(glyphs.height()),
        glyph_of_(glyphs, picture) {
    layout.width = picture.w * cell_width_ * scale_;
    layout.height = picture.h * cell_height_ * scale_;
    const bool any_transparent = std::find(transparent_.begin(), transparent_.end(), 1) != transparent_.end();
    if (!any_transparent) transparent_.clear();
    indexed_ = glyphs_.coverage() ? index_coverage_colours(any_transparent) : index_tile_colours(any_transparent);
    if (indexed_) {
      const int count = static_cast<int>(colours_.keys.size());
      layout.colour = PngColour::palette;
      layout.bit_depth = count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8;
    } else {
      layout.colour = any_transparent ? PngColour::rgba : PngColour::rgb;
      layout.bit_depth = 8;
    }
    depth_ = layout.bit_depth;
    pixel_bytes_ = layout.colour == PngColour::rgba ? 4 : 3;
    // A row of indexed pixels ends in a whole byte, padded when its bits do not fill one.
    row_bytes = 1 + (indexed_ ? (static_cast<std::size_t>(layout.width) * depth_ + 7) / 8
                              : static_cast<std::size_t>(layout.width) * pixel_bytes_);
    if (!indexed_) return;
    for (const std::uint32_t key : colours_.keys) {
      const std::uint32_t rgb = key == transparent_key ? 0 : key;
      palette.push_back(static_cast<std::uint8_t>(rgb >> 16));
      palette.push_back(static_cast<std::uint8_t>(rgb >> 8));
      palette.push_back(static_cast<std::uint8_t>(rgb));
    }
    transparent_entry = !colours_.keys.empty() && colours_.keys.front() == transparent_key;
  }

  PngLayout layout;
  std::size_t row_bytes = 0;
  std::vector<std::uint8_t> palette;  // indexed rows only
  bool transparent_entry = false;

  // Pixel row y with filter None: flat colours and repeated glyph rows gain nothing from
  // prediction, and deflate finds the repeats in the raw bytes. Indexed random CP437 cells take 12 %
  // more bytes with Sub and 2 % with Up; the many-colour RGB examples/colours 25 % with Sub and
  // 66 % with Up.
  void draw(int y, std::uint8_t* out, std::vector<std::uint8_t>& scratch) const {
    *out++ = 0;
    const int cell_row = y / (cell_height_ * scale_);
    const int glyph_row = y / scale_ % cell_height_;
    const std::size_t first = static_cast<std::size_t>(cell_row) * picture_.w;
    if (glyphs_.coverage()) {
      if (indexed_) {
        draw_coverage_indexed(first, glyph_row, out, scratch);
      } else {
        draw_coverage_direct(first, glyph_row, out);
      }
    } else if (indexed_) {
      draw_tiles_indexed(first, glyph_row, out, scratch);
    } else {
      draw_tiles_direct(first, glyph_row, out);
    }
  }

  std::size_t rows_per_cell() const { return static_cast<std::size_t>(cell_height_) * static_cast<std::size_t>(scale_); }

 private:
  bool transparent_cell(std::size_t i) const { return !transparent_.empty() && transparent_[i]; }

  bool index_coverage_colours(bool any_transparent) {
    const std::size_t cells = static_cast<std::size_t>(picture_.w) * picture_.h;
    // A transparent pixel is index 0, so that the transparency chunk is one byte.
    if (any_transparent) colours_.add(transparent_key);
    fg_.resize(cells);
    bg_.resize(cells);
    for (std::size_t i = 0; i < cells; ++i) {
      int fg = 0;
      int bg = 0;
      if (!transparent_cell(i)) {
        const int covered = coverage(glyph_of_(picture_.tiles[i].ch), cell_height_);
        if (covered & 1) fg = colours_.add(key_of(picture_.tiles[i].fg));
        if (covered & 2) bg = colours_.add(key_of(picture_.tiles[i].bg));
        if (fg < 0 || bg < 0) {
          fg_.clear();
          bg_.clear();
          return false;
        }
      }
      fg_[i] = static_cast<std::uint8_t>(fg);
      bg_[i] = static_cast<std::uint8_t>(bg);
    }
    return true;
  }

  // Every colour the cells' tiles come out in, a cell like the one before it taken as read.
  bool index_tile_colours(bool any_transparent) {
    const std::size_t cells = static_cast<std::size_t>(picture_.w) * picture_.h;
    if (any_transparent) colours_.add(transparent_key);
    const std::size_t tile_pixels = static_cast<std::size_t>(cell_width_) * cell_height_;
    const TCOD_ConsoleTile* before = nullptr;
    for (std::size_t i = 0; i < cells; ++i) {
      if (transparent_cell(i)) continue;
      const TCOD_ConsoleTile& cell = picture_.tiles[i];
      if (before != nullptr && before->ch == cell.ch && key_of(before->fg) == key_of(cell.fg) &&
          key_of(before->bg) == key_of(cell.bg)) {
        continue;
      }
      before = &cell;
      const TCOD_ColorRGBA* tile = glyphs_.tile_of(cell.ch);
      if (tile == nullptr) {
        if (colours_.add(key_of(cell.bg)) < 0) return false;
        continue;
      }
      for (std::size_t p = 0; p < tile_pixels; ++p) {
        if (colours_.add(key_of(composed(tile[p], cell.fg, cell.bg))) < 0) return false;
      }
    }
    return true;
  }

  // Packs one index a pixel (picture width x cell width of them) into the row at the PNG's bit depth.
  void pack(const std::uint8_t* index, std::uint8_t* out) const {
    pack_indices(index, static_cast<std::size_t>(picture_.w) * cell_width_, depth_, scale_, out);
  }

  void draw_coverage_indexed(std::size_t first, int glyph_row, std::uint8_t* out,
                             std::vector<std::uint8_t>& scratch) const {
    const auto& masks = lit_masks();
    constexpr std::uint64_t every_byte = 0x0101010101010101ull;
    // One index byte per pixel at scale 1, straight into the row when that is its form already.
    const bool in_place = depth_ == 8 && scale_ == 1;
    scratch.resize(static_cast<std::size_t>(picture_.w) * coverage_width);
    std::uint8_t* index = in_place ? out : scratch.data();
    for (int x = 0; x < picture_.w; ++x) {
      const std::size_t i = first + static_cast<std::size_t>(x);
      const std::uint64_t lit = masks[glyph_of_(picture_.tiles[i].ch)[static_cast<std::size_t>(glyph_row)]];
      const std::uint64_t pixels = (lit & (fg_[i] * every_byte)) | (~lit & (bg_[i] * every_byte));
      std::memcpy(index + static_cast<std::size_t>(x) * coverage_width, &pixels, coverage_width);
    }
    if (!in_place) pack(index, out);
  }

  void draw_coverage_direct(std::size_t first, int glyph_row, std::uint8_t* out) const {
    for (int x = 0; x < picture_.w; ++x) {
      const std::size_t i = first + static_cast<std::size_t>(x);
      if (transparent_cell(i)) {
        const std::size_t bytes = static_cast<std::size_t>(coverage_width) * scale_ * pixel_bytes_;
        std::memset(out, 0, bytes);
        out += bytes;
        continue;
      }
      const TCOD_ConsoleTile& tile = picture_.tiles[i];
      const std::uint8_t bits = glyph_of_(tile.ch)[static_cast<std::size_t>(glyph_row)];
      for (int column = 0; column < coverage_width; ++column) {
        const TCOD_ColorRGBA& colour = (bits & (0x80 >> column)) ? tile.fg : tile.bg;
        for (int repeat = 0; repeat < scale_; ++repeat) {
          *out++ = colour.r;
          *out++ = colour.g;
          *out++ = colour.b;
          if (pixel_bytes_ == 4) *out++ = 255;
        }
      }
    }
  }

  // Row glyph_row of cell i's tile in its colours, one pixel a column, into pixels (cell width of them).
  void compose_row(std::size_t i, int glyph_row, TCOD_ColorRGBA* pixels) const {
    const TCOD_ConsoleTile& cell = picture_.tiles[i];
    const TCOD_ColorRGBA* tile = glyphs_.tile_of(cell.ch);
    if (tile == nullptr) {
      std::fill(pixels, pixels + cell_width_, TCOD_ColorRGBA{cell.bg.r, cell.bg.g, cell.bg.b, 255});
      return;
    }
    tile += static_cast<std::size_t>(glyph_row) * cell_width_;
    for (int column = 0; column < cell_width_; ++column) pixels[column] = composed(tile[column], cell.fg, cell.bg);
  }

  void draw_tiles_indexed(std::size_t first, int glyph_row, std::uint8_t* out, std::vector<std::uint8_t>& scratch) const {
    scratch.resize(static_cast<std::size_t>(picture_.w) * cell_width_);
    std::vector<TCOD_ColorRGBA> pixels(static_cast<std::size_t>(cell_width_));
    for (int x = 0; x < picture_.w; ++x) {
      const std::size_t i = first + static_cast<std::size_t>(x);
      std::uint8_t* index = scratch.data() + static_cast<std::size_t>(x) * cell_width_;
      if (transparent_cell(i)) {
        std::fill(index, index + cell_width_, std::uint8_t{0});
        continue;
      }
      compose_row(i, glyph_row, pixels.data());
      for (int column = 0; column < cell_width_; ++column) {
        index[column] = static_cast<std::uint8_t>(colours_.find(key_of(pixels[static_cast<std::size_t>(column)])));
      }
    }
    pack(scratch.data(), out);
  }

  void draw_tiles_direct(std::size_t first, int glyph_row, std::uint8_t* out) const {
    std::vector<TCOD_ColorRGBA> pixels(static_cast<std::size_t>(cell_width_));
    for (int x = 0; x < picture_.w; ++x) {
      const std::size_t i = first + static_cast<std::size_t>(x);
      if (transparent_cell(i)) {
        const std::size_t bytes = static_cast<std::size_t>(cell_width_) * scale_ * pixel_bytes_;
        std::memset(out, 0, bytes);
        out += bytes;
        continue;
      }
      compose_row(i, glyph_row, pixels.data());
      for (const TCOD_ColorRGBA& colour : pixels) {
        for (int repeat = 0; repeat < scale_; ++repeat) {
          *out++ = colour.r;
          *out++ = colour.g;
          *out++ = colour.b;
          if (pixel_bytes_ == 4) *out++ = 255;
        }
      }
    }
  }

  const TCOD_Console& picture_;
  int scale_;
  std::vector<std::uint8_t> transparent_;
  const GlyphSource& glyphs_;
  int cell_width_;
  int cell_height_;
  GlyphsOf glyph_of_;
  ColourIndex colours_;
  std::vector<std::uint8_t> fg_, bg_;  // coverage glyphs: palette indices per cell
  bool indexed_ = false;
  int depth_ = 8;
  int pixel_bytes_ = 3;
};

PngRows::PngRows(const TCOD_Console& picture, int scale, const std::vector<std::uint8_t>& transparent_cells,
                 const GlyphSource& glyphs)
    : drawing_(std::make_unique<const Drawing>(picture, scale, transparent_cells, glyphs)) {}

PngRows::~PngRows() = default;

const PngLayout& PngRows::layout() const { return drawing_->layout; }
std::size_t PngRows::row_bytes() const { return drawing_->row_bytes; }
std::size_t PngRows::rows_per_cell() const { return drawing_->rows_per_cell(); }
const std::vector<std::uint8_t>& PngRows::palette() const { return drawing_->palette; }
bool PngRows::transparent_entry() const { return drawing_->transparent_entry; }

void PngRows::draw(std::size_t first, std::size_t count, std::uint8_t* out) const {
  std::vector<std::uint8_t> scratch;
  const std::size_t row_bytes = drawing_->row_bytes;
  for (std::size_t y = 0; y < count; ++y) drawing_->draw(static_cast<int>(first + y), out + y * row_bytes, scratch);
}

}  // namespace glyph2png
