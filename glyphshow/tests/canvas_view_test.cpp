// A scene picture's rows drawn into a console and through its tileset, and its window's cells.
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>
#include <libtcod.hpp>
#include <libtcod/tileset_render.h>

#include "builtin_font.hpp"
#include "canvas_tiles.hpp"
#include "canvas_view.hpp"
#include "classic_tcod.hpp"
#include "root_window.hpp"
#include "scene_bytes.hpp"

namespace glyphshow {
namespace {

namespace scene = consoleart::scene;

using tcod::ConsolePtr;
struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

ConsolePtr new_console(int width, int height) {
  ConsolePtr console{TCOD_console_new(width, height)};
  if (!console) throw std::runtime_error(TCOD_get_error());
  return console;
}

scene::Rgb colour_of(int x, int y) {
  return {static_cast<std::uint8_t>(x * 40 + 1), static_cast<std::uint8_t>(y * 9 + 2), static_cast<std::uint8_t>(200 - y)};
}

// width x height cells, every one told apart: glyph by position, colours by column and row.
scene::Canvas numbered_canvas(int width, int height) {
  scene::Canvas canvas;
  canvas.width = width;
  canvas.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      scene::Cell cell;
      cell.glyph = static_cast<std::uint16_t>((y * width + x) % 256);
      cell.fg = colour_of(x, y);
      cell.bg = colour_of(width - x, height - y);
      canvas.cells.push_back(cell);
    }
  }
  return canvas;
}

bool same(TCOD_ColorRGBA a, scene::Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == 255; }

TEST(CanvasView, DrawsTheRowsInViewAndBackgroundBelowThePicture) {
  const scene::Canvas canvas = numbered_canvas(3, 10);
  const ConsolePtr console = new_console(3, 4);
  for (const int top : {0, 4, 6, 8}) {
    SCOPED_TRACE(::testing::Message() << "top " << top);
    draw_rows(canvas, top, *console);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 3; ++x) {
        SCOPED_TRACE(::testing::Message() << x << ", " << y);
        const TCOD_ConsoleTile& tile = console->at(x, y);
        if (top + y < canvas.height) {
          const scene::Cell& cell = canvas.at(x, top + y);
          EXPECT_EQ(tile.ch, tile_code(cell.glyph));
          EXPECT_TRUE(same(tile.fg, cell.fg));
          EXPECT_TRUE(same(tile.bg, cell.bg));
        } else {
          EXPECT_TRUE(same(tile.bg, scene::Rgb{}) && same(tile.fg, scene::Rgb{}));
        }
      }
    }
  }
}

TEST(CanvasView, AGlyphTheFontLacksShowsOnlyItsBackground) {
  scene::Canvas canvas = numbered_canvas(2, 1);
  canvas.cells[1].glyph = 300;  // the built-in font has 256
  const ConsolePtr console = new_console(2, 1);
  draw_rows(canvas, 0, *console);
  EXPECT_EQ(console->at(0, 0).ch, tile_code(canvas.cells[0].glyph));
  EXPECT_TRUE(same(console->at(1, 0).fg, canvas.cells[1].bg));
  EXPECT_TRUE(same(console->at(1, 0).bg, canvas.cells[1].bg));
}

// libtcod's window renderer draws a cell of code point 0 or 0x20 as background alone, whatever
// the tileset holds there; a file's font may light pixels in glyph 0 and the space, so their cells
// go to other code points, whose tiles are those glyphs.
TEST(CanvasView, GlyphZeroAndTheSpaceAvoidTheCodePointsTheWindowLeavesBlank) {
  const scene::Canvas canvas = testing::parsed(
      testing::xbin_with_font(3, 1, 16, 256, [](int g, int y) { return (g * 29 + y * 5 + 1) & 0xFF; },
                              {0x00, 0x4C, 0x20, 0x1F, 0x41, 0x1E}),
      "s.xb");
  const tcod::TilesetPtr tileset = make_canvas_tileset(canvas);
  const ConsolePtr console = new_console(3, 1);
  draw_rows(canvas, 0, *console);
  const PixelSize cell = canvas_cell(canvas);
  for (int x = 0; x < 3; ++x) {
    SCOPED_TRACE(::testing::Message() << "glyph " << canvas.at(x, 0).glyph);
    const int code = console->at(x, 0).ch;
    EXPECT_NE(code, 0);
    EXPECT_NE(code, 0x20);
    std::vector<TCOD_ColorRGBA> pixels(static_cast<std::size_t>(cell.width) * cell.height);
    ASSERT_EQ(TCOD_tileset_get_tile_(tileset.get(), code, pixels.data()), TCOD_E_OK);
    const TileBitmap tile = tile_of(canvas, canvas.at(x, 0).glyph);
    int wrong = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) wrong += (pixels[i].a == 255) != (tile.lit[i] != 0);
    EXPECT_EQ(wrong, 0);
  }
}

