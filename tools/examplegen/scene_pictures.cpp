// The art scene's sample files: ANSI, BIN, XBin, ArtWorx, iCE Draw, PCBoard and TundraDraw bytes, and their SAUCE records.
#include "scene_pictures.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "builtin_font.hpp"

namespace examplegen {
namespace {

const std::string esc = "\x1b[";

std::string u16le(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string u32le(std::uint32_t v) { return u16le(v & 0xFFFF) + u16le(v >> 16); }
std::string u32be(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 8) & 0xFF),
          static_cast<char>(v & 0xFF)};
}

// A text field of SAUCE: the text, space-padded to its length.
std::string field(const std::string& text, std::size_t length) {
  std::string padded = text.substr(0, length);
  padded.resize(length, ' ');
  return padded;
}

char byte(int v) { return static_cast<char>(v & 0xFF); }

// A pair of a DOS cell: the character, then the attribute (background high nibble).
std::string pair(int ch, int fg, int bg) { return {byte(ch), byte((bg << 4) | fg)}; }

// The built-in 8 x 16 glyphs, rows top..top + height - 1 of each, glyph by glyph; every glyph of
// the second half of lit_inverted drawn inverted.
std::string vga_font(int top, int height, bool invert_upper_half = false) {
  std::string font;
  for (int code = 0; code < 256; ++code) {
    const auto rows = builtin_font::glyph_8x16(code);
    for (int y = top; y < top + height; ++y) {
      const std::uint8_t row = rows ? (*rows)[static_cast<std::size_t>(y)] : 0;
      font += byte(invert_upper_half && code >= 0x80 && code < 0xB0 ? ~row : row);
    }
  }
  return font;
}

// 16 palette entries of 6-bit RGB: a warm sweep from black to white, and the greens and blues.
std::string warm_palette() {
  std::string palette;
  for (int i = 0; i < 16; ++i) {
    palette += byte(std::min(63, i * 5));
    palette += byte(std::min(63, i * i / 4));
    palette += byte(i < 8 ? i * 2 : 63 - (15 - i) * 4);
  }
  return palette;
}

// The sunset: sky in bands of shades, a sun of blocks and a sea of waves, in SGR colours, with
// cursor moves; 80 x 25.
std::string sunset_art() {
  std::string art = esc + "0m" + esc + "2J";
  const int sky_bg[] = {4, 4, 5, 5, 1, 1, 6, 6, 6, 4};  // ANSI order: blue, magenta, red, yellow...
  for (int row = 0; row < 25; ++row) {
    if (row < 12) {
      const int band = row * 10 / 12;
      art += esc + "0;" + std::to_string(30 + sky_bg[band]) + ";" + std::to_string(40 + sky_bg[(band + 1) % 10]) + "m";
      for (int x = 0; x < 80; ++x) {
        const int dx = x - 40, dy = (row - 10) * 2;
        if (dx * dx + dy * dy * 4 < 180) {
          art += esc + "1;33m\xdb" + esc + "0;" + std::to_string(30 + sky_bg[band]) + ";" +
                 std::to_string(40 + sky_bg[(band + 1) % 10]) + "m";
        } else {
          art += "\xb0\xb1\xb2 "[(x + row) % 4];
        }
      }
    } else if (row == 12) {
      art += esc + "1;37;44m" + std::string(80, '\xdf');
    } else {
      // The row filled with sea, back up over it, and the waves drawn with the gaps skipped.
      art += esc + "0;36;44m" + std::string(80, ' ') + esc + "A";
      for (int x = 0; x < 80; x += 8) {
        art += esc + ((x / 8 + row) % 2 ? "1;36m" : "0;36;44m") + "~\xf7~";
        art += esc + "5C";
      }
    }
    if (row == 18) art += esc + "1;37;44m" + esc + "19;30H" + " a sunset by examplegen " + esc + "0;36;44m";
    // A row of 80 glyphs has moved the cursor down already.
    art += esc + "0m" + (row > 12 ? "\r\n" : "");
  }
  return art;
}

