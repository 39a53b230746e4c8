// The sample pictures: what each shows, and libtcod's own writers to put them in the three formats.
#include "pictures.hpp"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string_view>

#include <libtcod.hpp>

#include "scene_pictures.hpp"

namespace examplegen {
namespace {

// Console art is drawn in code page 437, one byte a cell, as its editors and the viewer read it.
struct BoxLines {
  // The two tables below are filled by position, so this field order (four corners, then
  // horizontal, then vertical) must match theirs; swapping two fields would compile and draw wrong
  // lines.
  int top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
constexpr BoxLines single_lines{218, 191, 192, 217, 196, 179};  // ┌ ┐ └ ┘ ─ │
constexpr BoxLines double_lines{201, 187, 200, 188, 205, 186};  // ╔ ╗ ╚ ╝ ═ ║
constexpr int light_shade = 176;                                // ░
constexpr int medium_shade = 177;                               // ▒
constexpr int dark_shade = 178;                                 // ▓
constexpr int full_block = 219;                                 // █
constexpr int lower_half_block = 220;                           // ▄
constexpr int upper_half_block = 223;                           // ▀

constexpr TCOD_ColorRGBA opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
constexpr TCOD_ColorRGBA black = opaque(0, 0, 0);
constexpr TCOD_ColorRGBA white = opaque(255, 255, 255);

// Replaces the glyph and both colours of the cell, so whatever is put last wins. The drawing
// functions rely on this and work from the back to the front.
void put(TCODConsole& console, int x, int y, int glyph, TCOD_ColorRGBA fg, TCOD_ColorRGBA bg) {
  console.get_data()->at(x, y) = TCOD_ConsoleTile{glyph, fg, bg};
}

void text(TCODConsole& console, int x, int y, std::string_view line, TCOD_ColorRGBA fg, TCOD_ColorRGBA bg) {
  // Plain char may be signed, so without the cast a code from 128 up could turn into a negative
  // glyph. The line runs right without wrapping or clipping; the caller must leave room for it.
  for (const char glyph : line) put(console, x++, y, static_cast<unsigned char>(glyph), fg, bg);
}

// Three float arguments select libtcod's hue, saturation, value constructor rather than the red,
// green, blue one. Hue is in degrees, the other two run from 0 to 1.
TCOD_ColorRGBA from_hsv(float hue_degrees, float saturation, float value) {
  const TCODColor colour{hue_degrees, saturation, value};
  return opaque(colour.r, colour.g, colour.b);
}

// A frame on the rectangle's border, its inside filled with fill.
void frame(TCODConsole& console, int x0, int y0, int width, int height, bool doubled, TCOD_ColorRGBA fg,
           TCOD_ColorRGBA fill) {
  // Last column and row, inclusive: x0 = 3 with a width of 16 ends at column 18.
  const int x1 = x0 + width - 1;
  const int y1 = y0 + height - 1;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const bool edge_x = x == x0 || x == x1;
      const bool edge_y = y == y0 || y == y1;
      const BoxLines& lines = doubled ? double_lines : single_lines;
      int glyph = ' ';
      // A corner lies on both edges, so it has to be tested before either edge alone.
      if (edge_x && edge_y) {
        glyph = x == x0 ? (y == y0 ? lines.top_left : lines.bottom_left) : (y == y0 ? lines.top_right : lines.bottom_right);
      } else if (edge_y) {
        glyph = lines.horizontal;
      } else if (edge_x) {
        glyph = lines.vertical;
      }
      // Border cells take fill as their background too, and the inside is blanked, so a frame must
      // be drawn before anything that goes on or in it.
      put(console, x, y, glyph, fg, fill);
    }
  }
}

// Hue across, brightness down in shade steps (full block, dark, medium and light shade over the
// darker ground), a title and a row of letters.
void draw_colours(TCODConsole& console) {
  const int columns = console.getWidth();
  const int rows = console.getHeight();
  constexpr int ramp[] = {full_block, dark_shade, medium_shade, light_shade};
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      // Divides by columns, not columns - 1, so the last column stops short of 360 degrees, which
      // would be the red of column 0 again: with 32 columns the step is 11.25 and the last hue
      // 348.75.
      const float hue = 360.0f * static_cast<float>(x) / static_cast<float>(columns);
      // Falls from 1.0 in the top row to 0.2 in the bottom one; the divisor needs at least two
      // rows.
      const float value = 1.0f - 0.8f * static_cast<float>(y) / static_cast<float>(rows - 1);
      const TCOD_ColorRGBA fg = from_hsv(hue, 0.85f, value);
      const TCOD_ColorRGBA bg = from_hsv(hue, 0.85f, 0.25f * value);
      put(console, x, y, ramp[y % 4], fg, bg);
    }
  }
  const std::string_view title = " glyphshow colours ";
  // Centred by its length: 19 characters in 32 columns start at column 6.
  text(console, (columns - static_cast<int>(title.size())) / 2, 1, title, black, white);
  for (int x = 0; x < columns; ++x) {
    TCOD_ConsoleTile& tile = console.get_data()->at(x, rows - 2);
    // The alphabet starts over after Z: in 32 columns, columns 26 to 31 hold A to F again.
    tile.ch = 'A' + x % 26;
    tile.fg = white;
    tile.bg = black;
  }
}

