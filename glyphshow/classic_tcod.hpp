// libtcod's classic root-console calls that the viewer makes, as plain functions.
#pragma once

#include <SDL.h>

class TCODConsole;
struct TCOD_Tileset;

namespace glyphshow::classic {

// Opens a window of that many cells with that title, not full screen, drawn by libtcod's SDL
// renderer; throws with libtcod's error text when no window or renderer can be made.
void init_root(int columns, int rows, const char* title);

// Makes tileset the one windows open with from now on (libtcod keeps a reference of its own).
void set_default_tileset(TCOD_Tileset* tileset);

// Copies the whole source console onto the destination at (0, 0), each cell by its own alpha.
void blit_whole(const TCODConsole& source, TCODConsole* destination);

// Shows the root console in the window; throws as init_root does.
void flush();

struct CellSize {
  int width_pixels;
  int height_pixels;
};

// The font's cell size.
CellSize cell_size();

// SDL's window and renderer under the root console; null while there is none.
SDL_Window* sdl_window();
SDL_Renderer* sdl_renderer();

// Takes in every event SDL has queued and returns the kinds among them that are in mask.
int check_for_event(int mask);

}  // namespace glyphshow::classic