// 320 rows, each "row NNNN", then text, shades, blocks and lines in 24-bit colours of its own.
std::string tall_art() {
  std::string art;
  for (int n = 0; n < 320; ++n) {
    char colours[64];
    std::snprintf(colours, sizeof colours, "\x1b[38;2;%d;%d;%dm\x1b[48;2;%d;%d;%dm", n * 7 % 256, n * 13 % 256,
                  (255 - n) % 256, n * 3 % 256, n * 5 % 256, n * 11 % 256);
    char label[16];
    std::snprintf(label, sizeof label, "row %04d ", n);
    art += colours;
    art += label;
    for (int i = 0; i < 71; ++i) art += byte(i % 3 ? 0x20 + (n + i) % 95 : 0xB0 + (n + i) % 48);
  }
  return art;
}

// Every glyph once in a frame of double lines, then rows of each attribute: 80 x 25 pairs.
std::string tiles_art() {
  std::string cells;
  for (int row = 0; row < 25; ++row) {
    for (int x = 0; x < 80; ++x) {
      const bool edge = row == 0 || row == 24 || x == 0 || x == 79;
      if (edge) {
        const int ch = (row == 0 || row == 24) ? ((x == 0 || x == 79) ? (row == 0 ? (x == 0 ? 0xC9 : 0xBB) : (x == 0 ? 0xC8 : 0xBC)) : 0xCD) : 0xBA;
        cells += pair(ch, 14, 1);
      } else if (row >= 2 && row < 10 && x >= 8 && x < 72) {
        const int code = (row - 2) * 32 + (x - 8) / 2;
        cells += (x % 2 == 0) ? pair(code, 15 - code % 16, code / 16 % 8) : pair(' ', 7, code / 16 % 8);
      } else if (row >= 12 && row < 20) {
        cells += pair(0xDC, (x / 5) % 16, (row - 12 + x / 10) % 8);
      } else {
        cells += pair(0xFA, 8, 0);
      }
    }
  }
  return cells;
}

// 40 x 12 cells in the warm palette and its 12-pixel font: rings of glyphs and colours.
std::string xbin_pairs_row(int row) {
  std::string pairs;
  for (int x = 0; x < 40; ++x) {
    const int dx = x - 20, dy = (row - 6) * 2;
    const int ring = static_cast<int>((dx * dx + dy * dy) / 24);
    if (row == 0 || row == 11) pairs += pair(0xC4, 15, 0);
    else if (x < 6) pairs += pair(0xB0 + x % 3, 8 + ring % 8, ring % 8);  // glyphs of the inverted half
    else if (x >= 30) pairs += pair('A' + (x + row) % 26, 9, 0);           // one attribute, many characters
    else pairs += pair(0xFE, ring % 16, (ring + 3) % 16);
  }
  return pairs;
}

std::string xbin_file() {
  constexpr int width = 40, height = 12, font_height = 12;
  std::string bytes = std::string("XBIN\x1a", 5) + u16le(width) + u16le(height) + byte(font_height) + byte(0x01 | 0x02 | 0x04 | 0x08);
  bytes += warm_palette();
  bytes += vga_font(2, font_height, true);
  for (int row = 0; row < height; ++row) bytes += xbin_compressed_row(xbin_pairs_row(row));
  return bytes;
}

