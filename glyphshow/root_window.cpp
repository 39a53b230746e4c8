// The classic root-console calls, each one where libtcod marks it deprecated (1.24: all, 1.18: the wait) silenced on its own.
#include "root_window.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <SDL.h>
#include <libtcod.hpp>

namespace glyphshow {
namespace {

// SDL_CreateWindow refuses a side longer than this ("Window is too large.").
constexpr int largest_sdl_window_side_pixels = 16384;

}  // namespace

bool shows_no_window(std::string_view video_driver) { return video_driver == "offscreen" || video_driver == "dummy"; }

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

}  // namespace

namespace {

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
  }
}

VideoSession::~VideoSession() {
  if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void open_root(int columns, int rows, const char* title) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  TCODConsole::initRoot(columns, rows, title, false, TCOD_RENDERER_SDL);
#pragma GCC diagnostic pop
  // initRoot sets TCODConsole::root only on its first call; once that object has been deleted the
  // pointer stays null while the new root console is live. libtcod's calls take a null console to
  // mean the root console, so an object around null stands for it, and deleting it before the next
  // window does what deleting the first root object does.
  if (TCODConsole::root == nullptr) TCODConsole::root = new TCODConsole(static_cast<TCOD_Console*>(nullptr));
}

void recreate_root(int columns, int rows, const char* title) {
  // What the display sent to the window that closes now must reach SDL first: a button released
  // there while a slow file loaded would otherwise be lost with the window, and libtcod, still
  // counting the button as held, would not see the next press as one.
  SDL_PumpEvents();
  delete TCODConsole::root;
  TCODConsole::root = nullptr;
  open_root(columns, rows, title);
}

WindowLimits window_limits() {
  WindowLimits limits{0, 0, largest_sdl_window_side_pixels};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  TCODSystem::getCharSize(&limits.cell_width_pixels, &limits.cell_height_pixels);
  SDL_Renderer* renderer = TCOD_sys_get_sdl_renderer();
#pragma GCC diagnostic pop
  // The console is drawn through one texture of the whole picture; a renderer that states a
  // largest texture (OpenGL: 16384 or less; the software renderer states none) bounds it.
  SDL_RendererInfo info{};
  if (renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0) {
    for (const int largest_texture_side : {info.max_texture_width, info.max_texture_height}) {
      if (largest_texture_side > 0) {
        limits.largest_side_pixels = std::min(limits.largest_side_pixels, largest_texture_side);
      }
    }
  }
  return limits;
}

void show(const TCODConsole& picture) {
  // libtcod's loaders leave every background with alpha 0, and blit composites each cell by its
  // own alpha, so a picture copied as loaded would lose all its background colours. The formats
  // hold no alpha: the cells are shown opaque, from a copy, and the loaded console stays as it is.
  TCODConsole opaque(picture.getWidth(), picture.getHeight());
  const TCOD_Console& from = *picture.get_data();
  TCOD_Console& to = *opaque.get_data();
  for (int y = 0; y < from.h; ++y) {
    for (int x = 0; x < from.w; ++x) {
      TCOD_ConsoleTile tile = from.at(x, y);
      tile.fg.a = 255;
      tile.bg.a = 255;
      to.at(x, y) = tile;
    }
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // Width and height 0 copy the whole source console.
  TCODConsole::blit(&opaque, 0, 0, 0, 0, TCODConsole::root, 0, 0, 1.0f, 1.0f);
  TCODConsole::flush();
#pragma GCC diagnostic pop
}

void wait_for_key_release_or_button_press() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  TCODSystem::waitForEvent(TCOD_EVENT_KEY_RELEASE | TCOD_EVENT_MOUSE_PRESS, nullptr, nullptr, true);
#pragma GCC diagnostic pop
}

}  // namespace glyphshow
