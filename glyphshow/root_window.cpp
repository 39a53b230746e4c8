// The window: libtcod's root console opened and re-created, its size limits, the picture in it.
#include "root_window.hpp"

#include <algorithm>
#include <exception>
#include <sstream>

#include <SDL.h>
#include <libtcod.hpp>

#include "classic_tcod.hpp"
#include "window_fit.hpp"

namespace glyphshow {
namespace {

// The whole picture is drawn at the font's size into one texture, whatever the window's size, so
// memory and time grow with it: a side of 8192 pixels (1024 cells of the 8 x 8 font) is on screen
// in about 1.8 s with a peak of 0.7 GB under SDL's software renderer, where 16384 pixels took 19 s
// and 6.8 GB and did not start under a 4 GB address space. SDL itself refuses 16384 and more.
constexpr int largest_picture_side_pixels = 8192;

// libtcod's error text, which spans lines and may open with the library's own source position,
// as one line for standard error.
std::string one_line(const char* text) {
  std::istringstream lines{text};
  std::string line;
  std::string joined;
  while (std::getline(lines, line)) {
    if (line.empty() || line.rfind("libtcod ", 0) == 0) continue;
    while (!line.empty() && (line.back() == ':' || line.back() == ' ')) line.pop_back();
    if (!joined.empty()) joined += ": ";
    joined += line;
  }
  return joined.empty() ? std::string{"libtcod gave no reason"} : joined;
}

}  // namespace

void open_root(int columns, int rows, const char* title, TCOD_Tileset* tileset) {
  // initRoot opens the window with libtcod's default tileset.
  if (tileset != nullptr) classic::set_default_tileset(tileset);
  classic::init_root(columns, rows, title);
  // initRoot sets TCODConsole::root only on its first call; once that object has been deleted the
  // pointer stays null while the new root console is live. libtcod's calls take a null console to
  // mean the root console, so an object around null stands for it, and deleting it before the next
  // window does what deleting the first root object does.
  if (TCODConsole::root == nullptr) TCODConsole::root = new TCODConsole(static_cast<TCOD_Console*>(nullptr));
}

std::string recreate_root(int columns, int rows, const char* title, TCOD_Tileset* tileset) {
  // What the display sent to the window that closes now must reach SDL first: a button released
  // there while a slow file loaded would otherwise be lost with the window, and SDL, still
  // counting the button as held, would not see the next press as one.
  SDL_PumpEvents();
  note_frame_of_closing_window();
  delete TCODConsole::root;
  TCODConsole::root = nullptr;
  // The old window is gone before the new one's tileset becomes the default: libtcod redraws an
  // open window in whatever tileset is made the default.
  try {
    open_root(columns, rows, title, tileset);
  } catch (const std::exception& error) {
    // No window or renderer for this picture (out of memory, a driver's refusal); libtcod has
    // left no root console, and the next picture opens its window afresh.
    return "no window could be made for it: " + one_line(error.what());
  }
  fit_to_screen(columns, rows);
  return {};
}

WindowLimits window_limits() {
  const classic::CellSize cell = classic::cell_size();
  WindowLimits limits{cell.width_pixels, cell.height_pixels, largest_picture_side_pixels};
  // The console is drawn through one texture of the whole picture; a renderer that states a
  // largest texture (OpenGL: 16384 or less; the software renderer states none) bounds it.
  SDL_Renderer* renderer = classic::sdl_renderer();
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

std::string show(const TCOD_Console& picture) {
  // libtcod's loaders leave every background with alpha 0, and blit composites each cell by its
  // own alpha, so a picture copied as loaded would lose all its background colours. The formats
  // hold no alpha: the cells are shown opaque, from a copy, and the loaded console stays as it is.
  TCODConsole opaque(picture.w, picture.h);
  const TCOD_Console& from = picture;
  TCOD_Console& to = *opaque.get_data();
  for (int y = 0; y < from.h; ++y) {
    for (int x = 0; x < from.w; ++x) {
      TCOD_ConsoleTile tile = from.at(x, y);
      tile.fg.a = 255;
      tile.bg.a = 255;
      to.at(x, y) = tile;
    }
  }
  return present(opaque);
}

std::string present(const TCODConsole& console) {
  try {
    classic::blit_whole(console, TCODConsole::root);
    classic::flush();
  } catch (const std::exception& error) {
    return "it could not be drawn: " + one_line(error.what());
  }
  return {};
}

}  // namespace glyphshow
