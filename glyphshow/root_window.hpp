// The window: libtcod's classic root console, opened once and re-created at each picture's size.
#pragma once

#include "viewer.hpp"

class TCODConsole;

namespace glyphshow {

// Opens a window of that many cells with that title, through TCODConsole::initRoot, and leaves
// TCODConsole::root pointing at an object for its console.
void open_root(int columns, int rows, const char* title);

// Deletes the current root console object (which closes its window on libtcod 1.18), clears
// TCODConsole::root and opens the next window.
void recreate_root(int columns, int rows, const char* title);

// The font's cell size and the largest window side that SDL and the renderer accept, read from
// the window that is open.
WindowLimits window_limits();

// Copies the whole picture onto the root console at (0, 0), every cell opaque, and shows it.
void show(const TCODConsole& picture);

// Blocks until a key is released or a mouse button pressed; what was queued before does not count.
void wait_for_key_release_or_button_press();

}  // namespace glyphshow
