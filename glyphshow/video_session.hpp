// SDL's video subsystem, held for the whole run, and the display it is connected to.
#pragma once

#include <string>
#include <string_view>

namespace glyphshow {

// SDL's video subsystem, held from before the first window to the end of the viewer. libtcod
// quits and starts it again at each re-creation of the window; with this reference held, that
// keeps the one display connection instead of closing it, which on an X server without other
// clients would reset the server and leave the next window nowhere. Once it holds an X display,
// losing that display ends the viewer with one line on standard error and status 1.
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

// The SDL hints the viewer runs under (signals, clicks on a window that just got the focus, the
// renderer); set before the video session starts.
void set_viewer_hints();

// Drivers that SDL can fall back on by itself and that show nothing on any screen.
bool shows_no_window(std::string_view video_driver);

}  // namespace glyphshow
