// The scene's binary formats read into cells: BIN, XBin, ArtWorx ADF, iCE Draw IDF and TundraDraw.
#include <algorithm>
#include <cstring>

#include "internal.hpp"

namespace consoleart::scene::detail {
namespace {

constexpr std::size_t bytes_per_cell = 2;
constexpr int vga_font_height = 16;
constexpr std::size_t vga_font_bytes = 256 * vga_font_height;

std::string cells_text(std::size_t cells) { return std::to_string(cells) + " cells"; }

// Whether a picture of width x rows cells fits the limits. Each format asks before it makes any
// cell, so that a header's size costs nothing the limits do not allow.
Status check_cells(int width, std::size_t rows, const Limits& limits) {
  if (Status fits = check_width(width, limits); !fits) return fits;
  if (rows > limits.max_cells / static_cast<std::size_t>(width))
    return failure(Why::too_large, std::to_string(width) + " x " + std::to_string(rows) +
                                          " cells, more than the limit of " + cells_text(limits.max_cells));
  return {};
}

std::array<Rgb, 16> dac_palette(const std::uint8_t* p) {
  std::array<Rgb, 16> palette;
  for (int i = 0; i < 16; ++i)
    palette[i] = Rgb{dac_to_8bit(p[3 * i]), dac_to_8bit(p[3 * i + 1]), dac_to_8bit(p[3 * i + 2])};
  return palette;
}

void take_font(Canvas& canvas, const std::uint8_t* p, int height, int glyphs) {
  canvas.font_kind = FontKind::file;
  canvas.font.height = height;
  canvas.font.glyph_count = glyphs;
  canvas.font.rows.assign(p, p + static_cast<std::size_t>(height) * glyphs);
}

// Cells as character/attribute pairs, row after row, width a row; a last part-row is dropped.
void fill_pairs(Canvas& canvas, const std::uint8_t* p, std::size_t rows, const std::array<Cell, 256>& table) {
  const std::size_t n = rows * static_cast<std::size_t>(canvas.width);
  canvas.cells.resize(n);
  for (std::size_t i = 0; i < n; ++i, p += 2) {
    Cell c = table[p[1]];
    c.glyph = static_cast<std::uint16_t>(c.glyph + p[0]);
    canvas.cells[i] = c;
  }
  canvas.height = static_cast<int>(rows);
}

// What pair_picture makes of cells too few for one row.
enum class ShortArt : std::uint8_t { refused, one_row };

// A picture of pairs at a fixed width whose rows the data decides.
ParseResult pair_picture(const std::uint8_t* cells, std::size_t bytes, int width, const Options& options,
                         Canvas&& canvas, const std::array<Cell, 256>& table, const char* format_name,
                         ShortArt short_art) {
  if (Status fits = check_width(width, options.limits); !fits) return failed(fits.reason());
  ParseResult result;
  const std::size_t count = bytes / bytes_per_cell;
  if (count == 0) return failed(Why::empty, std::string(format_name) + " art of no cells");
  // A BIN of fewer cells than a row is that one row, as wide as its cells (a 4-cell BIN is 4 x 1).
  if (count < static_cast<std::size_t>(width) && short_art == ShortArt::one_row) width = static_cast<int>(count);
  std::size_t rows = count / static_cast<std::size_t>(width);
  if (rows == 0)
    return failed(Why::empty, std::string(format_name) + " art shorter than one row of " +
                                     std::to_string(width) + " columns");
  const std::size_t max_rows = options.limits.max_cells / static_cast<std::size_t>(width);
  if (rows > max_rows) {
    rows = max_rows;
    result.cut = failure(Why::row_limit, "cut at " + std::to_string(rows) + " rows");
  }
  canvas.width = width;
  fill_pairs(canvas, cells, rows, table);
  result.canvas = std::move(canvas);
  return result;
}

}  // namespace

ParseResult parse_bin(const std::uint8_t* data, std::size_t size, const Sauce& sauce, const Options& options) {
  constexpr int default_columns = 160;
  int width = default_columns;
  if (options.columns > 0) width = options.columns;
  else if (sauce.present && sauce.data_type == 5 && sauce.file_type > 0) width = sauce.file_type * 2;
  Canvas canvas;
  canvas.ice = resolve_ice(options.ice, sauce.ice());
  canvas.cell_width = sauce.cell_width();
  const auto table = attribute_table(canvas.palette, canvas.ice, false);
  return pair_picture(data, size, width, options, std::move(canvas), table, "BIN", ShortArt::one_row);
}

ParseResult parse_adf(const std::uint8_t* data, std::size_t size, const Sauce&, const Options& options) {
  constexpr std::size_t palette_bytes = 64 * 3;
  constexpr std::size_t header_bytes = 1 + palette_bytes + vga_font_bytes;
  constexpr int columns = 80;
  // The 16 colours among the 64 EGA ones.
  static constexpr int used_entries[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  if (size < header_bytes) return failed(Why::truncated, "the file ends inside the ADF palette or font");
  Canvas canvas;
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t* rgb = data + 1 + 3 * used_entries[i];
    canvas.palette[i] = Rgb{dac_to_8bit(rgb[0]), dac_to_8bit(rgb[1]), dac_to_8bit(rgb[2])};
  }
  take_font(canvas, data + 1 + palette_bytes, vga_font_height, 256);
  canvas.ice = resolve_ice(options.ice, true);
  const auto table = attribute_table(canvas.palette, canvas.ice, false);
  return pair_picture(data + header_bytes, size - header_bytes, options.columns > 0 ? options.columns : columns,
                      options, std::move(canvas), table, "ADF", ShortArt::refused);
}

ParseResult parse_xbin(const std::uint8_t* data, std::size_t size, const Sauce&, const Options& options) {
  constexpr std::size_t header_bytes = 11;
  constexpr std::size_t palette_bytes = 48;
  constexpr int max_font_height = 32;
  enum : std::uint8_t { has_palette = 1, has_font = 2, compressed = 4, non_blink = 8, glyphs_512 = 16 };
  if (size < header_bytes) return failed(Why::truncated, "the file ends inside the XBin header");
  if (std::memcmp(data, "XBIN\x1a", 5) != 0) return failed(Why::bad_header, "no XBin signature");
  const int width = u16le(data + 5);
  const int height = u16le(data + 7);
  const int font_height = data[9] == 0 ? vga_font_height : data[9];
  const std::uint8_t flags = data[10];
  if (width == 0 || height == 0) return failed(Why::empty, "an XBin of no cells");
  if (font_height > max_font_height)
    return failed(Why::bad_header, "an XBin font " + std::to_string(font_height) + " pixels high");
  if (Status fits = check_cells(width, static_cast<std::size_t>(height), options.limits); !fits)
    return failed(fits.reason());

  ParseResult result;
  Canvas& canvas = result.canvas;
  std::size_t pos = header_bytes;
  if (flags & has_palette) {
    if (size - pos < palette_bytes) return failed(Why::truncated, "the file ends inside the XBin palette");
    canvas.palette = dac_palette(data + pos);
    pos += palette_bytes;
  }
  const bool wide_font = (flags & glyphs_512) != 0;
  if (flags & has_font) {
    const int glyphs = wide_font ? 512 : 256;
    const std::size_t font_bytes = static_cast<std::size_t>(font_height) * glyphs;
    if (size - pos < font_bytes) return failed(Why::truncated, "the file ends inside the XBin font");
    take_font(canvas, data + pos, font_height, glyphs);
    pos += font_bytes;
  }
  // Without a font of its own, a 512-glyph XBin shows the built-in glyphs in both halves; its
  // foregrounds still have only 8 colours.
  const bool second_bank = wide_font && canvas.font_kind == FontKind::file;
  canvas.ice = resolve_ice(options.ice, (flags & non_blink) != 0);
  canvas.width = width;
  const auto table = attribute_table(canvas.palette, canvas.ice, wide_font);
  const std::uint16_t bank_mask = second_bank ? 0x1FF : 0xFF;

  const std::size_t total = static_cast<std::size_t>(width) * height;
  std::size_t n = 0;
  if (!(flags & compressed)) {
    n = std::min(total, (size - pos) / bytes_per_cell);
    const std::size_t rows = (n + width - 1) / width;
    canvas.cells.resize(rows * width);
    const std::uint8_t* p = data + pos;
    for (std::size_t i = 0; i < n; ++i, p += 2) {
      Cell c = table[p[1]];
      c.glyph = static_cast<std::uint16_t>((c.glyph + p[0]) & bank_mask);
      canvas.cells[i] = c;
    }
  } else {
    // Runs: the top two bits the kind, the low six the count less one. Cells grow a row at a
    // time, so the memory follows the data however large the header says the picture is. A run
    // that passes a row's end goes on into the next row; one that passes the picture's end stops.
    std::vector<Cell>& cells = canvas.cells;
    const std::uint8_t* p = data + pos;
    const std::uint8_t* end = data + size;
    auto emit = [&](std::uint8_t ch, std::uint8_t attr) {
      if (n == cells.size()) cells.resize(cells.size() + width);
      Cell c = table[attr];
      c.glyph = static_cast<std::uint16_t>((c.glyph + ch) & bank_mask);
      cells[n++] = c;
    };
    while (n < total && p < end) {
      const int kind = *p >> 6;
      std::size_t count = std::min<std::size_t>((*p & 0x3F) + 1, total - n);
      ++p;
      if (kind == 0) {
        count = std::min<std::size_t>(count, static_cast<std::size_t>(end - p) / 2);
        for (std::size_t i = 0; i < count; ++i, p += 2) emit(p[0], p[1]);
      } else if (kind == 1 || kind == 2) {
        if (p >= end) break;
        const std::uint8_t fixed = *p++;
        count = std::min<std::size_t>(count, static_cast<std::size_t>(end - p));
        for (std::size_t i = 0; i < count; ++i, ++p) kind == 1 ? emit(fixed, *p) : emit(*p, fixed);
      } else {
        if (end - p < 2) break;
        for (std::size_t i = 0; i < count; ++i) emit(p[0], p[1]);
        p += 2;
      }
    }
  }
  if (n == 0) return failed(Why::truncated, "the file ends before the XBin's first cell");
  canvas.height = static_cast<int>((n + width - 1) / width);
  canvas.cells.resize(static_cast<std::size_t>(canvas.height) * width);
  if (n < total)
    result.cut = failure(Why::data_short, "the file ends at row " + std::to_string(canvas.height) + " of " +
                                                 std::to_string(height));
  return result;
}

ParseResult parse_idf(const std::uint8_t* data, std::size_t size, const Sauce&, const Options& options) {
  constexpr std::size_t header_bytes = 12;
  constexpr std::size_t palette_bytes = 48;
  constexpr std::size_t tail_bytes = vga_font_bytes + palette_bytes;
  if (size < 4 || std::memcmp(data, "\x04" "1.4", 4) != 0) return failed(Why::bad_header, "no IDF signature");
  if (size < header_bytes + tail_bytes)
    return failed(Why::truncated, "the file is too short for an IDF header, font and palette");
  const int width = u16le(data + 8) + 1;
  if (Status fits = check_width(width, options.limits); !fits) return failed(fits.reason());

  ParseResult result;
  Canvas& canvas = result.canvas;
  const std::uint8_t* tail = data + size - tail_bytes;
  take_font(canvas, tail, vga_font_height, 256);
  canvas.palette = dac_palette(tail + vga_font_bytes);
  canvas.ice = resolve_ice(options.ice, true);
  canvas.width = width;
  const auto table = attribute_table(canvas.palette, canvas.ice, false);

  // Pairs, where the pair (1, 0) starts a run: a 16-bit count, then the pair to repeat. Runs stop
  // at the cell limit.
  const std::size_t limit = static_cast<std::size_t>(max_rows_for(width, options.limits)) * width;
  std::vector<Cell>& cells = canvas.cells;
  cells.reserve(std::min(limit, (static_cast<std::size_t>(tail - data) / 2 + width) / width * width));
  const std::uint8_t* p = data + header_bytes;
  bool limited = false;
  while (tail - p >= 2) {
    std::size_t count = 1;
    std::uint8_t ch = p[0], attr = p[1];
    if (ch == 1 && attr == 0 && tail - p >= 6) {
      count = u16le(p + 2);
      ch = p[4];
      attr = p[5];
      p += 6;
    } else {
      p += 2;
    }
    if (count > limit - cells.size()) {
      count = limit - cells.size();
      limited = true;
    }
    Cell c = table[attr];
    c.glyph = static_cast<std::uint16_t>(c.glyph + ch);
    cells.insert(cells.end(), count, c);
    if (limited) break;
  }
  if (cells.empty()) return failed(Why::empty, "no cells in the IDF");
  const int rows = static_cast<int>((cells.size() + width - 1) / width);
  cells.resize(static_cast<std::size_t>(rows) * width);
  // iCE Draw writes its whole page (y2 is 199 for its 200 rows), the rows below the art as runs
  // of blanks: the picture ends at the last row that shows something.
  canvas.height = rows_to_last_mark(cells, width);
  cells.resize(static_cast<std::size_t>(canvas.height) * width);
  if (limited) result.cut = failure(Why::row_limit, "cut at " + std::to_string(rows) + " rows");
  return result;
}

ParseResult parse_tundra(const std::uint8_t* data, std::size_t size, const Sauce& sauce, const Options& options) {
  constexpr std::size_t header_bytes = 9;
  enum : std::uint8_t { position = 1, with_fg = 2, with_bg = 4, with_both = 6 };
  if (size < header_bytes || std::memcmp(data, "\x18TUNDRA24", header_bytes) != 0)
    return failed(Why::bad_header, "no TundraDraw signature");
  const int width = ansi_width(sauce, options);
  if (Status fits = check_width(width, options.limits); !fits) return failed(fits.reason());

  ParseResult result;
  Canvas& canvas = result.canvas;
  canvas.width = width;
  canvas.ice = true;
  Grid grid(canvas.cells, width, max_rows_for(width, options.limits));
  Cell pen;
  int row = 0, col = 0;
  bool short_record = false;
  auto colour = [](const std::uint8_t* p) { return Rgb{p[1], p[2], p[3]}; };
  const std::uint8_t* p = data + header_bytes;
  const std::uint8_t* end = data + size;
  while (p < end) {
    const std::uint8_t b = *p++;
    std::size_t need = 0;
    if (b == position) need = 8;
    else if (b == with_fg || b == with_bg) need = 5;
    else if (b == with_both) need = 9;
    if (static_cast<std::size_t>(end - p) < need) {
      short_record = true;
      break;
    }
    std::uint8_t glyph = b;
    if (b == position) {
      // Row and column; a row past the limit gathers on the row beyond it, where nothing is drawn.
      row = static_cast<int>(std::min<std::uint32_t>(u32be(p), static_cast<std::uint32_t>(grid.max_rows())));
      col = static_cast<int>(std::min<std::uint32_t>(u32be(p + 4), static_cast<std::uint32_t>(width - 1)));
      p += 8;
      continue;
    }
    if (need > 0) {
      glyph = *p++;
      if (b == with_fg || b == with_both) {
        pen.fg = colour(p);
        p += 4;
      }
      if (b == with_bg || b == with_both) {
        pen.bg = colour(p);
        p += 4;
      }
    }
    if (Cell* c = grid.cell(col, row)) {
      *c = pen;
      c->glyph = glyph;
    }
    if (++col == width) {
      col = 0;
      if (row < grid.max_rows()) ++row;
    }
  }
  if (grid.rows() == 0) return failed(Why::empty, "no glyph in the art");
  // Blank cells written past the art (a padding that ends the last row and starts one more) are
  // no row of the picture.
  canvas.height = rows_to_last_mark(canvas.cells, width);
  grid.keep_rows(canvas.height);
  if (grid.dropped()) result.cut = failure(Why::row_limit, "cut at " + std::to_string(grid.max_rows()) + " rows");
  else if (short_record) result.cut = failure(Why::data_short, "the file ends inside a record");
  return result;
}

}  // namespace consoleart::scene::detail
