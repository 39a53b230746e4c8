// Display checks: a driver that shows no window, and, on X11, a broken connection.
#include "display.hpp"

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>

#include <SDL.h>

#ifdef FROST_WITH_X11
#include <X11/Xlib.h>
#endif

namespace {

bool lost = false;

bool shows_no_window(const std::string& driver) { return driver == "offscreen" || driver == "dummy"; }

// Whether SDL_VIDEODRIVER, a comma-separated list of driver names, names this driver.
bool requested(const std::string& driver) {
  const char* variable = SDL_getenv("SDL_VIDEODRIVER");
  std::istringstream names{variable ? variable : ""};
  for (std::string name; std::getline(names, name, ',');) {
    if (SDL_strcasecmp(name.c_str(), driver.c_str()) == 0) return true;
  }
  return false;
}

#ifdef FROST_WITH_X11
int on_connection_broken(Display*) {
  lost = true;
  std::fputs("Lost the connection to the X display.\n", stderr);
  return 0;  // Xlib ends the process with status 1 when this returns
}
#endif

}  // namespace

void require_a_visible_window() {
  const char* current = SDL_GetCurrentVideoDriver();
  const std::string driver = current ? current : "";
  if (!shows_no_window(driver) || requested(driver)) return;
  throw std::runtime_error("no display could be opened: SDL chose its " + driver +
                           " video driver, which shows no window (set DISPLAY, or SDL_VIDEODRIVER to choose a driver)");
}

void watch_for_display_loss() {
#ifdef FROST_WITH_X11
  XSetIOErrorHandler(on_connection_broken);
#endif
}

bool display_lost() noexcept { return lost; }
