// The sample pictures: what each shows, and libtcod's own writers to put them in both formats.
#include "pictures.hpp"

#include <cmath>
#include <cstdint>
#include <string_view>

#include <libtcod.hpp>

namespace examplegen {
namespace {

// The .asc and .apf formats keep one byte per glyph, and the system font that libtcod falls back
// on reads it as Unicode (Latin-1), not as code page 437: boxes are drawn with ASCII line glyphs,
// which look the same in every font.
constexpr int corner = '+';
constexpr int horizontal = '-';
constexpr int vertical = '|';
constexpr int double_corner = '#';
constexpr int double_horizontal = '=';
constexpr int double_vertical = '|';

constexpr TCOD_ColorRGBA opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
constexpr TCOD_ColorRGBA black = opaque(0, 0, 0);
constexpr TCOD_ColorRGBA white = opaque(255, 255, 255);

void put(TCODConsole& console, int x, int y, int glyph, TCOD_ColorRGBA fg, TCOD_ColorRGBA bg) {
  console.get_data()->at(x, y) = TCOD_ConsoleTile{glyph, fg, bg};
}

void text(TCODConsole& console, int x, int y, std::string_view line, TCOD_ColorRGBA fg, TCOD_ColorRGBA bg) {
  for (const char glyph : line) put(console, x++, y, static_cast<unsigned char>(glyph), fg, bg);
}

TCOD_ColorRGBA from_hsv(float hue_degrees, float saturation, float value) {
  const TCODColor colour{hue_degrees, saturation, value};
  return opaque(colour.r, colour.g, colour.b);
}

// A frame on the rectangle's border, its inside filled with fill.
void frame(TCODConsole& console, int x0, int y0, int width, int height, bool doubled, TCOD_ColorRGBA fg,
           TCOD_ColorRGBA fill) {
  const int x1 = x0 + width - 1;
  const int y1 = y0 + height - 1;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const bool edge_x = x == x0 || x == x1;
      const bool edge_y = y == y0 || y == y1;
      int glyph = ' ';
      if (edge_x && edge_y) {
        glyph = doubled ? double_corner : corner;
      } else if (edge_y) {
        glyph = doubled ? double_horizontal : horizontal;
      } else if (edge_x) {
        glyph = doubled ? double_vertical : vertical;
      }
      put(console, x, y, glyph, fg, fill);
    }
  }
}

// Hue across, brightness down, and white or black letters wherever they read best.
void draw_colours(TCODConsole& console) {
  const int columns = console.getWidth();
  const int rows = console.getHeight();
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const float hue = 360.0f * static_cast<float>(x) / static_cast<float>(columns);
      const float value = 1.0f - 0.8f * static_cast<float>(y) / static_cast<float>(rows - 1);
      const TCOD_ColorRGBA bg = from_hsv(hue, 0.85f, value);
      put(console, x, y, ' ', white, bg);
    }
  }
  const std::string_view title = " glyphshow colours ";
  const int title_x = (columns - static_cast<int>(title.size())) / 2;
  for (int i = 0; i < static_cast<int>(title.size()); ++i) {
    TCOD_ConsoleTile& tile = console.get_data()->at(title_x + i, 1);
    tile.ch = static_cast<unsigned char>(title[static_cast<std::size_t>(i)]);
    tile.fg = black;
  }
  for (int x = 0; x < columns; ++x) {
    TCOD_ConsoleTile& tile = console.get_data()->at(x, rows - 2);
    tile.ch = 'A' + x % 26;
    tile.fg = white;
  }
}

// Single and double frames, nested, with a shadow, on a dark blue ground.
void draw_boxes(TCODConsole& console) {
  const TCOD_ColorRGBA ground = opaque(16, 24, 64);
  const TCOD_ColorRGBA shadow = opaque(4, 6, 20);
  for (int y = 0; y < console.getHeight(); ++y) {
    for (int x = 0; x < console.getWidth(); ++x) put(console, x, y, ' ', white, ground);
  }
  frame(console, 0, 0, console.getWidth(), console.getHeight(), true, opaque(255, 220, 120), ground);
  text(console, 3, 0, " boxes ", opaque(255, 220, 120), ground);

  for (int y = 3; y < 3 + 8; ++y) {
    for (int x = 4; x < 4 + 16; ++x) put(console, x, y, ' ', white, shadow);
  }
  frame(console, 3, 2, 16, 8, false, opaque(120, 255, 160), opaque(20, 70, 40));
  text(console, 5, 2, " single ", opaque(120, 255, 160), opaque(20, 70, 40));
  frame(console, 6, 4, 10, 4, false, opaque(255, 255, 255), opaque(40, 120, 70));

  for (int y = 3; y < 3 + 8; ++y) {
    for (int x = 23; x < 23 + 15; ++x) put(console, x, y, ' ', white, shadow);
  }
  frame(console, 22, 2, 15, 8, true, opaque(255, 140, 140), opaque(80, 20, 30));
  text(console, 24, 2, " double ", opaque(255, 140, 140), opaque(80, 20, 30));
  frame(console, 25, 4, 9, 4, true, opaque(255, 255, 255), opaque(140, 40, 60));

  text(console, 3, 12, "ASCII frames look alike in any font", opaque(200, 200, 255), ground);
}

// The 95 printable ASCII glyphs, 19 to a row, each in its own colour on a checkerboard.
void draw_charset(TCODConsole& console) {
  const int columns = console.getWidth();
  for (int y = 0; y < console.getHeight(); ++y) {
    for (int x = 0; x < columns; ++x) {
      const int index = y * columns + x;
      const int glyph = index < 95 ? ' ' + index : ' ';
      const TCOD_ColorRGBA fg = from_hsv(360.0f * static_cast<float>(index) / 95.0f, 0.6f, 1.0f);
      const TCOD_ColorRGBA bg = (x + y) % 2 == 0 ? opaque(30, 30, 30) : opaque(60, 60, 60);
      put(console, x, y, glyph, fg, bg);
    }
  }
}

}  // namespace

const std::vector<Picture>& pictures() {
  static const std::vector<Picture> all{
      {"colours", 32, 12, draw_colours},
      {"boxes", 40, 14, draw_boxes},
      {"charset", 19, 5, draw_charset},
  };
  return all;
}

bool write_pictures(const std::string& directory, std::string& error) {
  for (const Picture& picture : pictures()) {
    TCODConsole console(picture.columns, picture.rows);
    picture.draw(console);
    const std::string stem = directory + "/" + picture.name;
    if (!console.saveAsc((stem + ".asc").c_str())) {
      error = "could not write " + stem + ".asc";
      return false;
    }
    if (!console.saveApf((stem + ".apf").c_str())) {
      error = "could not write " + stem + ".apf";
      return false;
    }
  }
  return true;
}

}  // namespace examplegen
