// Display checks: a driver that shows no window, and, on X11, a broken connection.
#include "display.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL.h>

#ifdef FROST_WITH_X11
#include <X11/Xlib.h>
#endif

namespace {

bool lost = false;

bool shows_no_window(const std::string& driver) {
  return SDL_strcasecmp(driver.c_str(), "offscreen") == 0 || SDL_strcasecmp(driver.c_str(), "dummy") == 0;
}

// The driver names in SDL_VIDEODRIVER, a comma-separated list, in SDL's order of trying them.
std::vector<std::string> requested_drivers() {
  const char* variable = SDL_getenv("SDL_VIDEODRIVER");
  std::istringstream list{variable ? variable : ""};
  std::vector<std::string> names;
  for (std::string name; std::getline(list, name, ',');) names.push_back(name);
  return names;
}

bool requested(const std::string& driver) {
  const auto names = requested_drivers();
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    return SDL_strcasecmp(name.c_str(), driver.c_str()) == 0;
  });
}

#ifdef FROST_WITH_X11
int on_connection_broken(Display*) {
  lost = true;
  std::fputs("Lost the connection to the X display.\n", stderr);
  return 0;  // Xlib ends the process with status 1 when this returns
}
#endif

}  // namespace

void render_in_software_without_a_window() {
  const auto names = requested_drivers();
  if (names.empty() || !shows_no_window(names.front())) return;
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
}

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
  // Whether Xlib first reads the end of a broken connection or first writes to it is a race; a
  // write would end the process by SIGPIPE before the handler above says anything. Ignored, the
  // write fails with EPIPE and Xlib reports the loss through the handler.
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

bool display_lost() noexcept { return lost; }
