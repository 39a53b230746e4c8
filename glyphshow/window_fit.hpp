// The window's fit to the usable screen, and the window manager's frame around it.
#pragma once

namespace glyphshow {

// Remembers the frame of the window that is about to close: a new window has its frame only once
// the window manager has put it there, and until then the frame of the window before stands for it.
void note_frame_of_closing_window();

// A window whose picture at the font's size would not fit the usable screen (the work area where
// the window manager states one, else the whole screen, less the frame) is made smaller, aspect
// kept, and centred there; libtcod stretches the console over whatever size the window has.
void fit_to_screen(int columns, int rows);

}  // namespace glyphshow
