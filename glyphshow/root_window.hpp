// The window: libtcod's classic root console, opened once and re-created at each picture's size.
#pragma once

#include <string>

#include "viewer.hpp"

class TCODConsole;

namespace glyphshow {

// Opens a window of that many cells with that title, through TCODConsole::initRoot, and leaves
// TCODConsole::root pointing at an object for its console.
void open_root(int columns, int rows, const char* title);

// Lets SDL take in what the current window was sent, deletes the current root console object
// (which closes its window on libtcod 1.18), clears TCODConsole::root and opens the next window,
// shrunk with its aspect kept when it would not fit the usable part of the screen (the console
// keeps its cells). Returns why no window could be made (memory, driver), empty when one was.
std::string recreate_root(int columns, int rows, const char* title);

// The font's cell size and the largest window side that SDL and the renderer accept, read from
// the window that is open.
WindowLimits window_limits();

// Copies the whole picture onto the root console at (0, 0), every cell opaque, and shows it.
// Returns why it could not be shown, empty when it was.
std::string show(const TCODConsole& picture);

}  // namespace glyphshow
