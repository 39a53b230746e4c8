// libtcod's classic calls, deprecated by newer libtcod: the one place that silences that warning.
#include "classic_tcod.hpp"

#include <libtcod.hpp>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace glyphshow::classic {

void init_root(int columns, int rows, const char* title) {
  TCODConsole::initRoot(columns, rows, title, false, TCOD_RENDERER_SDL);
}

void set_default_tileset(TCOD_Tileset* tileset) { TCOD_set_default_tileset(tileset); }

void blit_whole(const TCODConsole& source, TCODConsole* destination) {
  // Width and height 0 copy the whole source console.
  TCODConsole::blit(&source, 0, 0, 0, 0, destination, 0, 0, 1.0f, 1.0f);
}

void flush() { TCODConsole::flush(); }

CellSize cell_size() {
  CellSize size{0, 0};
  TCODSystem::getCharSize(&size.width_pixels, &size.height_pixels);
  return size;
}

SDL_Window* sdl_window() { return TCOD_sys_get_sdl_window(); }

SDL_Renderer* sdl_renderer() { return TCOD_sys_get_sdl_renderer(); }

int check_for_event(int mask) { return TCODSystem::checkForEvent(mask, nullptr, nullptr); }

}  // namespace glyphshow::classic
