// cp437art: what the glyph end-to-end tests compare the viewer's windows with. Writes a CP437
// picture with libtcod's own writers, prints a sample's or that picture's cells, and prints the
// built-in tileset's glyphs as libtcod holds them.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include <libtcod.hpp>

#include "builtin_font.hpp"
#include "pictures.hpp"

namespace {

constexpr TCOD_ColorRGBA rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }

void put(TCODConsole& console, int x, int y, int code, TCOD_ColorRGBA fg, TCOD_ColorRGBA bg) {
  console.get_data()->at(x, y) = TCOD_ConsoleTile{code, fg, bg};
}

// 34 x 9 cells: a double frame, a single frame, the shades and blocks, and codes 1-31.
void draw_test_picture(TCODConsole& console) {
  const int width = console.getWidth();
  const int height = console.getHeight();
  const TCOD_ColorRGBA ground = rgb(10, 20, 70);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) put(console, x, y, ' ', rgb(255, 255, 255), ground);
  }
  // ╔═╗║╚╝ around everything.
  const TCOD_ColorRGBA gold = rgb(250, 210, 90);
  for (int x = 1; x < width - 1; ++x) {
    put(console, x, 0, 205, gold, ground);
    put(console, x, height - 1, 205, gold, ground);
  }
  for (int y = 1; y < height - 1; ++y) {
    put(console, 0, y, 186, gold, ground);
    put(console, width - 1, y, 186, gold, ground);
  }
  put(console, 0, 0, 201, gold, ground);
  put(console, width - 1, 0, 187, gold, ground);
  put(console, 0, height - 1, 200, gold, ground);
  put(console, width - 1, height - 1, 188, gold, ground);
  // ┌─┬─┐ / │ │ │ / ├─┼─┤ / └─┴─┘ with shades inside.
  const int box[4][5] = {{218, 196, 194, 196, 191}, {179, 176, 179, 177, 179}, {195, 196, 197, 196, 180}, {192, 196, 193, 196, 217}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) put(console, 2 + x, 2 + y, box[y][x], rgb(140, 255, 170), rgb(20, 60, 30));
  }
  // Shades and blocks in three colours.
  const int fills[] = {176, 177, 178, 219, 220, 223, 221, 222, 254};
  for (int i = 0; i < 9; ++i) {
    put(console, 9 + i, 2, fills[i], rgb(255, 120, 120), rgb(60, 0, 0));
    put(console, 9 + i, 3, fills[i], rgb(120, 200, 255), rgb(0, 0, 0));
    put(console, 9 + i, 4, fills[i], rgb(255, 255, 255), rgb(90, 90, 90));
  }
  // Mixed single and double lines.
  const int mixed[] = {181, 182, 183, 184, 185, 189, 190, 198, 199, 204, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216};
  for (int i = 0; i < 21; ++i) put(console, 9 + i % 11, 5 + i / 11, mixed[i], rgb(255, 200, 255), rgb(40, 0, 50));
  // Codes 1-31, one colour each.
  for (int code = 1; code < 32; ++code) {
    const int x = 1 + (code - 1) % 31;
    put(console, x, height - 2, code, rgb(static_cast<std::uint8_t>(code * 8), 255, static_cast<std::uint8_t>(255 - code * 8)), ground);
  }
}

// Width and height, then one line a cell, row by row: code, foreground RGB, background RGB.
void print_cells(const TCODConsole& console) {
  const TCOD_Console& data = *console.get_data();
  std::printf("%d %d\n", data.w, data.h);
  for (int y = 0; y < data.h; ++y) {
    for (int x = 0; x < data.w; ++x) {
      const TCOD_ConsoleTile& tile = data.at(x, y);
      std::printf("%d %d %d %d %d %d %d\n", tile.ch, tile.fg.r, tile.fg.g, tile.fg.b, tile.bg.r, tile.bg.g, tile.bg.b);
    }
  }
}

// Codes 0-255 with the tile libtcod holds for each, read back from the tileset: 8 rows as 16 hex digits.
int print_glyphs() {
  const tcod::TilesetPtr tileset = builtin_font::make_tileset();
  std::array<TCOD_ColorRGBA, builtin_font::cell_pixels * builtin_font::cell_pixels> pixels{};
  for (int code = 0; code < 256; ++code) {
    if (TCOD_tileset_get_tile_(tileset.get(), code, pixels.data()) != TCOD_E_OK) {
      std::fprintf(stderr, "cp437art: no tile for code %d\n", code);
      return 1;
    }
    std::printf("%d ", code);
    for (int y = 0; y < 8; ++y) {
      unsigned row = 0;
      for (int x = 0; x < 8; ++x) row |= (pixels[y * 8 + x].a >= 128 ? 0x80u : 0u) >> x;
      std::printf("%02x", row);
    }
    std::printf("\n");
  }
  return 0;
}

int usage() {
  std::fputs("usage: cp437art glyphs | sample NAME | picture STEM\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 2 && std::strcmp(argv[1], "glyphs") == 0) return print_glyphs();
  if (argc != 3) return usage();
  const std::string command = argv[1];
  const std::string name = argv[2];
  if (command == "sample") {
    for (const examplegen::Picture& picture : examplegen::pictures()) {
      if (picture.name != name) continue;
      TCODConsole console(picture.columns, picture.rows);
      picture.draw(console);
      print_cells(console);
      return 0;
    }
    std::fprintf(stderr, "cp437art: no sample named %s\n", name.c_str());
    return 1;
  }
  if (command == "picture") {
    TCODConsole console(34, 9);
    draw_test_picture(console);
    if (!console.saveAsc((name + ".asc").c_str()) || !console.saveApf((name + ".apf").c_str())) {
      std::fprintf(stderr, "cp437art: could not write %s.asc and %s.apf\n", name.c_str(), name.c_str());
      return 1;
    }
    print_cells(console);
    return 0;
  }
  return usage();
}
