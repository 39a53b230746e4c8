// Art-scene files drawn into cells and written as the editors write each format.
#include "art_corpus.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>

#include "builtin_glyphs.hpp"
#include "scene_pictures.hpp"

namespace art_corpus {
namespace {

constexpr int columns = 80;
constexpr unsigned corpus_seed = 1992;

char byte(int v) { return static_cast<char>(v & 0xFF); }

// Glyphs the artists draw with.
constexpr int light_shade = 0xB0, medium_shade = 0xB1, dark_shade = 0xB2, full_block = 0xDB;
constexpr int lower_half = 0xDC, upper_half = 0xDF;

// Attribute-order colours: low three bits blue, green, red; 8 the bright bit.
enum Colour { black, blue, green, cyan, red, magenta, brown, grey, dark_grey, light_blue, light_green,
              light_cyan, light_red, light_magenta, yellow, white };

struct Cell {
  int glyph = ' ';
  int fg = grey;
  int bg = black;
  bool blank() const { return (glyph == ' ' || glyph == 0) && bg == black; }
};

struct Grid {
  int width;
  int height;
  std::vector<Cell> cells;
  Grid(int w, int h) : width(w), height(h), cells(static_cast<std::size_t>(w) * h) {}
  Cell& at(int x, int y) { return cells[static_cast<std::size_t>(y) * width + x]; }
  const Cell& at(int x, int y) const { return cells[static_cast<std::size_t>(y) * width + x]; }
  void put(int x, int y, int glyph, int fg, int bg) {
    if (x >= 0 && y >= 0 && x < width && y < height) at(x, y) = {glyph, fg, bg};
  }
  void text(int x, int y, const std::string& s, int fg, int bg) {
    for (std::size_t i = 0; i < s.size(); ++i) put(x + static_cast<int>(i), y, static_cast<unsigned char>(s[i]), fg, bg);
  }
};

// ---- Pictures in cells ----------------------------------------------------------------------

// Big letters from the 8 x 16 VGA glyphs, two pixel rows a cell in half blocks, coloured by a
// ramp from top to bottom, with a shadow of medium shade to the lower right.
void big_text(Grid& grid, int left, int top, const std::string& word, const std::array<int, 4>& ramp) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    const auto rows = builtin_font::glyph_8x16(static_cast<unsigned char>(word[i]));
    if (!rows) continue;
    const auto lit = [&](int px, int py) {
      return px >= 0 && px < 8 && py >= 0 && py < 16 && (((*rows)[static_cast<std::size_t>(py)] >> (7 - px)) & 1) != 0;
    };
    for (int cy = 0; cy < 8; ++cy) {
      for (int px = 0; px < 8; ++px) {
        const int x = left + static_cast<int>(i) * 8 + px, y = top + cy;
        const bool upper = lit(px, 2 * cy), lower = lit(px, 2 * cy + 1);
        const int fg = ramp[static_cast<std::size_t>(cy / 2)];
        if (upper && lower) grid.put(x, y, full_block, fg, black);
        else if (upper) grid.put(x, y, upper_half, fg, black);
        else if (lower) grid.put(x, y, lower_half, fg, black);
        else if (lit(px - 1, 2 * cy - 1) || lit(px - 1, 2 * cy - 2)) grid.put(x, y, medium_shade, dark_grey, black);
      }
    }
  }
}

// A logo pack: logos of group names one under another, each over a band of dots with a credit line.
Grid logo_pack(int logos, std::mt19937& random) {
  static const char* const names[] = {"ACiD", "iCE", "FiRE", "BLOCK", "SHADE", "MiMiC", "LEGEND", "DARK", "REMORSE", "CIA"};
  static const std::array<int, 4> ramps[] = {{red, light_red, yellow, white},
                                             {blue, light_blue, light_cyan, white},
                                             {green, light_green, yellow, white},
                                             {magenta, light_magenta, light_red, yellow}};
  Grid grid(columns, logos * 12);
  for (int n = 0; n < logos; ++n) {
    const int top = n * 12;
    for (int x = 0; x < columns; x += 1 + static_cast<int>(random() % 5)) grid.put(x, top, 0xFA, dark_grey, black);
    const std::string name = names[random() % 10];
    const int left = std::max(0, (columns - static_cast<int>(name.size()) * 8) / 2);
    big_text(grid, left, top + 1, name, ramps[random() % 4]);
    const std::string credit = "-- " + name + " logo by artist" + std::to_string(n) + " --";
    grid.text(columns - static_cast<int>(credit.size()) - 2, top + 10, credit, light_cyan, black);
    for (int x = 2; x < 10; ++x) grid.put(x, top + 10, 0xC4, blue, black);
  }
  return grid;
}

