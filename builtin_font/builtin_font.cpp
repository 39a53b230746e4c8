// Looks glyphs up in the generated table and hands them to libtcod as a tileset.
#include "builtin_font.hpp"

#include <algorithm>
#include <stdexcept>

#include <libtcod/error.h>
#include <libtcod/globals.h>

#include "glyph_table.hpp"

namespace builtin_font {
namespace {

const detail::GlyphEntry* find(int code) {
  const detail::GlyphEntry* first = detail::glyph_table;
  const detail::GlyphEntry* last = first + detail::glyph_table_size;
  const detail::GlyphEntry* at =
      std::lower_bound(first, last, code, [](const detail::GlyphEntry& entry, int c) { return entry.code < c; });
  return at != last && at->code == code ? at : nullptr;
}

}  // namespace

std::optional<std::array<std::uint8_t, 8>> glyph(int code) {
  const detail::GlyphEntry* entry = find(code);
  if (entry == nullptr) return std::nullopt;
  return entry->rows;
}

tcod::TilesetPtr make_tileset() {
  tcod::TilesetPtr tileset{TCOD_tileset_new(cell_pixels, cell_pixels)};
  if (!tileset) throw std::runtime_error(TCOD_get_error());
  // A tile is coverage of the cell's foreground: lit pixels opaque white, the rest transparent,
  // so libtcod shows them in the cell's foreground and background colours.
  constexpr TCOD_ColorRGBA lit{255, 255, 255, 255};
  constexpr TCOD_ColorRGBA unlit{255, 255, 255, 0};
  std::array<TCOD_ColorRGBA, cell_pixels * cell_pixels> pixels{};
  for (std::size_t i = 0; i < detail::glyph_table_size; ++i) {
    const detail::GlyphEntry& entry = detail::glyph_table[i];
    for (int y = 0; y < cell_pixels; ++y) {
      for (int x = 0; x < cell_pixels; ++x) {
        pixels[y * cell_pixels + x] = (entry.rows[y] & (0x80 >> x)) ? lit : unlit;
      }
    }
    tcod::check_throw_error(TCOD_tileset_set_tile_(tileset.get(), entry.code, pixels.data()));
  }
  return tileset;
}

void install_as_default() {
  const tcod::TilesetPtr tileset = make_tileset();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // libtcod keeps a reference of its own; ours goes at the end of this scope.
  TCOD_set_default_tileset(tileset.get());
#pragma GCC diagnostic pop
}

}  // namespace builtin_font
