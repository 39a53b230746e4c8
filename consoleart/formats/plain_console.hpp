// A console in memory of our own, made and freed without libtcod.
#pragma once

#include <vector>

#include <libtcod/console.h>

namespace consoleart {

// A console's size and cells, made and freed without libtcod: what our own loaders give, for
// programs that never load libtcod. The size is what a loader leaves,
// 0 or negative included; tiles then holds nothing.
struct PlainConsole {
  int width = 0;
  int height = 0;
  std::vector<TCOD_ConsoleTile> tiles;  // row by row

  PlainConsole() = default;
  // A console of that size, every cell blank; none for a side below 1. Throws std::bad_alloc when
  // there is no memory for it.
  PlainConsole(int columns, int rows, TCOD_ConsoleTile blank);

  // The cells as a console of libtcod's layout, for code that reads cells. It points into tiles:
  // no libtcod call may resize or free it, and it lives no longer than this.
  TCOD_Console view() const;
};

}  // namespace consoleart
