// What the scene parsers share: limits, widths, colour tables, and the grid that grows by rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "scene.hpp"

namespace consoleart::scene::detail {

// A parse that gives no picture, for that reason.
inline ParseResult failed(Reason reason) {
  ParseResult result;
  result.failure = std::move(reason);
  return result;
}
inline ParseResult failed(Why why, std::string text) { return failed(failure(why, std::move(text))); }

inline std::uint16_t u16le(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t u32le(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint32_t u32be(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// A 6-bit VGA DAC level as 8 bits, the top bits repeated into the bottom.
inline std::uint8_t dac_to_8bit(std::uint8_t v) {
  v &= 0x3F;
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// ANSI's colour order (black, red, green, yellow, blue, magenta, cyan, white) in VGA's.
inline constexpr int vga_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Whether a picture may be width columns wide: at least one, and within the limit.
inline Status check_width(int width, const Limits& limits) {
  if (width <= 0) return failure(Why::empty, "the picture has no columns");
  if (width > limits.max_columns) {
    return failure(Why::too_wide, std::to_string(width) + " columns, more than the limit of " +
                                      std::to_string(limits.max_columns));
  }
  return {};
}

// The rows a picture of this width may have within the cell limit (at least one).
inline int max_rows_for(int width, const Limits& limits) {
  const std::size_t rows = limits.max_cells / static_cast<std::size_t>(width);
  return static_cast<int>(rows > 0x7FFFFFF ? 0x7FFFFFF : (rows == 0 ? 1 : rows));
}

// Each of the 256 DOS attributes as drawn with a palette: foreground the low nibble, background
// the high one, which is bright under iCE and otherwise dark and blinking. glyph holds the offset
// of the glyph bank (256 for an attribute whose foreground bit 3 picks a 512-glyph font's second
// half, whose foreground then has 8 colours).
std::array<Cell, 256> attribute_table(const std::array<Rgb, 16>& palette, bool ice, bool bank_bit);

// The cells of a picture that grows a row at a time as glyphs land below its last row. The row
// count never passes max_rows; a glyph there is dropped and counted.
class Grid {
 public:
  Grid(std::vector<Cell>& cells, int width, int max_rows) : cells_(cells), width_(width), max_rows_(max_rows) {}

  int width() const { return width_; }
  int max_rows() const { return max_rows_; }
  int rows() const { return rows_; }
  bool dropped() const { return dropped_; }

  // The cell at (x, y), creating the rows down to y; null when y is past the limit.
  Cell* cell(int x, int y) {
    if (y >= max_rows_) {
      dropped_ = true;
      return nullptr;
    }
    if (y >= rows_) grow(y + 1);
    return &cells_[static_cast<std::size_t>(y) * width_ + x];
  }

  // Rows from `rows` on are forgotten (a clear).
  void keep_rows(int rows) {
    if (rows < rows_) {
      rows_ = rows;
      cells_.resize(static_cast<std::size_t>(rows_) * width_);
    }
  }

 private:
  void grow(int rows) {
    cells_.resize(static_cast<std::size_t>(rows) * width_);
    rows_ = rows;
  }

  std::vector<Cell>& cells_;
  int width_;
  int max_rows_;
  int rows_ = 0;
  bool dropped_ = false;
};

// Whether a cell shows nothing: a glyph that draws no pixel (space, 0, 255) or one drawn black,
// on a black background.
inline bool is_blank(const Cell& cell) {
  constexpr Rgb black{};
  const int code = cell.glyph & 0xFF;
  const bool empty_glyph = code == ' ' || code == 0 || code == 0xFF;
  return cell.bg == black && (empty_glyph || cell.fg == black);
}

// The rows of a picture down to the last one holding a cell that is not blank, and at least one:
// the height of a format that writes its blank cells out (IDF's whole page, TundraDraw's padding).
inline int rows_to_last_mark(const std::vector<Cell>& cells, int width) {
  const std::size_t row_cells = static_cast<std::size_t>(width);
  for (std::size_t rows = cells.size() / row_cells; rows > 0; --rows) {
    const auto row = cells.begin() + static_cast<std::ptrdiff_t>((rows - 1) * row_cells);
    for (auto c = row; c != row + static_cast<std::ptrdiff_t>(row_cells); ++c)
      if (!is_blank(*c)) return static_cast<int>(rows);
  }
  return 1;
}

// The columns of a text picture (ANSI, PCBoard, TundraDraw): the caller's, else SAUCE's for a
// character file that gives one, else 80.
inline int ansi_width(const Sauce& sauce, const Options& options) {
  constexpr int default_columns = 80;
  if (options.columns > 0) return options.columns;
  if (sauce.present && sauce.data_type == 1 && sauce.tinfo[0] > 0) return sauce.tinfo[0];
  return default_columns;
}

// iCE colours as the caller chose them, or the file's own rule when the caller left it automatic.
inline bool resolve_ice(Ice choice, bool automatic) {
  return choice == Ice::on || (choice == Ice::automatic && automatic);
}

// Code page 437's character for a code (codes 1-31 and 127 their pictures, 0 a space), and the
// code of a character (-1 for one code page 437 lacks).
char32_t unicode_of_cp437(std::uint8_t code);
int cp437_of_unicode(char32_t unicode);

ParseResult parse_ansi(const std::uint8_t* data, std::size_t size, const Sauce& sauce, const Options& options,
                       bool pcboard);
ParseResult parse_bin(const std::uint8_t* data, std::size_t size, const Sauce& sauce, const Options& options);
ParseResult parse_xbin(const std::uint8_t* data, std::size_t size, const Sauce& sauce, const Options& options);
ParseResult parse_adf(const std::uint8_t* data, std::size_t size, const Sauce& sauce, const Options& options);
ParseResult parse_idf(const std::uint8_t* data, std::size_t size, const Sauce& sauce, const Options& options);
ParseResult parse_tundra(const std::uint8_t* data, std::size_t size, const Sauce& sauce, const Options& options);

}  // namespace consoleart::scene::detail
