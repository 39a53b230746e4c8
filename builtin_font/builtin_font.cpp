// Hands the generated glyph tables to libtcod as tilesets.
#include "builtin_font.hpp"

#include <array>
#include <stdexcept>
#include <tuple>

#include <libtcod/error.h>
#include <libtcod/globals.h>

#include "glyph_table.hpp"

namespace builtin_font {
namespace {

template <typename Entry>
tcod::TilesetPtr tileset_of(const Entry* table, std::size_t size) {
  constexpr int height = static_cast<int>(std::tuple_size<decltype(Entry::rows)>::value);
  tcod::TilesetPtr tileset{TCOD_tileset_new(cell_pixels, height)};
  if (!tileset) throw std::runtime_error(TCOD_get_error());
  // A tile is coverage of the cell's foreground: lit pixels opaque white, the rest transparent,
  // so libtcod shows them in the cell's foreground and background colours.
  constexpr TCOD_ColorRGBA lit{255, 255, 255, 255};
  constexpr TCOD_ColorRGBA unlit{255, 255, 255, 0};
  std::array<TCOD_ColorRGBA, cell_pixels * height> pixels{};
  for (std::size_t i = 0; i < size; ++i) {
    const Entry& entry = table[i];
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < cell_pixels; ++x) {
        pixels[y * cell_pixels + x] = (entry.rows[y] & (0x80 >> x)) ? lit : unlit;
      }
    }
    tcod::check_throw_error(TCOD_tileset_set_tile_(tileset.get(), entry.code, pixels.data()));
  }
  return tileset;
}

}  // namespace

tcod::TilesetPtr make_tileset() { return tileset_of(detail::glyph_table, detail::glyph_table_size); }

tcod::TilesetPtr make_tileset_8x16() { return tileset_of(detail::tall_glyph_table, detail::tall_glyph_table_size); }

void install_as_default() {
  const tcod::TilesetPtr tileset = make_tileset();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // libtcod keeps a reference of its own; ours goes at the end of this scope.
  TCOD_set_default_tileset(tileset.get());
#pragma GCC diagnostic pop
}

}  // namespace builtin_font
