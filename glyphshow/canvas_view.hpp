// A scene picture in the window: its rows drawn into a console, and the window that scrolls it.
#pragma once

#include <cstdint>
#include <string>

#include "display.hpp"
#include "event_wait.hpp"
#include "scene.hpp"
#include "viewer.hpp"

struct TCOD_Console;

namespace glyphshow {

// Copies the canvas's rows top .. top + console.h - 1 into the console, column 0 at column 0, each
// cell's glyph at its tile's code point (tile_code) and its colours opaque. A row below the
// canvas, a column right of it and a glyph the canvas's font lacks are drawn as background alone;
// so are the blinking cells (has_blinking_cells) while blink_hidden.
void draw_rows(const consoleart::scene::Canvas& canvas, int top, TCOD_Console& console, bool blink_hidden = false);

// Draws the picture stretched by stretch, one console row to a drawn pixel row, into a console whose
// tiles are make_row_tileset's: console row i is drawn row top + i, which shows the canvas's pixel
// row source_row(top + i, stretch) (whole cells of canvas_cell's height make a cell row). Each cell
// holds that row of its glyph (its tile at row_tile_code) in its colours, opaque. What draw_rows
// draws as background alone is background alone here too.
void draw_pixel_rows(const consoleart::scene::Canvas& canvas, consoleart::scene::Stretch stretch, std::int64_t top,
                     TCOD_Console& console, bool blink_hidden = false);

// How a scene picture's turn in the window ended.
struct CanvasShown {
  std::string failure;  // one line for standard error: why it could not be shown; empty when it was
  WaitEnd end = WaitEnd::next_picture;
};

// Shows a scene picture in a window of its own titled title, with a tileset made from its font
// (the built-in VGA glyphs at 8 x 16, or the file's, 9 pixels wide when the picture asks), then
// waits as for any picture. Drawn with a legacy aspect (scene::legacy_aspect), its pixel rows
// repeat as scene::source_row has them, through a tileset of pixel rows (draw_pixel_rows), and the
// rows counted below are drawn pixel rows. The window is as wide as the picture (shrunk, aspect
// kept, only where that is wider than the usable screen) and holds as many rows as the usable
// screen does at that scale; a taller picture is scrolled by the mouse wheel, rows_per_wheel_notch rows a notch, and
// only the rows in view are ever drawn. A wheel turn does not end the wait. A picture with blinking
// cells hides their glyphs and shows them again, each for scene::blink_phase_ms, while it waits;
// one without is drawn only for the wheel and the window. limits are the ones window_limits() read
// from the first window.
CanvasShown show_canvas(const consoleart::scene::Canvas& canvas, const char* title, EventWatch& events,
                        const WindowLimits& limits,
                        consoleart::scene::AspectChoice aspect = consoleart::scene::AspectChoice::automatic);

}  // namespace glyphshow