// The console rendered through the picture's tileset is, pixel for pixel, each cell's glyph bitmap
// in its foreground over its background, for every glyph (a lit 0 and space included).
TEST(CanvasView, RenderedRowsAreTheGlyphBitmapsInTheCellsColours) {
  struct Case {
    const char* what;
    scene::Canvas canvas;
  };
  scene::Canvas nine = numbered_canvas(16, 20);
  nine.cell_width = 9;
  scene::Canvas font14 = testing::parsed(
      testing::xbin_with_font(
          4, 3, 14, 512, [](int g, int y) { return (g * 13 + y * 7) & 0xFF; },
          {0x00, 0x07, 0x41, 0x1F, 0xC4, 0x2E, 0xFF, 0x4A, 0x10, 0x0F, 0xDB, 0x71, 0x55, 0x88, 0x01, 0x09,
           0xC0, 0x0C, 0x7F, 0x3B, 0x80, 0x0E, 0x02, 0x6D}),
      "f.xb");
  // A font of the file's own may light pixels in its space (0x20), in both banks.
  scene::Canvas lit_space = testing::parsed(
      testing::xbin_with_font(
          3, 2, 16, 512, [](int g, int y) { return (g * 29 + y * 5 + 1) & 0xFF; },
          {0x20, 0x07, 0x20, 0x0F, 0x20, 0x70, 0x41, 0x1E, 0x00, 0x4C, 0xFF, 0x29}),
      "s.xb");
  scene::Canvas lit_space_nine = lit_space;
  lit_space_nine.cell_width = 9;
  const Case cases[] = {{"8 x 16", numbered_canvas(16, 20)},
                        {"9 x 16", nine},
                        {"a font 14 high, 512 glyphs", font14},
                        {"a font whose space is lit", lit_space},
                        {"a font whose space is lit, 9 x 16", lit_space_nine}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const scene::Canvas& canvas = c.canvas;
    const tcod::TilesetPtr tileset = make_canvas_tileset(canvas);
    const PixelSize cell = canvas_cell(canvas);
    const int view_rows = canvas.height / 2;
    const int top = canvas.height - view_rows;
    const ConsolePtr console = new_console(canvas.width, view_rows);
    draw_rows(canvas, top, *console);
    SDL_Surface* rendered = nullptr;
    ASSERT_EQ(TCOD_tileset_render_to_surface(tileset.get(), console.get(), nullptr, &rendered), TCOD_E_OK)
        << TCOD_get_error();
    const SurfacePtr surface{rendered};
    ASSERT_EQ(surface->w, canvas.width * cell.width);
    ASSERT_EQ(surface->h, view_rows * cell.height);
    ASSERT_EQ(surface->format->format, SDL_PIXELFORMAT_RGBA32);
    int wrong = 0;
    for (int cy = 0; cy < view_rows; ++cy) {
      for (int cx = 0; cx < canvas.width; ++cx) {
        const scene::Cell& source = canvas.at(cx, top + cy);
        const TileBitmap tile = tile_of(canvas, source.glyph);
        for (int py = 0; py < cell.height; ++py) {
          for (int px = 0; px < cell.width; ++px) {
            const auto* p = static_cast<const std::uint8_t*>(surface->pixels) +
                            (cy * cell.height + py) * surface->pitch + (cx * cell.width + px) * 4;
            const scene::Rgb want = tile.at(px, py) ? source.fg : source.bg;
            if (p[0] != want.r || p[1] != want.g || p[2] != want.b) ++wrong;
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

class CanvasWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    console_font_ = builtin_font::make_tileset();
    open_root(80, 50, "glyphshow", console_font_.get());
  }
  void TearDown() override {
    delete TCODConsole::root;
    TCODConsole::root = nullptr;
  }
  tcod::TilesetPtr console_font_;
};

// Each window draws with the tileset it was opened with, and a later window without a scene
// picture goes back to the built-in 8 x 8 glyphs.
TEST_F(CanvasWindow, EachWindowHasTheCellsOfItsOwnTileset) {
  scene::Canvas nine = numbered_canvas(2, 2);
  nine.cell_width = 9;
  const scene::Canvas eight = numbered_canvas(2, 2);
  struct Case {
    const scene::Canvas* canvas;  // null: a picture of libtcod's formats
    classic::CellSize cell;
  };
  const Case cases[] = {{&eight, {8, 16}}, {nullptr, {8, 8}}, {&nine, {9, 16}}, {&eight, {8, 16}}, {nullptr, {8, 8}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.cell.width_pixels << " x " << c.cell.height_pixels);
    tcod::TilesetPtr tileset = c.canvas != nullptr ? make_canvas_tileset(*c.canvas) : nullptr;
    ASSERT_EQ(recreate_root(2, 2, "picture", c.canvas != nullptr ? tileset.get() : console_font_.get()), "");
    tileset.reset();  // libtcod keeps its own reference for the window
    const classic::CellSize cell = classic::cell_size();
    EXPECT_EQ(cell.width_pixels, c.cell.width_pixels);
    EXPECT_EQ(cell.height_pixels, c.cell.height_pixels);
    TCODConsole picture(2, 2);
    if (c.canvas != nullptr) draw_rows(*c.canvas, 0, *picture.get_data());
    EXPECT_EQ(present(picture), "");
  }
}

}  // namespace
}  // namespace glyphshow
