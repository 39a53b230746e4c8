// The window's fit to the usable screen, and the window manager's frame around it.
#pragma once

#include "screen_fit.hpp"

namespace glyphshow {

// Remembers the frame of the window that is about to close: a new window has its frame only once
// the window manager has put it there, and until then the frame of the window before stands for it.
void note_frame_of_closing_window();

// A window whose picture at the font's size would not fit the usable screen (the work area where
// the window manager states one, else the whole screen, less the frame) is made smaller, aspect
// kept, and centred there; libtcod stretches the console over whatever size the window has.
void fit_to_screen(int columns, int rows);

// The part of the screen that the current window may take, its frame left out: the work area of
// its display where the window manager states one, else the whole screen. No size when there is
// no window or nothing is known about the screen.
PixelSize usable_area();

}  // namespace glyphshow
