// A scene picture's tiles: glyph rows of the built-in VGA font or the file's, nine wide if asked.
#include "canvas_tiles.hpp"

#include <array>
#include <stdexcept>
#include <string>

#include "builtin_font.hpp"

namespace glyphshow {
namespace scene = consoleart::scene;
namespace {

constexpr int glyph_width_pixels = 8;
constexpr int largest_font_height = 32;

bool font_of_file(const scene::Canvas& canvas) { return canvas.font_kind == scene::FontKind::file; }

int cell_height(const scene::Canvas& canvas) {
  return font_of_file(canvas) ? canvas.font.height : builtin_font::tall_cell_height;
}

int cell_width(const scene::Canvas& canvas) { return canvas.cell_width == 9 ? 9 : glyph_width_pixels; }

// The row of glyph glyph at height y, 8 pixels, high bit leftmost.
std::uint8_t glyph_row(const scene::Canvas& canvas, int glyph, int y) {
  if (font_of_file(canvas)) {
    return canvas.font.rows[static_cast<std::size_t>(glyph) * canvas.font.height + y];
  }
  const auto rows = builtin_font::glyph_8x16(glyph);
  return rows ? (*rows)[y] : 0;
}

void check_font(const scene::Canvas& canvas) {
  if (!font_of_file(canvas)) return;
  const scene::Font& font = canvas.font;
  if (font.height < 1 || font.height > largest_font_height) {
    throw std::invalid_argument("its font is " + std::to_string(font.height) + " pixels high (1 to 32 are drawn)");
  }
  if (font.glyph_count != 256 && font.glyph_count != 512) {
    throw std::invalid_argument("its font has " + std::to_string(font.glyph_count) +
                                " glyphs (256 or 512 are drawn)");
  }
  if (font.rows.size() < static_cast<std::size_t>(font.glyph_count) * font.height) {
    throw std::invalid_argument("its font holds fewer rows than its glyphs need");
  }
}

}  // namespace

PixelSize canvas_cell(const scene::Canvas& canvas) { return {cell_width(canvas), cell_height(canvas)}; }

unsigned glyph_row_bits(const scene::Canvas& canvas, int glyph, int y) {
  const std::uint8_t row = glyph_row(canvas, glyph, y);
  // Nine pixels: bit 8 leftmost; eight: bit 7 leftmost.
  return cell_width(canvas) == 9 ? scene::ninth_column_row(row, glyph) : row;
}

TileBitmap tile_of(const scene::Canvas& canvas, int glyph) {
  TileBitmap tile;
  tile.width = cell_width(canvas);
  tile.height = cell_height(canvas);
  tile.lit.assign(static_cast<std::size_t>(tile.width) * tile.height, 0);
  for (int y = 0; y < tile.height; ++y) {
    const unsigned bits = glyph_row_bits(canvas, glyph, y);
    for (int x = 0; x < tile.width; ++x) {
      tile.lit[static_cast<std::size_t>(y) * tile.width + x] = (bits >> (tile.width - 1 - x)) & 1;
    }
  }
  return tile;
}

tcod::TilesetPtr make_canvas_tileset(const scene::Canvas& canvas) {
  check_font(canvas);
  const PixelSize cell = canvas_cell(canvas);
  tcod::TilesetPtr tileset{TCOD_tileset_new(cell.width, cell.height)};
  if (!tileset) throw std::runtime_error(TCOD_get_error());
  constexpr TCOD_ColorRGBA lit{255, 255, 255, 255};
  constexpr TCOD_ColorRGBA unlit{255, 255, 255, 0};
  std::vector<TCOD_ColorRGBA> pixels(static_cast<std::size_t>(cell.width) * cell.height);
  for (int glyph = 0; glyph < canvas.glyph_count(); ++glyph) {
    const TileBitmap tile = tile_of(canvas, glyph);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = tile.lit[i] ? lit : unlit;
    tcod::check_throw_error(TCOD_tileset_set_tile_(tileset.get(), tile_code(glyph), pixels.data()));
  }
  return tileset;
}

tcod::TilesetPtr make_row_tileset(const scene::Canvas& canvas) {
  check_font(canvas);
  const int width = cell_width(canvas);
  tcod::TilesetPtr tileset{TCOD_tileset_new(width, 1)};
  if (!tileset) throw std::runtime_error(TCOD_get_error());
  constexpr TCOD_ColorRGBA lit{255, 255, 255, 255};
  constexpr TCOD_ColorRGBA unlit{255, 255, 255, 0};
  std::vector<TCOD_ColorRGBA> pixels(static_cast<std::size_t>(width));
  const unsigned patterns = 1u << width;
  for (unsigned pattern = 0; pattern < patterns; ++pattern) {
    for (int x = 0; x < width; ++x) pixels[static_cast<std::size_t>(x)] = (pattern >> (width - 1 - x)) & 1 ? lit : unlit;
    tcod::check_throw_error(TCOD_tileset_set_tile_(tileset.get(), row_tile_code(pattern, width), pixels.data()));
  }
  return tileset;
}

}  // namespace glyphshow
