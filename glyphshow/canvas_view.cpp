// A scene picture's window: its tileset, the rows in view drawn into the root console, the wheel.
#include "canvas_view.hpp"

#include <exception>

#include <libtcod.hpp>

#include "canvas_tiles.hpp"
#include "classic_tcod.hpp"
#include "root_window.hpp"
#include "scroll.hpp"
#include "window_fit.hpp"

namespace glyphshow {
namespace scene = consoleart::scene;
namespace {

TCOD_ColorRGBA opaque(scene::Rgb colour) { return {colour.r, colour.g, colour.b, 255}; }

bool cells_match_size(const scene::Canvas& canvas) {
  return canvas.width > 0 && canvas.height > 0 &&
         canvas.cells.size() == static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height);
}

}  // namespace

void draw_rows(const scene::Canvas& canvas, int top, TCOD_Console& console) {
  const bool whole = cells_match_size(canvas);
  const int glyphs = canvas.glyph_count();
  for (int y = 0; y < console.h; ++y) {
    const int row = top + y;
    for (int x = 0; x < console.w; ++x) {
      TCOD_ConsoleTile& tile = console.at(x, y);
      if (!whole || row < 0 || row >= canvas.height || x >= canvas.width) {
        tile = {0, {0, 0, 0, 255}, {0, 0, 0, 255}};
        continue;
      }
      const scene::Cell& cell = canvas.at(x, row);
      if (cell.glyph < glyphs) {
        tile = {tile_code(cell.glyph), opaque(cell.fg), opaque(cell.bg)};
      } else {
        tile = {0, opaque(cell.bg), opaque(cell.bg)};
      }
    }
  }
}

CanvasShown show_canvas(const scene::Canvas& canvas, const char* title, EventWatch& events,
                        const WindowLimits& limits) {
  if (!cells_match_size(canvas)) return {"it holds no picture", WaitEnd::next_picture};
  tcod::TilesetPtr tileset;
  try {
    tileset = make_canvas_tileset(canvas);
  } catch (const std::exception& error) {
    return {error.what(), WaitEnd::next_picture};
  }
  const PixelSize cell = canvas_cell(canvas);
  if (static_cast<long long>(canvas.width) * cell.width > limits.largest_side_pixels) {
    return {"no window holds a picture " + std::to_string(canvas.width) + " columns wide (at most " +
                std::to_string(limits.largest_side_pixels / cell.width) + "); glyph2png converts it to a PNG",
            WaitEnd::next_picture};
  }
  // The screen the window before was on is the one the new window opens on.
  const int view_rows = rows_in_view(canvas.width, canvas.height, cell, usable_area(), limits.largest_side_pixels);
  if (std::string failure = recreate_root(canvas.width, view_rows, title, tileset.get()); !failure.empty()) {
    return {failure, WaitEnd::next_picture};
  }
  // One screen of cells: the rows in view, copied afresh from the canvas at each scroll.
  TCODConsole view(canvas.width, view_rows);
  ScrollView scroll(canvas.height, view_rows);
  draw_rows(canvas, scroll.top(), *view.get_data());
  if (std::string failure = present(view); !failure.empty()) return {failure, WaitEnd::next_picture};
  const WaitEnd end = events.wait_for_key_release_or_button_press([&](int notches) {
    if (!scroll.scroll(notches)) return;
    draw_rows(canvas, scroll.top(), *view.get_data());
    present(view);  // a window that cannot be drawn now was drawn before; the wait goes on
  });
  return {{}, end};
}

}  // namespace glyphshow
