// frost: plant frost seeds with the left mouse button and watch them grow; Backspace wipes.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <SDL.h>

#include "display.hpp"
#include "frame.hpp"
#include "frost_field.hpp"
#include "frost_palette.hpp"
#include "tcod_compat.hpp"

namespace {

constexpr int console_columns = 80;
constexpr int console_rows = 50;
constexpr int field_width = 2 * console_columns;
constexpr int field_height = 2 * console_rows;
constexpr const char* font_path = "data/fonts/terminal8x8_gs_tc.png";

// The window and renderer. Its own destructor, registered before main, finds it empty: the
// context is deleted by cleanup_at_exit, after the frame's console and before SDL shuts down.
tcod::ContextPtr main_context;

// What the tilesheet loader returns: a TilesetPtr before libtcod 1.23, a tcod::Tileset since.
using TilesetOwner = decltype(tcod::load_tilesheet(font_path, {32, 8}, tcod::CHARMAP_TCOD));

void report(const std::exception& error) {
  std::fputs(error.what(), stderr);
  std::fputs("\n", stderr);
}

void cleanup_at_exit() {
  TCOD_Context* context = main_context.release();
  if (display_lost()) return;  // the window went with its display: releasing it would hang
  if (context) TCOD_context_delete(context);
  SDL_Quit();
}

// The resizable window of console_columns x console_rows cells, drawn with the tileset. A
// window that nobody could see counts as one that could not be opened.
tcod::ContextPtr open_window(int argc, char** argv, TCOD_Tileset* tileset) {
  TCOD_ContextParams params{};
  params.tcod_version = TCOD_COMPILEDVERSION;
  params.columns = console_columns;
  params.rows = console_rows;
  params.renderer_type = TCOD_RENDERER_SDL2;
  params.tileset = tileset;
  params.vsync = 1;
  params.sdl_window_flags = SDL_WINDOW_RESIZABLE;
  params.window_title = "frost test";
  params.argc = argc;
  params.argv = argv;
  render_in_software_without_a_window();
  TCOD_Context* context = nullptr;
  tcod::check_throw_error(TCOD_context_new(&params, &context));
  tcod::ContextPtr window{context};
  require_a_visible_window();
  return window;
}

tcod::ConsolePtr new_frame_console() {
  tcod::ConsolePtr console{TCOD_console_new(console_columns, console_rows)};
  if (!console) throw std::runtime_error(TCOD_get_error());
  return console;
}

// One frame. The frame loop's objects are made on the first call; each one's release at exit
// is registered as it is made, so they go in reverse. The window's quit event ends the process
// here, with the rest of the queue unhandled.
void run_frame() {
  static std::uint32_t last_ticks = SDL_GetTicks();
  static FrostField field{field_width, field_height};
  static const tcod::ConsolePtr frame_console = new_frame_console();
  if (!play_frame(field, *frame_console, *main_context, last_ticks)) std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  // Setup: the font, the window and the palette, for the whole run.
  std::atexit(cleanup_at_exit);
  SDL_LogSetAllPriority(SDL_LOG_PRIORITY_INFO);
  TilesetOwner tileset;
  try {
    tileset = tcod::load_tilesheet(font_path, {32, 8}, tcod::CHARMAP_TCOD);
    main_context = open_window(argc, argv, tileset.get());
  } catch (const std::exception& error) {
    report(error);  // no font, or no window: the tileset goes now, SDL at exit
    return 1;
  }
  watch_for_display_loss();
  fill_frost_palette();

  // Main loop: it ends the process from inside a frame when the window is closed.
  try {
    for (;;) run_frame();
  } catch (const std::exception& error) {
    // Cleanup after a failed frame: the exit handlers release what the frames made, then the
    // context and SDL; the tileset, as on a normal close, is left to the end of the process.
    report(error);
    std::exit(1);
  }
}
