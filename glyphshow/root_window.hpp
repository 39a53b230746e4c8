// The window: libtcod's classic root console, opened once and re-created at each picture's size.
#pragma once

#include <string>
#include <string_view>

#include "viewer.hpp"

class TCODConsole;

namespace glyphshow {

// SDL's video subsystem, held from before the first window to the end of the viewer. libtcod
// quits and starts it again at each re-creation of the window; with this reference held, that
// keeps the one display connection instead of closing it, which on an X server without other
// clients would reset the server and leave the next window nowhere.
class VideoSession {
 public:
  VideoSession();
  ~VideoSession();
  VideoSession(const VideoSession&) = delete;
  VideoSession& operator=(const VideoSession&) = delete;
  // Why no window can be shown, in a user's words; empty when one can.
  const std::string& failure() const { return failure_; }

 private:
  bool started_ = false;
  std::string failure_;
};

// Drivers that SDL can fall back on by itself and that show nothing on any screen.
bool shows_no_window(std::string_view video_driver);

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

// Blocks until a key is released or a mouse button pressed; what was queued before does not count.
// Meanwhile the picture is shown again whenever the window is uncovered, restored or resized.
void wait_for_key_release_or_button_press();

}  // namespace glyphshow
