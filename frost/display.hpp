// The display frost's window is on: refusing to run without one, noticing when it goes away.
#pragma once

// Before the window is made: when SDL_VIDEODRIVER asks first for a driver that shows no
// window, SDL's software renderer draws the frames. With OpenGL there, nothing ever waits for
// a frame to be drawn, so the frames still to draw pile up (about 40 MB a second) and closing
// takes as long as they do. SDL_RENDER_DRIVER, when set, still decides.
void render_in_software_without_a_window();

// Throws std::runtime_error when SDL, left to choose its video driver, settled on one that
// shows no window (offscreen, dummy): with no display to open, frost would draw for nobody.
// A driver named in SDL_VIDEODRIVER is the user's choice and is accepted.
void require_a_visible_window();

// From now on, losing the connection to the display ends the process with status 1 (through
// the exit handlers) instead of leaving them waiting on a display that no longer answers.
void watch_for_display_loss();

// Whether the connection to the display has been lost; nothing of the window can be released
// then.
bool display_lost() noexcept;
