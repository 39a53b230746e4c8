// A scene picture in the window: its rows drawn into a console, and the window that scrolls it.
#pragma once

#include <string>

#include "event_wait.hpp"
#include "scene.hpp"
#include "viewer.hpp"

struct TCOD_Console;

namespace glyphshow {

// Copies the canvas's rows top .. top + console.h - 1 into the console, column 0 at column 0, each
// cell's glyph at its tile's code point (tile_code) and its colours opaque. A row below the
// canvas, a column right of it and a glyph the canvas's font lacks are drawn as background alone.
void draw_rows(const consoleart::scene::Canvas& canvas, int top, TCOD_Console& console);

// How a scene picture's turn in the window ended.
struct CanvasShown {
  std::string failure;  // one line for standard error: why it could not be shown; empty when it was
  WaitEnd end = WaitEnd::next_picture;
};

// Shows a scene picture in a window of its own titled title, with a tileset made from its font
// (the built-in VGA glyphs at 8 x 16, or the file's, 9 pixels wide when the picture asks), then
// waits as for any picture. The window is as wide as the picture (shrunk, aspect kept, only where
// that is wider than the usable screen) and holds as many rows as the usable screen does at that
// scale; a taller picture is scrolled by the mouse wheel, rows_per_wheel_notch rows a notch, and
// only the rows in view are ever drawn. A wheel turn does not end the wait. limits are the ones
// window_limits() read from the first window.
CanvasShown show_canvas(const consoleart::scene::Canvas& canvas, const char* title, EventWatch& events,
                        const WindowLimits& limits);

}  // namespace glyphshow