// EGA's 64 colours (rgbRGB bits), 6-bit; the 16 ArtWorx uses changed to a sea of blues.
std::string adf_palette() {
  std::string palette;
  for (int i = 0; i < 64; ++i) {
    const int r = ((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21;
    const int g = ((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21;
    const int b = (i & 1) * 42 + ((i >> 3) & 1) * 21;
    palette += byte(r);
    palette += byte(g);
    palette += byte(std::min(63, b + (i >= 56 ? 8 : 0)));
  }
  return palette;
}

std::string adf_file() {
  std::string bytes(1, '\x01');
  bytes += adf_palette();
  bytes += vga_font(0, 16, true);
  for (int row = 0; row < 10; ++row) {
    for (int x = 0; x < 80; ++x) {
      const std::string text = " ArtWorx: 16 backgrounds, a palette and a font of its own ";
      const int bg = (x / 5 + row) % 16;
      if (row == 4 && x >= 10 && x < 10 + static_cast<int>(text.size())) bytes += pair(text[static_cast<std::size_t>(x - 10)], 15, 1);
      else bytes += pair(0xB0 + (x + row) % 3, (bg + 8) % 16, bg);
    }
  }
  return bytes;
}

// 80 x 12, row by row; long stretches of one pair as runs (1, 0, count, pair).
std::string idf_file() {
  constexpr int width = 80, height = 12;
  std::string bytes = std::string("\x04" "1.4", 4) + u16le(0) + u16le(0) + u16le(width - 1) + u16le(height - 1);
  for (int row = 0; row < height; ++row) {
    if (row % 3 == 0) {
      bytes += std::string("\x01\x00", 2) + u16le(width) + pair(0xDB, (row / 3) + 9, 0);
      continue;
    }
    bytes += std::string("\x01\x00", 2) + u16le(10) + pair(' ', 7, row % 16);
    for (int x = 10; x < 70; ++x) bytes += pair("iCE Draw "[x % 9], 15 - row % 8, (row + 8) % 16);
    bytes += std::string("\x01\x00", 2) + u16le(10) + pair(' ', 7, row % 16);
  }
  bytes += vga_font(0, 16);
  bytes += warm_palette();
  return bytes;
}

std::string pcboard_file() {
  std::string text = "@CLS@@X1F PCBoard bulletin, written by examplegen \r\n";
  for (int row = 0; row < 12; ++row) {
    static const char hex[] = "0123456789ABCDEF";
    for (int x = 0; x < 16; ++x) {
      text += std::string("@X") + hex[row % 8] + hex[x] + "\xdb\xdb\xb1 ";
    }
    text += "@X07\r\n";
  }
  text += "@X0E\xcd\xcd\xcd @X0F the end @X0E\xcd\xcd\xcd\r\n";
  return text;
}

std::string tundra_file() {
  std::string bytes = "\x18TUNDRA24";
  for (int row = 0; row < 10; ++row) {
    bytes += '\x01' + u32be(static_cast<std::uint32_t>(row)) + u32be(static_cast<std::uint32_t>(row * 2));
    for (int x = 0; x < 40; ++x) {
      const std::string fg = std::string(1, '\0') + byte(255 - x * 6) + byte(row * 25) + byte(x * 6);
      const std::string bg = std::string(1, '\0') + byte(row * 12) + byte(0) + byte(x * 3);
      if (x % 4 == 0) bytes += '\x06' + std::string(1, byte(0xDB)) + fg + bg;
      else if (x % 4 == 1) bytes += '\x02' + std::string(1, byte(0xB2)) + fg;
      else if (x % 4 == 2) bytes += '\x04' + std::string(1, byte(0xB1)) + bg;
      else bytes += byte('T' + row % 6);
    }
  }
  return bytes;
}

}  // namespace

std::string sauce_bytes(const SauceRecord& r, std::size_t art_size) {
  std::string bytes = "\x1a";
  if (!r.comments.empty()) {
    bytes += "COMNT";
    for (const std::string& line : r.comments) bytes += field(line, 64);
  }
  bytes += "SAUCE00" + field(r.title, 35) + field(r.author, 20) + field(r.group, 20) + field(r.date, 8);
  bytes += u32le(static_cast<std::uint32_t>(art_size));
  bytes += byte(static_cast<int>(r.data_type));
  bytes += byte(static_cast<int>(r.file_type));
  bytes += u16le(r.tinfo1) + u16le(r.tinfo2) + u16le(0) + u16le(0);
  bytes += byte(static_cast<int>(r.comments.size()));
  bytes += byte(static_cast<int>(r.flags));
  std::string font = r.font.substr(0, 22);
  font.resize(22, '\0');
  return bytes + font;
}

std::string xbin_compressed_row(const std::string& pairs) {
  const std::size_t cells = pairs.size() / 2;
  const auto ch = [&](std::size_t i) { return pairs[2 * i]; };
  const auto attr = [&](std::size_t i) { return pairs[2 * i + 1]; };
  const auto run = [&](std::size_t i, auto same) {
    std::size_t n = 1;
    while (i + n < cells && n < 64 && same(i, i + n)) ++n;
    return n;
  };
  std::string out;
  for (std::size_t i = 0; i < cells;) {
    const std::size_t both = run(i, [&](std::size_t a, std::size_t b) { return ch(a) == ch(b) && attr(a) == attr(b); });
    const std::size_t chars = run(i, [&](std::size_t a, std::size_t b) { return ch(a) == ch(b); });
    const std::size_t attrs = run(i, [&](std::size_t a, std::size_t b) { return attr(a) == attr(b); });
    if (both >= 2 && both >= chars && both >= attrs) {
      out += byte(0xC0 | static_cast<int>(both - 1));
      out += pairs.substr(2 * i, 2);
      i += both;
    } else if (chars >= 3 && chars >= attrs) {
      out += byte(0x40 | static_cast<int>(chars - 1));
      out += ch(i);
      for (std::size_t k = 0; k < chars; ++k) out += attr(i + k);
      i += chars;
    } else if (attrs >= 3) {
      out += byte(0x80 | static_cast<int>(attrs - 1));
      out += attr(i);
      for (std::size_t k = 0; k < attrs; ++k) out += ch(i + k);
      i += attrs;
    } else {
      // Pairs as they are, up to where a run of three would start.
      std::size_t n = 1;
      while (i + n < cells && n < 64 && run(i + n, [&](std::size_t a, std::size_t b) { return ch(a) == ch(b) || attr(a) == attr(b); }) < 3) ++n;
      out += byte(static_cast<int>(n - 1));
      out += pairs.substr(2 * i, 2 * n);
      i += n;
    }
  }
  return out;
}

const std::vector<SceneSample>& scene_samples() {
  static const std::vector<SceneSample> all = [] {
    std::vector<SceneSample> samples;
    {
      const std::string art = sunset_art();
      SauceRecord sauce;
      sauce.title = "Sunset";
      sauce.author = "examplegen";
      sauce.group = "glyphshow";
      sauce.date = "20260101";
      sauce.tinfo1 = 80;
      sauce.tinfo2 = 25;
      sauce.flags = 0x01 | 0x04;  // iCE colours, 9-pixel cells
      sauce.font = "IBM VGA";
      sauce.comments = {"Drawn cell by cell by the project's own sample writer."};
      samples.push_back({"sunset.ans", art + sauce_bytes(sauce, art.size())});
    }
    samples.push_back({"tall.ans", tall_art()});
    {
      const std::string art = tiles_art();
      SauceRecord sauce;
      sauce.title = "Tiles";
      sauce.author = "examplegen";
      sauce.data_type = 5;
      sauce.file_type = 40;  // 80 columns
      samples.push_back({"tiles.bin", art + sauce_bytes(sauce, art.size())});
    }
    samples.push_back({"font.xb", xbin_file()});
    samples.push_back({"artworx.adf", adf_file()});
    samples.push_back({"icedraw.idf", idf_file()});
    samples.push_back({"bulletin.pcb", pcboard_file()});
    samples.push_back({"tundra.tnd", tundra_file()});
    return samples;
  }();
  return all;
}

}  // namespace examplegen
