// A parsed REXPaint picture's layers composited bottom first into a libtcod console or our own.
#include "xp_composite.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace consoleart {
namespace {

// Bottom layer first: each cell that is there and not transparent covers what is below it.
void composite_into(const XpPicture& picture, TCOD_ConsoleTile* tiles, int width, int height) {
  std::fill(tiles, tiles + static_cast<std::size_t>(width) * height, TCOD_ConsoleTile{0, {0, 0, 0, 0}, {0, 0, 0, 0}});
  for (const XpLayer& layer : picture.layers) {
    for (int x = 0; x < width; ++x) {
      for (int y = 0; y < height; ++y) {
        const XpCell* cell = layer.at(x, y);
        if (cell == nullptr || is_transparent(*cell)) continue;
        tiles[y * width + x] = {static_cast<int>(cell->code), {cell->fg.r, cell->fg.g, cell->fg.b, 255},
                                {cell->bg.r, cell->bg.g, cell->bg.b, 255}};
      }
    }
  }
}

// A console of that size, or null when there is no memory for it. libtcod 1.18's TCOD_console_new
// does not survive a failed allocation, so the memory is asked for first, and given back at once.
tcod::ConsolePtr new_console(int width, int height) {
  const std::size_t tiles = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (tiles > SIZE_MAX / sizeof(TCOD_ConsoleTile)) return nullptr;
  // volatile: the compiler may not drop an allocation that is only tested and freed.
  void* volatile room = std::malloc(tiles * sizeof(TCOD_ConsoleTile) + (std::size_t{1} << 20));
  if (room == nullptr) return nullptr;
  std::free(room);
  return tcod::ConsolePtr{TCOD_console_new(width, height)};
}

}  // namespace

tcod::ConsolePtr composite(const XpPicture& picture) {
  if (picture.problem || picture.layers.empty()) return nullptr;
  const int width = picture.layers.front().width;
  const int height = picture.layers.front().height;
  tcod::ConsolePtr made = new_console(width, height);
  if (made == nullptr) return nullptr;
  composite_into(picture, made->tiles, width, height);
  return made;
}

PlainConsole composite_cells(const XpPicture& picture) {
  if (picture.problem || picture.layers.empty()) return {};
  PlainConsole made(picture.layers.front().width, picture.layers.front().height, TCOD_ConsoleTile{});
  composite_into(picture, made.tiles.data(), made.width, made.height);
  return made;
}

bool is_transparent(const TCOD_ConsoleTile& tile) { return tile.bg.a == 0 && tile.fg.a == 0 && tile.ch == 0; }

}  // namespace consoleart
