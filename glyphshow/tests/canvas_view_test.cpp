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

// Drawn by pixel rows through the row tileset, a stretched picture is, pixel for pixel, the square
// picture's pixel rows repeated as source_row has them: each drawn row y the glyph rows of source row
// source_row(top + y) in the cells' colours, from any top, below the picture background.
TEST(CanvasView, PixelRowsAreTheSquarePicturesRowsRepeatedBySourceRow) {
  struct Case {
    const char* what;
    scene::Canvas canvas;
    std::int64_t top;
    int view_rows;
  };
  scene::Canvas nine = numbered_canvas(16, 6);
  nine.cell_width = 9;
  scene::Canvas font14 = testing::parsed(
      testing::xbin_with_font(
          3, 4, 14, 512, [](int g, int y) { return (g * 13 + y * 7 + 0x20) & 0xFF; },
          {0x00, 0x07, 0x41, 0x1F, 0xC4, 0x2E, 0xFF, 0x4A, 0x10, 0x0F, 0xDB, 0x71, 0x55, 0x88, 0x01, 0x09,
           0xC0, 0x0C, 0x7F, 0x3B, 0x80, 0x0E, 0x02, 0x6D}),
      "f.xb");
  const Case cases[] = {{"8 x 16, whole", numbered_canvas(16, 6), 0, 116},
                        {"9 x 16, from row 37", nine, 37, 60},
                        {"a font 14 high, 512 glyphs, past the bottom", font14, 40, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const scene::Canvas& canvas = c.canvas;
    const PixelSize cell = canvas_cell(canvas);
    const scene::Stretch stretch = scene::legacy_stretch(cell.width);
    const std::int64_t source_height = std::int64_t{canvas.height} * cell.height;
    const tcod::TilesetPtr tileset = make_row_tileset(canvas);
    const ConsolePtr console = new_console(canvas.width, c.view_rows);
    draw_pixel_rows(canvas, stretch, c.top, *console);
    SDL_Surface* rendered = nullptr;
    ASSERT_EQ(TCOD_tileset_render_to_surface(tileset.get(), console.get(), nullptr, &rendered), TCOD_E_OK)
        << TCOD_get_error();
    const SurfacePtr surface{rendered};
    ASSERT_EQ(surface->w, canvas.width * cell.width);
    ASSERT_EQ(surface->h, c.view_rows);
    int wrong = 0;
    int background_rows = 0;
    for (int y = 0; y < c.view_rows; ++y) {
      const std::int64_t source = scene::source_row(c.top + y, stretch);
      background_rows += source >= source_height;
      for (int cx = 0; cx < canvas.width; ++cx) {
        const scene::Cell* from = source < source_height ? &canvas.at(cx, static_cast<int>(source / cell.height)) : nullptr;
        const TileBitmap tile = tile_of(canvas, from != nullptr ? from->glyph : 0);
        for (int px = 0; px < cell.width; ++px) {
          const auto* p = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch + (cx * cell.width + px) * 4;
          const scene::Rgb want = from == nullptr ? scene::Rgb{}
                                  : tile.at(px, static_cast<int>(source % cell.height)) ? from->fg : from->bg;
          if (p[0] != want.r || p[1] != want.g || p[2] != want.b) ++wrong;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(background_rows > 0, c.top + c.view_rows > scene::stretched_height(source_height, stretch));
  }
}

// While the blink hides, a blinking cell is its background alone, by glyph or by pixel row; under
// iCE colours nothing hides; shown, every glyph is drawn.
TEST(CanvasView, HiddenBlinkingCellsAreBackgroundAloneExceptUnderIce) {
  scene::Canvas canvas = numbered_canvas(4, 2);
  for (std::size_t i = 0; i < canvas.cells.size(); ++i) {
    canvas.cells[i].glyph = 0xDB;  // the full block: every pixel row lit
    canvas.cells[i].blink = i % 3 == 0;
  }
  scene::Canvas ice = canvas;
  ice.ice = true;
  struct Case {
    const char* what;
    const scene::Canvas* canvas;
    bool hidden;
    bool hides;
  };
  const Case cases[] = {{"shown", &canvas, false, false}, {"hidden", &canvas, true, true}, {"iCE", &ice, true, false}};
  const scene::Stretch stretch = scene::legacy_stretch(8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ConsolePtr cells = new_console(4, 2);
    draw_rows(*c.canvas, 0, *cells, c.hidden);
    const ConsolePtr rows = new_console(4, 38);
    draw_pixel_rows(*c.canvas, stretch, 0, *rows, c.hidden);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) {
        SCOPED_TRACE(::testing::Message() << x << ", " << y);
        const scene::Cell& cell = c.canvas->at(x, y);
        const bool gone = c.hides && cell.blink;
        const TCOD_ConsoleTile& tile = cells->at(x, y);
        EXPECT_EQ(tile.ch, gone ? 0 : tile_code(cell.glyph));
        EXPECT_TRUE(same(tile.bg, cell.bg));
        EXPECT_TRUE(same(tile.fg, gone ? cell.bg : cell.fg));
        for (int row = y * 19; row < (y + 1) * 19; ++row) {
          const int source = static_cast<int>(scene::source_row(row, stretch)) / 16;
          if (source != y) continue;
          EXPECT_EQ(rows->at(x, row).ch, gone ? 0 : row_tile_code(0xFF, 8)) << "drawn row " << row;
        }
      }
    }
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
// picture goes back to the built-in 8 x 8 glyphs; a window of pixel rows has cells one pixel high.
TEST_F(CanvasWindow, EachWindowHasTheCellsOfItsOwnTileset) {
  scene::Canvas nine = numbered_canvas(2, 2);
  nine.cell_width = 9;
  const scene::Canvas eight = numbered_canvas(2, 2);
  struct Case {
    const scene::Canvas* canvas;  // null: a picture of libtcod's formats
    bool pixel_rows;
    classic::CellSize cell;
  };
  const Case cases[] = {{&eight, false, {8, 16}}, {nullptr, false, {8, 8}}, {&nine, false, {9, 16}},
                        {&nine, true, {9, 1}},    {&eight, true, {8, 1}},  {&eight, false, {8, 16}},
                        {nullptr, false, {8, 8}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.cell.width_pixels << " x " << c.cell.height_pixels);
    tcod::TilesetPtr tileset;
    if (c.canvas != nullptr) tileset = c.pixel_rows ? make_row_tileset(*c.canvas) : make_canvas_tileset(*c.canvas);
    const int rows = c.pixel_rows ? 39 : 2;
    ASSERT_EQ(recreate_root(2, rows, "picture", c.canvas != nullptr ? tileset.get() : console_font_.get()), "");
    tileset.reset();  // libtcod keeps its own reference for the window
    const classic::CellSize cell = classic::cell_size();
    EXPECT_EQ(cell.width_pixels, c.cell.width_pixels);
    EXPECT_EQ(cell.height_pixels, c.cell.height_pixels);
    TCODConsole picture(2, rows);
    if (c.canvas != nullptr && c.pixel_rows) {
      draw_pixel_rows(*c.canvas, scene::legacy_stretch(c.canvas->cell_width), 0, *picture.get_data());
    } else if (c.canvas != nullptr) {
      draw_rows(*c.canvas, 0, *picture.get_data());
    }
    EXPECT_EQ(present(picture), "");
  }
}

}  // namespace
}  // namespace glyphshow
