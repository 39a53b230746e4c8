// A scene picture's window: its tileset, the rows in view drawn into the root console, the wheel.
#include "canvas_view.hpp"

#include <algorithm>
#include <climits>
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

void draw_rows(const scene::Canvas& canvas, int top, TCOD_Console& console, bool blink_hidden) {
  const bool whole = cells_match_size(canvas);
  const int glyphs = canvas.glyph_count();
  const bool hide = blink_hidden && !canvas.ice;
  for (int y = 0; y < console.h; ++y) {
    const int row = top + y;
    for (int x = 0; x < console.w; ++x) {
      TCOD_ConsoleTile& tile = console.at(x, y);
      if (!whole || row < 0 || row >= canvas.height || x >= canvas.width) {
        tile = {0, {0, 0, 0, 255}, {0, 0, 0, 255}};
        continue;
      }
      const scene::Cell& cell = canvas.at(x, row);
      if (cell.glyph < glyphs && !(hide && cell.blink)) {
        tile = {tile_code(cell.glyph), opaque(cell.fg), opaque(cell.bg)};
      } else {
        tile = {0, opaque(cell.bg), opaque(cell.bg)};
      }
    }
  }
}

void draw_pixel_rows(const scene::Canvas& canvas, scene::Stretch stretch, std::int64_t top, TCOD_Console& console,
                     bool blink_hidden) {
  const bool whole = cells_match_size(canvas);
  const int glyphs = canvas.glyph_count();
  const bool hide = blink_hidden && !canvas.ice;
  const PixelSize cell_size = canvas_cell(canvas);
  const std::int64_t source_rows = std::int64_t{canvas.height} * cell_size.height;
  for (int y = 0; y < console.h; ++y) {
    const std::int64_t source = scene::source_row(top + y, stretch);
    const bool inside = whole && top + y >= 0 && source < source_rows;
    const int row = inside ? static_cast<int>(source / cell_size.height) : 0;
    const int glyph_y = inside ? static_cast<int>(source % cell_size.height) : 0;
    for (int x = 0; x < console.w; ++x) {
      TCOD_ConsoleTile& tile = console.at(x, y);
      if (!inside || x >= canvas.width) {
        tile = {0, {0, 0, 0, 255}, {0, 0, 0, 255}};
        continue;
      }
      const scene::Cell& cell = canvas.at(x, row);
      if (cell.glyph < glyphs && !(hide && cell.blink)) {
        const unsigned bits = glyph_row_bits(canvas, cell.glyph, glyph_y);
        tile = {row_tile_code(bits, cell_size.width), opaque(cell.fg), opaque(cell.bg)};
      } else {
        tile = {0, opaque(cell.bg), opaque(cell.bg)};
      }
    }
  }
}

CanvasShown show_canvas(const scene::Canvas& canvas, const char* title, EventWatch& events, const WindowLimits& limits,
                        scene::AspectChoice aspect) {
  if (!cells_match_size(canvas)) return {"it holds no picture", WaitEnd::next_picture};
  const bool legacy = scene::legacy_aspect(canvas, aspect);
  tcod::TilesetPtr tileset;
  try {
    tileset = legacy ? make_row_tileset(canvas) : make_canvas_tileset(canvas);
  } catch (const std::exception& error) {
    return {error.what(), WaitEnd::next_picture};
  }
  const PixelSize cell = canvas_cell(canvas);
  if (static_cast<long long>(canvas.width) * cell.width > limits.largest_side_pixels) {
    return {"no window holds a picture " + std::to_string(canvas.width) + " columns wide (at most " +
                std::to_string(limits.largest_side_pixels / cell.width) + "); glyph2png converts it to a PNG",
            WaitEnd::next_picture};
  }
  // Stretched, a console cell is one pixel row of a picture cell, and the rows counted below are
  // drawn pixel rows.
  const scene::Stretch stretch = legacy ? scene::legacy_stretch(cell.width) : scene::square_pixels;
  const std::int64_t drawn_rows =
      legacy ? scene::stretched_height(std::int64_t{canvas.height} * cell.height, stretch) : canvas.height;
  const PixelSize console_cell = legacy ? PixelSize{cell.width, 1} : cell;
  // The screen the window before was on is the one the new window opens on.
  const int view_rows = rows_in_view(canvas.width, static_cast<int>(std::min<std::int64_t>(drawn_rows, INT_MAX)),
                                     console_cell, usable_area(), limits.largest_side_pixels);
  if (std::string failure = recreate_root(canvas.width, view_rows, title, tileset.get()); !failure.empty()) {
    return {failure, WaitEnd::next_picture};
  }
  // One screen of cells: the rows in view, copied afresh from the canvas at each scroll and blink.
  TCODConsole view(canvas.width, view_rows);
  ScrollView scroll(canvas.height, view_rows);
  StretchedScrollView stretched_scroll(canvas.height, cell.height, stretch, view_rows);
  bool blink_hidden = false;
  const auto draw = [&] {
    if (legacy) {
      draw_pixel_rows(canvas, stretch, stretched_scroll.top(), *view.get_data(), blink_hidden);
    } else {
      draw_rows(canvas, scroll.top(), *view.get_data(), blink_hidden);
    }
  };
  draw();
  if (std::string failure = present(view); !failure.empty()) return {failure, WaitEnd::next_picture};
  const auto on_wheel = [&](int notches) {
    if (!(legacy ? stretched_scroll.scroll(notches) : scroll.scroll(notches))) return;
    draw();
    present(view);  // a window that cannot be drawn now was drawn before; the wait goes on
  };
  // Every other phase, counted from the picture's first showing, hides the blinking glyphs.
  WaitTicks blink;
  if (scene::has_blinking_cells(canvas)) {
    blink.period_ms = scene::blink_phase_ms;
    blink.on_tick = [&](std::uint64_t phase) {
      const bool hidden = phase % 2 == 1;
      if (hidden == blink_hidden) return;
      blink_hidden = hidden;
      draw();
      present(view);
    };
  }
  return {{}, events.wait_for_key_release_or_button_press(on_wheel, blink)};
}

}  // namespace glyphshow
