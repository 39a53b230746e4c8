// A console in memory of our own.
#include "plain_console.hpp"

#include <cstddef>
#include <new>

namespace consoleart {

PlainConsole::PlainConsole(int columns, int rows, TCOD_ConsoleTile blank) : width(columns), height(rows) {
  if (columns < 1 || rows < 1) return;
  const auto count = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
  // A size past what a vector can hold is memory there is none of.
  if (count > tiles.max_size()) throw std::bad_alloc();
  tiles.assign(count, blank);
}

TCOD_Console PlainConsole::view() const {
  TCOD_Console console{};
  console.w = width;
  console.h = height;
  console.elements = static_cast<int>(tiles.size());
  console.tiles = const_cast<TCOD_ConsoleTile*>(tiles.data());
  return console;
}

}  // namespace consoleart
