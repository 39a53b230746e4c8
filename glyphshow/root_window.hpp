// The window: libtcod's classic root console, opened once and re-created at each picture's size.
#pragma once

#include <string>

#include "viewer.hpp"

class TCODConsole;
struct TCOD_Console;
struct TCOD_Tileset;

namespace glyphshow {

// Opens a window of that many cells with that title, through TCODConsole::initRoot, and leaves
// TCODConsole::root pointing at an object for its console.
// The window draws its glyphs from tileset when one is given, else from libtcod's default tileset.
void open_root(int columns, int rows, const char* title, TCOD_Tileset* tileset = nullptr);

// Lets SDL take in what the current window was sent, deletes the current root console object
// (which closes its window on libtcod 1.18), clears TCODConsole::root and opens the next window,
// shrunk with its aspect kept when it would not fit the usable part of the screen (the console
// keeps its cells). The new window draws its glyphs from tileset (libtcod keeps a reference of its
// own), or from the tileset the window before used when that is null. Returns why no window could
// be made (memory, driver), empty when one was.
std::string recreate_root(int columns, int rows, const char* title, TCOD_Tileset* tileset = nullptr);

// The font's cell size and the largest window side that SDL and the renderer accept, read from
// the window that is open.
WindowLimits window_limits();

// Copies the whole console onto the root console at (0, 0), each cell by its own alpha, and shows
// it. Returns why it could not be shown, empty when it was.
std::string present(const TCODConsole& console);

// Copies the whole picture onto the root console at (0, 0), every cell opaque, and shows it.
// Returns why it could not be shown, empty when it was.
std::string show(const TCOD_Console& picture);

}  // namespace glyphshow