// Single and double frames, nested, with a shadow, on a dark blue ground.
void draw_boxes(TCODConsole& console) {
  const TCOD_ColorRGBA ground = opaque(16, 24, 64);
  const TCOD_ColorRGBA shadow = opaque(4, 6, 20);
  for (int y = 0; y < console.getHeight(); ++y) {
    for (int x = 0; x < console.getWidth(); ++x) put(console, x, y, light_shade, opaque(40, 56, 120), ground);
  }
  frame(console, 0, 0, console.getWidth(), console.getHeight(), true, opaque(255, 220, 120), ground);
  text(console, 3, 0, " boxes ", opaque(255, 220, 120), ground);

  // The shadow is the frame's rectangle moved one cell right and down. The frame drawn next covers
  // columns 3 to 18 and rows 2 to 9, which leaves column 19 and row 10 of the shadow in sight.
  for (int y = 3; y < 3 + 8; ++y) {
    for (int x = 4; x < 4 + 16; ++x) put(console, x, y, dark_shade, shadow, ground);
  }
  frame(console, 3, 2, 16, 8, false, opaque(120, 255, 160), opaque(20, 70, 40));
  text(console, 5, 2, " single ", opaque(120, 255, 160), opaque(20, 70, 40));
  frame(console, 6, 4, 10, 4, false, opaque(255, 255, 255), opaque(40, 120, 70));

  for (int y = 3; y < 3 + 8; ++y) {
    for (int x = 23; x < 23 + 15; ++x) put(console, x, y, dark_shade, shadow, ground);
  }
  frame(console, 22, 2, 15, 8, true, opaque(255, 140, 140), opaque(80, 20, 30));
  text(console, 24, 2, " double ", opaque(255, 140, 140), opaque(80, 20, 30));
  frame(console, 25, 4, 9, 4, true, opaque(255, 255, 255), opaque(140, 40, 60));

  // Inside the inner frames: a medium shade and a band of blocks and half blocks.
  for (int x = 7; x < 15; ++x) {
    put(console, x, 5, medium_shade, opaque(120, 255, 160), opaque(40, 120, 70));
    put(console, x, 6, x % 2 ? upper_half_block : lower_half_block, opaque(255, 255, 255), opaque(40, 120, 70));
  }
  for (int x = 26; x < 33; ++x) {
    put(console, x, 5, full_block, opaque(255, 140, 140), opaque(140, 40, 60));
    put(console, x, 6, dark_shade, opaque(255, 140, 140), opaque(140, 40, 60));
  }
  text(console, 3, 12, "CP437 lines, shades and blocks", opaque(200, 200, 255), ground);
}

// All 256 codes of the font, 16 to a row (code = row * 16 + column), each in its own colour on a
// checkerboard.
void draw_charset(TCODConsole& console) {
  const int columns = console.getWidth();
  for (int y = 0; y < console.getHeight(); ++y) {
    for (int x = 0; x < columns; ++x) {
      // Gives the codes 0 to 255 only at 16 x 16 cells, the size set in pictures(): column 1 of
      // row 4 is 4 * 16 + 1 = 65, the letter A.
      const int code = y * columns + x;
      const TCOD_ColorRGBA fg = from_hsv(360.0f * static_cast<float>(code) / 256.0f, 0.6f, 1.0f);
      const TCOD_ColorRGBA bg = (x + y) % 2 == 0 ? opaque(30, 30, 30) : opaque(60, 60, 60);
      put(console, x, y, code, fg, bg);
    }
  }
}

// Built from the header's constant, so the layers are drawn with the same key that the header
// declares.
constexpr TCOD_ColorRGBA see_through = opaque(transparent_rgb[0], transparent_rgb[1], transparent_rgb[2]);

// Columns and rows of the strip at the top right that no layer draws.
constexpr int empty_strip_columns = 4;
constexpr int empty_strip_rows = 3;

// Below: hills in shades of green under a sky that brightens towards the horizon.
void draw_landscape(TCODConsole& console) {
  const int columns = console.getWidth();
  const int rows = console.getHeight();
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      // With 12 rows the hilltop swings 2 rows about 7.2, one wave in about 14 columns. At x = 0
      // it is 7.2, so row 7 is still sky and row 8 is hill.
      const float hill = 0.6f * static_cast<float>(rows) + 2.0f * std::sin(static_cast<float>(x) * 0.45f);
      if (static_cast<float>(y) >= hill) {
        const int shade = (x + y) % 3 == 0 ? medium_shade : light_shade;
        put(console, x, y, shade, opaque(40, 160, 60), opaque(20, 90, 30));
      } else {
        // The lowest sky row possible in 12 rows is 9, which gives 195; a picture with sky below
        // row 13 would overflow the byte.
        const auto sky = static_cast<std::uint8_t>(60 + 15 * y);
        put(console, x, y, ' ', white, opaque(30, 40, sky));
      }
    }
  }
  // Comes after the landscape because it overwrites its top right corner.
  for (int y = 0; y < empty_strip_rows; ++y) {
    for (int x = columns - empty_strip_columns; x < columns; ++x) put(console, x, y, ' ', black, see_through);
  }
}

