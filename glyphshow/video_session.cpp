// The video session: SDL's video subsystem for the whole run, the driver it chose, a lost display.
#include "video_session.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <SDL.h>
#include <libtcod/version.h>

#include "platform.hpp"

namespace glyphshow {
namespace {

// SDL_VIDEODRIVER holds one driver's name, or several separated by commas.
bool names_driver(const char* asked_for, std::string_view driver) {
  if (asked_for == nullptr) return false;
  std::string_view list{asked_for};
  for (;;) {
    const std::size_t comma = list.find(',');
    if (list.substr(0, comma) == driver) return true;
    if (comma == std::string_view::npos) return false;
    list.remove_prefix(comma + 1);
  }
}

// Starts SDL's video subsystem with standard error silenced: trying drivers that cannot start,
// SDL's libraries write their own complaints there (libwayland: "XDG_RUNTIME_DIR is invalid"),
// and the viewer reports its failure in one line of its own.
int init_video_quietly() {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null_fd >= 0) dup2(null_fd, STDERR_FILENO);
  const int result = SDL_InitSubSystem(SDL_INIT_VIDEO);
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  if (null_fd >= 0) close(null_fd);
  return result;
}

}  // namespace

void set_viewer_hints() {
  // Ctrl+C and kill end the viewer at once, as they end any program; SDL would turn them into a
  // quit event that the wait for a key does not look at.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A click on the window moves on however soon it follows the window's getting the focus; SDL
  // would drop a press that comes within 10 ms of it.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
#if TCOD_COMPILEDVERSION < 0x011300
  // A still picture needs no graphics card, and SDL's software renderer holds a large one in less
  // memory than its OpenGL renderer does (0.7 against 1.0 GB at 1024 x 1024 cells), in less time.
  // Later libtcod draws glyphs and scaled windows wrongly through it, and keeps SDL's choice.
  // SDL_RENDER_DRIVER, set by the user, still chooses.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
#endif
}

bool shows_no_window(std::string_view video_driver) { return video_driver == "offscreen" || video_driver == "dummy"; }

VideoSession::VideoSession() {
  if (init_video_quietly() != 0) {
    failure_ = std::string{"no window can be opened: "} + SDL_GetError();
    return;
  }
  started_ = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked_for = SDL_GetHint(SDL_HINT_VIDEODRIVER);  // SDL_VIDEODRIVER, when set
  // With no display SDL settles on a driver that draws nowhere; only a user who names that
  // driver gets it.
  if (driver != nullptr && shows_no_window(driver) && !names_driver(asked_for, driver)) {
    failure_ = std::string{"no display could be opened (SDL chose its "} + driver +
               " video driver, which shows no window); set DISPLAY, or SDL_VIDEODRIVER to choose a driver";
    return;
  }
  if (driver != nullptr) platform::end_on_display_loss(driver);
}

VideoSession::~VideoSession() {
  if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace glyphshow
