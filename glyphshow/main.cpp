// glyphshow: shows each console-art file named on the command line in a window of its size, one after the other.
#include <cstdio>

#include <SDL.h>  // where SDL brings its own main wrapper, that wrapper calls this main
#include <libtcod.hpp>

#include "builtin_font.hpp"
#include "root_window.hpp"
#include "safe_load.hpp"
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
  builtin_font::install_as_default();
  glyphshow::open_root(first_window_columns, first_window_rows, first_window_title);
  const glyphshow::WindowLimits window_limits = glyphshow::window_limits();
  TCODConsole picture(1, 1);  // what a first file that does not load shows
  bool every_picture_shown = true;

  // Main loop: one picture per argument, in order.
  for (int i = 1; i < argc; ++i) {
    const char* file = argv[i];
    const glyphshow::Loader loader = glyphshow::loader_for(file);
    const glyphshow::ProbeResult probe = glyphshow::probe_load(
        picture, [&](TCODConsole& console) { return glyphshow::load_picture(console, file, loader); },
        glyphshow::default_probe_limits);
    const glyphshow::Decision decision = glyphshow::decide(probe, glyphshow::default_probe_limits, window_limits);
    if (!decision.message.empty()) std::fprintf(stderr, "glyphshow: %s: %s\n", file, decision.message.c_str());
    if (decision.step == glyphshow::Step::skip) {
      every_picture_shown = false;
      continue;
    }
    if (decision.step == glyphshow::Step::load_and_show) glyphshow::load_picture(picture, file, loader);
    glyphshow::recreate_root(picture.getWidth(), picture.getHeight(), file);
    glyphshow::show(picture);
    glyphshow::wait_for_key_release_or_button_press();
  }

  // Cleanup: the off-screen console goes with this scope; the last window stays open until the
  // process ends.
  return every_picture_shown ? 0 : 1;
}