// A landscape: a sky shaded in bands, a sun, mountains over a height map, and a lake of waves.
Grid landscape(int rows, std::mt19937& random) {
  Grid grid(columns, rows);
  const double phase1 = random() % 100 / 16.0, phase2 = random() % 100 / 9.0;
  const int horizon = rows * 2 / 3;
  const int sun_x = 10 + static_cast<int>(random() % 60), sun_y = horizon / 3;
  static const int sky[][2] = {{blue, black}, {blue, blue}, {light_blue, blue}, {magenta, blue}, {red, magenta}, {brown, red}};
  static const int shade_of[] = {light_shade, medium_shade, dark_shade};
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const double height = horizon - rows / 5.0 * (0.6 + 0.4 * std::sin(x / 7.0 + phase1) * std::cos(x / 13.0 + phase2));
      const int dx = x - sun_x, dy = (y - sun_y) * 2;
      if (y < horizon && dx * dx + dy * dy < 40) {
        grid.put(x, y, dx * dx + dy * dy < 20 ? full_block : dark_shade, yellow, brown);
      } else if (y < height) {
        const int band = std::min(5, y * 6 / std::max(1, horizon));
        const int shade = shade_of[(x + y * 3 + static_cast<int>(random() % 2)) % 3];
        grid.put(x, y, (y * 6) % std::max(1, horizon) < 3 ? shade : ' ', sky[band][0], sky[band][1]);
      } else if (y < horizon) {
        const int depth = static_cast<int>(y - height);
        grid.put(x, y, depth == 0 ? lower_half : (depth < 3 ? dark_shade : medium_shade), depth < 2 ? light_green : green,
                 depth < 2 ? black : brown);
      } else {
        const bool wave = (x + y * 5) % 11 < 3;
        grid.put(x, y, wave ? '~' : (y % 2 ? 0xF7 : ' '), wave ? light_cyan : cyan, blue);
      }
    }
  }
  return grid;
}

// A BBS menu: a double-line frame, a title bar, hotkeys in brackets and a status line; with iCE, the
// title's background is bright.
Grid menu(int rows, bool ice) {
  static const char* const entries[] = {"Message bases", "File areas",  "Doors and games", "Who is online",
                                        "Last callers",  "Bulletins",   "Your settings",   "Chat with the sysop",
                                        "Art gallery",   "Voting booth", "Logoff"};
  Grid grid(columns, rows);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const bool top = y == 0, bottom = y == rows - 1, left = x == 0, right = x == columns - 1;
      int glyph = ' ';
      if ((top || bottom) && (left || right)) glyph = top ? (left ? 0xC9 : 0xBB) : (left ? 0xC8 : 0xBC);
      else if (top || bottom) glyph = 0xCD;
      else if (left || right) glyph = 0xBA;
      if (glyph != ' ') grid.put(x, y, glyph, light_blue, black);
    }
  }
  const std::string title = " The Frozen Pixel BBS - main menu ";
  for (int x = 2; x < columns - 2; ++x) grid.put(x, 1, ' ', white, ice ? light_blue : blue);
  grid.text((columns - static_cast<int>(title.size())) / 2, 1, title, white, ice ? light_blue : blue);
  for (int x = 1; x < columns - 1; ++x) grid.put(x, 2, 0xC4, blue, black);
  for (int i = 0; i < 11 && 4 + i * 2 < rows - 3; ++i) {
    const int x = i % 2 ? 42 : 6, y = 4 + i / 2 * 2 + (i % 2);
    grid.text(x, y, "[", dark_grey, black);
    grid.put(x + 1, y, 'A' + i, yellow, black);
    grid.text(x + 2, y, "]", dark_grey, black);
    grid.text(x + 4, y, entries[i], grey, black);
    for (int k = x + 5 + static_cast<int>(std::string(entries[i]).size()); k < x + 32; k += 2) grid.put(k, y, 0xFA, dark_grey, black);
  }
  const std::string status = " Time left: 59 min    Node 1    F1 help ";
  for (int x = 1; x < columns - 1; ++x) grid.put(x, rows - 2, lower_half, cyan, black);
  grid.text(20, rows - 2, status, black, ice ? light_cyan : cyan);
  return grid;
}