// Above: a window in double lines with a label; everything else lets the landscape through.
void draw_window(TCODConsole& console) {
  const int columns = console.getWidth();
  const int rows = console.getHeight();
  for (int y = 0; y < rows; ++y) {
    // Transparency hangs on the background alone, so the x in these cells must not show when the
    // layers are merged.
    for (int x = 0; x < columns; ++x) put(console, x, y, 'x', white, see_through);
  }
  // At 24 x 12 the window spans columns 2 to 17 and rows 2 to 9, clear of the empty strip in
  // columns 20 to 23.
  const int left = 2, top = 2, right = columns - 7, bottom = rows - 3;
  // This name hides the function frame() here. The loops below draw the border only, so the inside
  // stays transparent, where frame() would have filled it.
  const TCOD_ColorRGBA frame = opaque(250, 220, 120);
  const TCOD_ColorRGBA frame_bg = opaque(60, 30, 10);
  for (int x = left + 1; x < right; ++x) {
    put(console, x, top, double_lines.horizontal, frame, frame_bg);
    put(console, x, bottom, double_lines.horizontal, frame, frame_bg);
  }
  for (int y = top + 1; y < bottom; ++y) {
    put(console, left, y, double_lines.vertical, frame, frame_bg);
    put(console, right, y, double_lines.vertical, frame, frame_bg);
  }
  put(console, left, top, double_lines.top_left, frame, frame_bg);
  put(console, right, top, double_lines.top_right, frame, frame_bg);
  put(console, left, bottom, double_lines.bottom_left, frame, frame_bg);
  put(console, right, bottom, double_lines.bottom_right, frame, frame_bg);
  text(console, left + 2, top + 1, "REXPaint", white, frame_bg);
}

}  // namespace

const std::vector<LayeredPicture>& layered_pictures() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. Layers are listed bottom first, the order in which they are saved.
  static const std::vector<LayeredPicture> all{
      {"layers", 24, 12, {draw_landscape, draw_window}},
  };
  return all;
}

const std::vector<Picture>& pictures() {
  // The name is the file stem, and write_pictures also compares it with "charset" to decide on the
  // .xp file, so a rename has to be made in both places.
  static const std::vector<Picture> all{
      {"colours", 32, 12, draw_colours},
      {"boxes", 40, 14, draw_boxes},
      {"charset", 16, 16, draw_charset},
  };
  return all;
}

// Files written before a failure stay in the directory, which is not created here. error is set
// only when the result is false.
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
    const TCOD_Console* const layer = console.get_data();
    // TCOD_save_xp takes an array of console pointers, so the address of one pointer passes as an
    // array of one. The name is tested first, so other pictures never reach the call; 9 is the
    // compression level.
    if (picture.name == "charset" && TCOD_save_xp(1, &layer, (stem + ".xp").c_str(), 9) < 0) {
      error = "could not write " + stem + ".xp: " + TCOD_get_error();
      return false;
    }
  }
  for (const LayeredPicture& picture : layered_pictures()) {
    // Owns the consoles whose raw pointers go into data, so it must live until the save is done.
    // Growing the vector moves only the unique_ptrs, and the pointers already taken stay valid.
    std::vector<std::unique_ptr<TCODConsole>> layers;
    std::vector<const TCOD_Console*> data;
    for (const auto& draw : picture.layers) {
      layers.push_back(std::make_unique<TCODConsole>(picture.columns, picture.rows));
      draw(*layers.back());
      data.push_back(layers.back()->get_data());
    }
    const std::string path = directory + "/" + picture.name + ".xp";
    if (TCOD_save_xp(static_cast<int>(data.size()), data.data(), path.c_str(), 9) < 0) {
      error = "could not write " + path + ": " + TCOD_get_error();
      return false;
    }
  }
  for (const SceneSample& sample : scene_samples()) {
    const std::string path = directory + "/" + sample.file_name;
    // Binary mode, since text mode on Windows would alter the line feeds among these bytes.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file != nullptr && std::fwrite(sample.bytes.data(), 1, sample.bytes.size(), file) == sample.bytes.size();
    // fclose is tested too, as buffered bytes may fail to reach the disk only then. It stands
    // before !written so that the file is closed even after a short write.
    if ((file != nullptr && std::fclose(file) != 0) || !written) {
      error = "could not write " + path;
      return false;
    }
  }
  return true;
}

}  // namespace examplegen
