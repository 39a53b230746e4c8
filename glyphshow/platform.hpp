// What the viewer asks of the window system under SDL: frames, the display's connection, its loss.
#pragma once

#include <string_view>

#include <SDL.h>

// Everything here is answered by one platform file: platform_x11.cpp where SDL and Xlib speak X11,
// platform_none.cpp elsewhere. Each answer holds for any window, and for a null one.
namespace glyphshow::platform {

// The sides of the window manager's frame around a window, in pixels; zero without one.
struct FrameExtents {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  bool none() const { return top + left + bottom + right <= 0; }
};

// The frame that the window manager has built around the window, read from the window system
// itself; for a manager that states no frame of its own. None when nothing can be read.
FrameExtents built_frame(SDL_Window* window);

// Where the outer corner of the window's frame is on the screen (the window the window manager
// holds it in, its border included); false when the window is in no frame (no window manager, a
// manager that frames nothing, or not yet), and x and y then mean nothing.
bool frame_corner(SDL_Window* window, int& x, int& y);

// Whether the window manager states the frames it puts around windows; true when the window
// system cannot tell.
bool manager_states_frames(SDL_Window* window);

// The descriptor that the display's events for the window arrive on, or -1 when there is none.
int display_descriptor(SDL_Window* window);

// Blocks until the display's connection for the window has something to read, or for a short
// while at most, and no longer than longest_ms when that is 0 or more, and returns true; returns
// false at once when there is no connection to wait on.
bool wait_on_display(SDL_Window* window, int longest_ms = -1);

// Whether a message of the window system's own (an SDL_SYSWMEVENT) is a press of a mouse button,
// a turn of the wheel not counted.
bool is_button_press(const SDL_SysWMmsg& message);

// Once SDL's video subsystem runs on video_driver, a lost display connection ends the viewer at
// once with one line on standard error and status 1.
void end_on_display_loss(std::string_view video_driver);

}  // namespace glyphshow::platform