// Shaded forms: a field of soft blobs drawn through a ramp of shades and colours, as artists shade
// by hand, with a dark outline where the field drops off.
Grid shaded(int rows, std::mt19937& random) {
  struct Blob { double x, y, r; };
  std::vector<Blob> blobs;
  for (int i = 0; i < rows / 6 + 3; ++i) {
    blobs.push_back({static_cast<double>(random() % columns), static_cast<double>(random() % rows),
                     4.0 + random() % 10});
  }
  static const int ramp[][3] = {{light_shade, dark_grey, black}, {medium_shade, blue, black}, {dark_shade, light_blue, blue},
                                {full_block, light_blue, black}, {dark_shade, light_cyan, light_blue}, {medium_shade, white, light_cyan},
                                {full_block, white, black}};
  Grid grid(columns, rows);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      double field = 0;
      for (const Blob& b : blobs) {
        const double dx = (x - b.x) / 2.0, dy = y - b.y;
        field += b.r * b.r / (dx * dx + dy * dy + 1);
      }
      const int level = static_cast<int>(field * 1.5);
      if (level <= 0) continue;
      const auto& r = ramp[std::min(level, 7) - 1];
      grid.put(x, y, r[0], r[1], r[2]);
    }
  }
  return grid;
}

// ---- Pictures in 24-bit colour --------------------------------------------------------------

struct Rgb { int r, g, b; };

// A picture as a photo converter sees one: an evening sky, a sun, hills, their reflection.
Rgb photo_pixel(int x, int y, int height) {
  const double u = x / static_cast<double>(columns), v = y / static_cast<double>(height);
  const double hill = 0.62 + 0.08 * std::sin(u * 9) + 0.04 * std::cos(u * 23);
  const double sun = std::hypot((u - 0.7) * 1.6, v - 0.35);
  if (sun < 0.08) return {255, 240 - static_cast<int>(sun * 800), 160};
  if (v < hill) {
    const double glow = std::max(0.0, 1 - sun * 2);
    return {static_cast<int>(40 + 200 * v + 15 * glow), static_cast<int>(30 + 90 * v * v + 60 * glow),
            static_cast<int>(120 - 80 * v)};
  }
  if (v < 0.8) return {20 + static_cast<int>(30 * u), static_cast<int>(60 + 50 * (v - hill) * 5), 30};
  const int ripple = (x * 7 + y * 13) % 17 < 3 ? 40 : 0;
  return {30 + ripple, 50 + ripple, 110 + ripple + static_cast<int>(60 * (1 - v))};
}

int xterm_index(Rgb c) {
  const auto level = [](int v) { return v < 48 ? 0 : std::min(5, (v - 35) / 40); };
  return 16 + 36 * level(c.r) + 6 * level(c.g) + level(c.b);
}

std::string sgr_rgb(bool foreground, Rgb c, bool indexed) {
  const std::string head = foreground ? "\x1b[38;" : "\x1b[48;";
  if (indexed) return head + "5;" + std::to_string(xterm_index(c)) + "m";
  return head + "2;" + std::to_string(std::clamp(c.r, 0, 255)) + ";" + std::to_string(std::clamp(c.g, 0, 255)) + ";" +
         std::to_string(std::clamp(c.b, 0, 255)) + "m";
}

