// glyphshow: shows each console-art file named on the command line in a window of its size, one after the other.
#include <cstdio>
#include <memory>
#include <string>

#include <SDL.h>  // where SDL brings its own main wrapper, that wrapper calls this main
#include <libtcod.hpp>

#include "builtin_font.hpp"
#include "event_wait.hpp"
#include "read_art.hpp"
#include "root_window.hpp"
#include "video_session.hpp"
#include "viewer.hpp"

namespace {

// The window that is open before the first picture replaces it.
constexpr int first_window_columns = 80;
constexpr int first_window_rows = 50;
constexpr const char* first_window_title = "glyphshow";

}  // namespace

int main(int argc, char* argv[]) {
  // Setup
  if (argc < 2) {
    std::fputs(glyphshow::usage_text().c_str(), stdout);
    return 1;
  }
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
  const glyphshow::VideoSession video;
  if (!video.failure().empty()) {
    std::fprintf(stderr, "glyphshow: %s\n", video.failure().c_str());
    return 1;
  }
  builtin_font::install_as_default();
  glyphshow::open_root(first_window_columns, first_window_rows, first_window_title);
  const glyphshow::WindowLimits window_limits = glyphshow::window_limits();
  glyphshow::EventWatch events;
  auto picture = std::make_unique<TCODConsole>(1, 1);  // what a first file that does not load shows
  bool every_picture_shown = true;

  // Main loop: one picture per argument, in order.
  for (int i = 1; i < argc; ++i) {
    const char* file = argv[i];
    consoleart::Art art = consoleart::read_art(*picture, file, consoleart::choose(file),
                                               glyphshow::window_cells(window_limits));
    consoleart::LoadResult& result = art.result;
    const glyphshow::Decision decision = glyphshow::decide(result, consoleart::default_load_limits, window_limits);
    if (!decision.message.empty()) std::fprintf(stderr, "glyphshow: %s: %s\n", file, decision.message.c_str());
    if (!art.warning.empty()) std::fprintf(stderr, "glyphshow: %s: %s\n", file, art.warning.c_str());
    // A window closed while the file loaded ends the run before the file's own window opens.
    if (events.close_requested()) break;
    if (decision.step == glyphshow::Step::skip) {
      every_picture_shown = false;
      continue;
    }
    if (decision.step == glyphshow::Step::show_loaded) picture = std::move(result.picture);
    std::string failure = glyphshow::recreate_root(picture->getWidth(), picture->getHeight(), file);
    if (failure.empty()) failure = glyphshow::show(*picture);
    if (!failure.empty()) {
      std::fprintf(stderr, "glyphshow: %s: not shown: %s\n", file, failure.c_str());
      every_picture_shown = false;
      continue;
    }
    // Closing the window ends the run at once, with what it has earned so far.
    if (events.wait_for_key_release_or_button_press() == glyphshow::WaitEnd::window_closed) break;
  }

  // Cleanup: the last picture goes with this scope; the last window stays open until the process
  // ends.
  return every_picture_shown ? 0 : 1;
}