// Half blocks as image converters for terminals write them: the upper pixel the foreground, the
// lower one the background, every row full and ended by a reset and CR LF (the terminal's
// deferred wrap keeps that from making a blank row).
std::string half_block_photo(int rows, bool indexed, bool utf8) {
  std::string out;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      out += sgr_rgb(true, photo_pixel(x, 2 * y, 2 * rows), indexed);
      out += sgr_rgb(false, photo_pixel(x, 2 * y + 1, 2 * rows), indexed);
      out += utf8 ? std::string("\xe2\x96\x80") : std::string(1, byte(upper_half));
    }
    out += "\x1b[0m\r\n";
  }
  return out;
}

// ---- Writers ----------------------------------------------------------------------------------

// SGR 30-37 and 40-47 name the colours in ANSI order.
constexpr int ansi_of_attribute[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// CP437 0x80-0xFF in Unicode, for files saved as UTF-8.
const std::array<std::string, 128>& cp437_upper_utf8() {
  static const std::array<std::string, 128> table = [] {
    const std::string all =
        "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
        "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";
    std::array<std::string, 128> split;
    std::size_t at = 0;
    for (std::string& one : split) {
      std::size_t end = at + 1;
      while (end < all.size() && (static_cast<unsigned char>(all[end]) & 0xC0) == 0x80) ++end;
      one = all.substr(at, end - at);
      at = end;
    }
    return split;
  }();
  return table;
}

enum class Editor {
  minimal,     // SGR only for what changed, blank runs skipped with CUF, full rows left to wrap
  full_sgr,    // every change a full reset and colours, blanks written as spaces
  positioned,  // a clear, then every row placed with CUP; a signature put over it with save/restore
  terminal,    // UTF-8, every row ended by CR LF, full ones too (for the terminal's deferred wrap)
};

struct AnsiWriter {
  Editor editor;
  std::string out;
  int fg = grey, bg = black;

  void colours(int want_fg, int want_bg) {
    if (want_fg == fg && want_bg == bg) return;
    const bool bold = want_fg >= 8, blink = want_bg >= 8;
    std::vector<int> codes;
    if (editor == Editor::full_sgr || (fg >= 8 && !bold) || (bg >= 8 && !blink)) {
      codes.push_back(0);
      fg = grey;
      bg = black;
    }
    if (bold && (fg < 8 || editor == Editor::full_sgr)) codes.push_back(1);
    if (blink && (bg < 8 || editor == Editor::full_sgr)) codes.push_back(5);
    if ((want_fg & 7) != (fg & 7) || editor == Editor::full_sgr) codes.push_back(30 + ansi_of_attribute[want_fg & 7]);
    if ((want_bg & 7) != (bg & 7) || editor == Editor::full_sgr) codes.push_back(40 + ansi_of_attribute[want_bg & 7]);
    out += "\x1b[";
    for (std::size_t i = 0; i < codes.size(); ++i) out += (i ? ";" : "") + std::to_string(codes[i]);
    out += "m";
    fg = want_fg;
    bg = want_bg;
  }

  void glyph(int code) {
    if (editor == Editor::terminal && code >= 0x80) out += cp437_upper_utf8()[static_cast<std::size_t>(code - 0x80)];
    else out += byte(code);
  }

  void grid(const Grid& g) {
    if (editor == Editor::positioned) out += "\x1b[0m\x1b[2J";
    for (int y = 0; y < g.height; ++y) {
      int last = g.width - 1;
      while (last >= 0 && g.at(last, y).blank()) --last;
      if (editor == Editor::positioned) out += "\x1b[" + std::to_string(y + 1) + ";1H";
      for (int x = 0; x <= last;) {
        int run = 0;
        while (x + run <= last && g.at(x + run, y).blank()) ++run;
        if (run >= 2 && editor != Editor::full_sgr) {
          out += "\x1b[" + std::to_string(run) + "C";
          x += run;
          continue;
        }
        const Cell& c = g.at(x, y);
        colours(c.fg, c.bg);
        glyph(c.glyph);
        ++x;
      }
      if (editor == Editor::positioned) continue;
      // A full row has moved the cursor on already, except in a terminal.
      if (last < g.width - 1 || editor == Editor::terminal) {
        if (editor == Editor::terminal || bg != black) {
          out += "\x1b[0m";
          fg = grey;
          bg = black;
        }
        out += "\r\n";
      }
    }
    if (editor == Editor::positioned) {
      // The signature: saved position, a jump near the bottom right, the text, back again.
      const std::string mark = "drawn by artcorpus";
      out += "\x1b[s\x1b[" + std::to_string(g.height) + ";" + std::to_string(g.width - 1 - static_cast<int>(mark.size())) + "H";
      for (std::size_t i = 0; i < mark.size(); ++i) {
        const Cell& c = g.at(g.width - 2 - static_cast<int>(mark.size()) + static_cast<int>(i), g.height - 1);
        colours(c.fg, c.bg);
        glyph(c.glyph);
      }
      out += "\x1b[u";
    }
    out += "\x1b[0m";
  }
};

std::string ansi_of(const Grid& grid, Editor editor) {
  AnsiWriter writer{editor, {}};
  writer.grid(grid);
  return writer.out;
}

// The signature's cells written into the grid, so that what the positioned writer puts over the
// picture is in it.
void sign(Grid& grid) {
  const std::string mark = "drawn by artcorpus";
  grid.text(grid.width - 2 - static_cast<int>(mark.size()), grid.height - 1, mark, light_magenta, black);
}

std::string pairs_of(const Grid& grid, int y) {
  std::string pairs;
  for (int x = 0; x < grid.width; ++x) {
    const Cell& c = grid.at(x, y);
    pairs += byte(c.glyph);
    pairs += byte(c.bg << 4 | c.fg);
  }
  return pairs;
}

std::string pairs_of(const Grid& grid) {
  std::string pairs;
  for (int y = 0; y < grid.height; ++y) pairs += pairs_of(grid, y);
  return pairs;
}

std::string u16le(int v) { return {byte(v), byte(v >> 8)}; }

std::string vga_font_bytes(int height) {
  std::string font;
  for (int code = 0; code < 256; ++code) {
    const auto rows = builtin_font::glyph_8x16(code);
    for (int y = 0; y < height; ++y) font += byte(rows ? (*rows)[static_cast<std::size_t>(y * 16 / height)] : 0);
  }
  return font;
}

// The VGA's 16 colours in 6-bit values, attribute order.
std::string vga_palette_bytes() {
  std::string palette;
  for (int i = 0; i < 16; ++i) {
    const int low = (i & 8) ? 21 : 0, high = (i & 8) ? 63 : 42;
    int r = (i & 4) ? high : low, g = (i & 2) ? high : low, b = (i & 1) ? high : low;
    if (i == brown) g = 21;
    palette += byte(r);
    palette += byte(g);
    palette += byte(b);
  }
  return palette;
}

std::string xbin_of(const Grid& grid, bool compressed, bool palette_and_font) {
  std::string bytes = std::string("XBIN\x1a", 5) + u16le(grid.width) + u16le(grid.height) + byte(16) +
                      byte((palette_and_font ? 0x03 : 0) | (compressed ? 0x04 : 0) | 0x08);
  if (palette_and_font) bytes += vga_palette_bytes() + vga_font_bytes(16);
  for (int y = 0; y < grid.height; ++y) bytes += compressed ? examplegen::xbin_compressed_row(pairs_of(grid, y)) : pairs_of(grid, y);
  return bytes;
}

std::string adf_of(const Grid& grid) {
  // EGA's 64 colours, 6-bit; ArtWorx's 16 are entries 0-5, 20, 7 and 56-63.
  std::string bytes(1, '\x01');
  for (int i = 0; i < 64; ++i) {
    bytes += byte(((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21);
    bytes += byte(((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21);
    bytes += byte((i & 1) * 42 + ((i >> 3) & 1) * 21);
  }
  return bytes + vga_font_bytes(16) + pairs_of(grid);
}

// iCE Draw: runs of four or more equal pairs as (1, 0, count, pair), the font and palette at the end.
std::string idf_of(const Grid& grid) {
  std::string bytes = std::string("\x04" "1.4", 4) + u16le(0) + u16le(0) + u16le(grid.width - 1) + u16le(grid.height - 1);
  const std::string pairs = pairs_of(grid);
  for (std::size_t i = 0; i < pairs.size();) {
    std::size_t run = 1;
    while (i + 2 * run < pairs.size() && pairs.compare(i + 2 * run, 2, pairs, i, 2) == 0) ++run;
    if (run >= 4 || (pairs[i] == 1 && pairs[i + 1] == 0)) {
      bytes += std::string("\x01\x00", 2) + u16le(static_cast<int>(run)) + pairs.substr(i, 2);
      i += 2 * run;
    } else {
      bytes += pairs.substr(i, 2);
      i += 2;
    }
  }
  return bytes + vga_font_bytes(16) + vga_palette_bytes();
}

std::string pcboard_of(const Grid& grid) {
  static const char hex[] = "0123456789ABCDEF";
  std::string text = "@CLS@";
  int attribute = -1;
  for (int y = 0; y < grid.height; ++y) {
    int last = grid.width - 1;
    while (last >= 0 && grid.at(last, y).blank()) --last;
    for (int x = 0; x <= last; ++x) {
      const Cell& c = grid.at(x, y);
      if ((c.bg << 4 | c.fg) != attribute) {
        attribute = c.bg << 4 | c.fg;
        text += std::string("@X") + hex[c.bg] + hex[c.fg];
      }
      text += byte(c.glyph);
    }
    if (last < grid.width - 1) {
      if (attribute != grey) text += "@X07";
      attribute = grey;
      text += "\r\n";
    }
  }
  return text;
}

std::string u32be(std::uint32_t v) { return {byte(static_cast<int>(v >> 24)), byte(static_cast<int>(v >> 16)), byte(static_cast<int>(v >> 8)), byte(static_cast<int>(v))}; }

// TundraDraw: a record for each colour change, a position record where a row starts.
std::string tundra_photo(int rows) {
  std::string bytes = "\x18TUNDRA24";
  Rgb fg{-1, -1, -1}, bg{-1, -1, -1};
  const auto rgb = [](Rgb c) { return std::string(1, '\0') + byte(c.r) + byte(c.g) + byte(c.b); };
  for (int y = 0; y < rows; ++y) {
    bytes += '\x01' + u32be(static_cast<std::uint32_t>(y)) + u32be(0);
    for (int x = 0; x < columns; ++x) {
      const Rgb top = photo_pixel(x, 2 * y, 2 * rows), bottom = photo_pixel(x, 2 * y + 1, 2 * rows);
      const auto same = [](Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
      const bool new_fg = !same(top, fg), new_bg = !same(bottom, bg);
      if (new_fg && new_bg) bytes += '\x06' + std::string(1, byte(upper_half)) + rgb(top) + rgb(bottom);
      else if (new_fg) bytes += '\x02' + std::string(1, byte(upper_half)) + rgb(top);
      else if (new_bg) bytes += '\x04' + std::string(1, byte(upper_half)) + rgb(bottom);
      else bytes += byte(upper_half);
      fg = top;
      bg = bottom;
    }
  }
  return bytes;
}

examplegen::SauceRecord sauce(const std::string& title, unsigned data_type, unsigned file_type, int width, int height,
                              unsigned flags = 0) {
  examplegen::SauceRecord record;
  record.title = title;
  record.author = "artcorpus";
  record.group = "glyph2png bench";
  record.date = "19960701";
  record.data_type = data_type;
  record.file_type = file_type;
  record.tinfo1 = static_cast<unsigned>(width);
  record.tinfo2 = static_cast<unsigned>(height);
  record.flags = flags;
  record.font = "IBM VGA";
  return record;
}

std::string with_sauce(const std::string& art, const examplegen::SauceRecord& record) {
  return art + examplegen::sauce_bytes(record, art.size());
}

}  // namespace

std::vector<File> files() {
  std::mt19937 random(corpus_seed);
  std::vector<File> all;
  const auto add = [&](std::string name, std::string bytes, std::vector<std::string> options = {}) {
    all.push_back({std::move(name), std::move(bytes), std::move(options)});
  };
  constexpr unsigned ansi_character = 1, ansi_file = 1, ice_flag = 0x01;

  // CP437 ANSI as DOS editors save it.
  const int logo_counts[] = {3, 5, 10, 17};
  for (int logos : logo_counts) {
    const Grid grid = logo_pack(logos, random);
    const std::string name = "logos-" + std::to_string(grid.height) + ".ans";
    std::string art = ansi_of(grid, logos % 2 ? Editor::minimal : Editor::full_sgr);
    if (logos == 5) art = with_sauce(art, sauce("Logo pack", ansi_character, ansi_file, columns, grid.height));
    add(name, art);
  }
  const int landscape_rows[] = {25, 50, 100, 160};
  for (int rows : landscape_rows) {
    const Grid grid = landscape(rows, random);
    std::string art = ansi_of(grid, rows == 50 ? Editor::full_sgr : Editor::minimal);
    if (rows == 25) art = with_sauce(art, sauce("Evening", ansi_character, ansi_file, columns, rows));
    add("landscape-" + std::to_string(rows) + ".ans", art);
  }
  {
    Grid plain = menu(25, false);
    sign(plain);
    add("menu-25.ans", ansi_of(plain, Editor::positioned));
    Grid ice = menu(25, true);
    sign(ice);
    add("menu-ice-25.ans", with_sauce(ansi_of(ice, Editor::positioned),
                                      sauce("Main menu", ansi_character, ansi_file, columns, 25, ice_flag)),
        {"-i"});
    add("menu-50.ans", ansi_of(menu(50, false), Editor::minimal));
  }
  const int shaded_rows[] = {40, 120, 250, 400};
  for (int rows : shaded_rows) {
    add("shaded-" + std::to_string(rows) + ".ans", ansi_of(shaded(rows, random), rows == 120 ? Editor::full_sgr : Editor::minimal));
  }

  // UTF-8 ANSI, as saved for terminals: the same kind of pictures, with and without a BOM.
  {
    const Grid grid = landscape(50, random);
    add("landscape-utf8-bom.ans", "\xef\xbb\xbf" + ansi_of(grid, Editor::terminal));
    add("landscape-utf8.ans", ansi_of(grid, Editor::terminal));
    add("logos-utf8-36.ans", ansi_of(logo_pack(3, random), Editor::terminal));
  }
  // xterm's colours: photos in half blocks, 256 colours and 24-bit.
  add("photo-256-50.ans", half_block_photo(50, true, false));
  add("photo-24bit-40.ans", half_block_photo(40, false, false));
  add("photo-24bit-utf8-30.ans", half_block_photo(30, false, true));

  // The binary formats.
  {
    Grid wide(160, 40);
    const Grid left = shaded(40, random), right = landscape(40, random);
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 80; ++x) {
        wide.at(x, y) = left.at(x, y);
        wide.at(x + 80, y) = right.at(x, y);
      }
    }
    add("wide-160.bin", pairs_of(wide));
    const Grid board = menu(25, true);
    add("menu-80.bin", with_sauce(pairs_of(board), sauce("Menu", 5, columns / 2, 0, 0, ice_flag)), {"-c", "80", "-i"});
  }
  add("logos-compressed.xb", xbin_of(logo_pack(4, random), true, true));
  add("landscape-plain.xb", xbin_of(landscape(30, random), false, false));
  add("shaded.adf", adf_of(shaded(60, random)));
  add("landscape.idf", idf_of(landscape(50, random)));
  add("menu.pcb", pcboard_of(menu(25, false)));
  add("photo.tnd", tundra_photo(40));
  return all;
}

bool write_files(const std::vector<File>& corpus, const std::string& directory, std::string& error) {
  for (const File& file : corpus) {
    const std::string path = directory + "/" + file.name;
    std::ofstream out(path, std::ios::binary);
    out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
    if (!out) {
      error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

}  // namespace art_corpus
