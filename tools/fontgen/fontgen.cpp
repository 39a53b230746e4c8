// fontgen: builds the 8x8 TCOD-layout greyscale tilesheet from Debian's Uni2-VGA8 console font.
#include <zlib.h>

#include <libtcod/tileset.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr const char* kDefaultFont = "/usr/share/consolefonts/Uni2-VGA8.psf.gz";
constexpr int kCell = 8;
constexpr int kColumns = 32;
constexpr int kRows = 8;
constexpr int kSheetWidth = kColumns * kCell;
constexpr int kSheetHeight = kRows * kCell;
// No console font comes near this; anything larger is not one.
constexpr std::size_t kMaxFontBytes = 4u << 20;

// One 8x8 glyph, a byte per row, most significant bit leftmost.
using Glyph = std::array<std::uint8_t, kCell>;

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Font {
  std::vector<Glyph> glyphs;
  // Every codepoint of the Unicode table and the glyph it names.
  std::map<int, int> glyph_of;
  // The first codepoint listed for each glyph: the character the glyph was drawn for.
  // Codepoints listed after it only borrow the glyph as a stand-in.
  std::vector<int> own_codepoint;

  // The font's glyph for `cp`, if the font has one drawn for that character.
  std::optional<Glyph> own_glyph(int cp) const {
    auto it = glyph_of.find(cp);
    if (it == glyph_of.end() || own_codepoint[it->second] != cp) return std::nullopt;
    return glyphs[it->second];
  }
};

std::vector<std::uint8_t> read_gzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) throw Failure("cannot open " + path);
  std::vector<std::uint8_t> data;
  std::uint8_t chunk[16384];
  for (;;) {
    int got = gzread(file, chunk, sizeof chunk);
    if (got < 0) {
      int code = 0;
      std::string why = gzerror(file, &code);
      gzclose(file);
      throw Failure(path + ": cannot decompress: " + why);
    }
    if (got == 0) break;
    data.insert(data.end(), chunk, chunk + got);
    if (data.size() > kMaxFontBytes) {
      gzclose(file);
      throw Failure(path + ": too large to be a console font");
    }
  }
  // A truncated stream reads as a short file; gzclose reports it.
  if (gzclose(file) != Z_OK) throw Failure(path + ": cannot decompress: stream is damaged");
  return data;
}

std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

void add_mapping(Font& font, int cp, int glyph) {
  font.glyph_of.emplace(cp, glyph);  // first mention wins
  if (font.own_codepoint[glyph] < 0) font.own_codepoint[glyph] = cp;
}

void read_glyphs(Font& font, const std::vector<std::uint8_t>& d, std::size_t at, std::size_t count,
                 const std::string& path) {
  if (at + count * kCell > d.size()) throw Failure(path + ": glyph data is truncated");
  font.glyphs.resize(count);
  for (std::size_t g = 0; g < count; ++g)
    for (int row = 0; row < kCell; ++row) font.glyphs[g][row] = d[at + g * kCell + row];
  font.own_codepoint.assign(count, -1);
}

// PSF1: 4-byte header; the Unicode table holds little-endian 16-bit codepoints per glyph,
// 0xFFFE starting the glyph's multi-codepoint sequences and 0xFFFF ending its entry.
Font parse_psf1(const std::vector<std::uint8_t>& d, const std::string& path) {
  const int mode = d[2];
  const int height = d[3];
  if (height != kCell) throw Failure(path + ": glyphs are 8x" + std::to_string(height) + ", need 8x8");
  if (!(mode & 0x02)) throw Failure(path + ": font has no Unicode table");
  const std::size_t count = (mode & 0x01) ? 512 : 256;
  Font font;
  read_glyphs(font, d, 4, count, path);
  std::size_t at = 4 + count * kCell;
  for (std::size_t g = 0; g < count; ++g) {
    bool in_sequences = false;
    for (;;) {
      if (at + 2 > d.size()) throw Failure(path + ": Unicode table is truncated");
      const int value = d[at] | d[at + 1] << 8;
      at += 2;
      if (value == 0xFFFF) break;
      if (value == 0xFFFE) in_sequences = true;
      else if (!in_sequences) add_mapping(font, value, static_cast<int>(g));
    }
  }
  return font;
}

// PSF2: 32-byte header; the Unicode table holds UTF-8 per glyph, 0xFE starting sequences
// and 0xFF ending the entry.
Font parse_psf2(const std::vector<std::uint8_t>& d, const std::string& path) {
  if (d.size() < 32) throw Failure(path + ": header is truncated");
  const std::uint32_t header_size = le32(d, 8);
  const std::uint32_t flags = le32(d, 12);
  const std::uint32_t count = le32(d, 16);
  const std::uint32_t bytes_per_glyph = le32(d, 20);
  const std::uint32_t height = le32(d, 24);
  const std::uint32_t width = le32(d, 28);
  if (width != kCell || height != kCell || bytes_per_glyph != kCell)
    throw Failure(path + ": glyphs are " + std::to_string(width) + "x" + std::to_string(height) +
                  ", need 8x8");
  if (!(flags & 0x01)) throw Failure(path + ": font has no Unicode table");
  if (count == 0 || count > 65536 || header_size < 32 || header_size > d.size())
    throw Failure(path + ": header is corrupt");
  Font font;
  read_glyphs(font, d, header_size, count, path);
  std::size_t at = header_size + std::size_t{count} * kCell;
  for (std::uint32_t g = 0; g < count; ++g) {
    bool in_sequences = false;
    for (;;) {
      if (at >= d.size()) throw Failure(path + ": Unicode table is truncated");
      const int lead = d[at];
      if (lead == 0xFF) {
        ++at;
        break;
      }
      if (lead == 0xFE) {
        in_sequences = true;
        ++at;
        continue;
      }
      const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
      if (length == 0 || at + length > d.size()) throw Failure(path + ": Unicode table is corrupt");
      int cp = length == 1 ? lead : lead & (0x3F >> (length - 1));
      for (int k = 1; k < length; ++k) {
        if ((d[at + k] & 0xC0) != 0x80) throw Failure(path + ": Unicode table is corrupt");
        cp = cp << 6 | (d[at + k] & 0x3F);
      }
      at += length;
      if (!in_sequences) add_mapping(font, cp, static_cast<int>(g));
    }
  }
  return font;
}

Font load_font(const std::string& path) {
  const std::vector<std::uint8_t> d = read_gzip(path);
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) return parse_psf1(d, path);
  if (d.size() >= 4 && d[0] == 0x72 && d[1] == 0xB5 && d[2] == 0x4A && d[3] == 0x86)
    return parse_psf2(d, path);
  throw Failure(path + ": not a PC screen font");
}

// Block elements made of cell quadrants, each quadrant a 4x4 pixel block.
enum : int { kUpperLeft = 1, kUpperRight = 2, kLowerLeft = 4, kLowerRight = 8 };

struct QuadrantGlyph {
  int codepoint;
  const char* name;
  int quadrants;
};

constexpr QuadrantGlyph kQuadrantGlyphs[] = {
    {0x2580, "UPPER HALF BLOCK", kUpperLeft | kUpperRight},
    {0x2584, "LOWER HALF BLOCK", kLowerLeft | kLowerRight},
    {0x258C, "LEFT HALF BLOCK", kUpperLeft | kLowerLeft},
    {0x2590, "RIGHT HALF BLOCK", kUpperRight | kLowerRight},
    {0x2596, "QUADRANT LOWER LEFT", kLowerLeft},
    {0x2597, "QUADRANT LOWER RIGHT", kLowerRight},
    {0x2598, "QUADRANT UPPER LEFT", kUpperLeft},
    {0x2599, "QUADRANT UPPER LEFT AND LOWER LEFT AND LOWER RIGHT", kUpperLeft | kLowerLeft | kLowerRight},
    {0x259A, "QUADRANT UPPER LEFT AND LOWER RIGHT", kUpperLeft | kLowerRight},
    {0x259B, "QUADRANT UPPER LEFT AND UPPER RIGHT AND LOWER LEFT", kUpperLeft | kUpperRight | kLowerLeft},
    {0x259C, "QUADRANT UPPER LEFT AND UPPER RIGHT AND LOWER RIGHT", kUpperLeft | kUpperRight | kLowerRight},
    {0x259D, "QUADRANT UPPER RIGHT", kUpperRight},
    {0x259E, "QUADRANT UPPER RIGHT AND LOWER LEFT", kUpperRight | kLowerLeft},
    {0x259F, "QUADRANT UPPER RIGHT AND LOWER LEFT AND LOWER RIGHT", kUpperRight | kLowerLeft | kLowerRight},
};

// Other glyphs drawn here, '#' lit. The font's single box lines are two pixels wide
// (columns 3-4) upright and one pixel high (row 4) across; double lines keep those weights,
// centred on the same axes: columns 1-2 and 5-6, rows 3 and 5. Triangles are centred between
// columns 3 and 4 like the arrows' heads; pointers and ballot boxes fill columns 0-6 and
// rows 0-6 like the capitals; the fisheye is the font's white circle with a dot inside.
struct PictureGlyph {
  int codepoint;
  const char* name;
  const char* rows[kCell];
};

constexpr PictureGlyph kPictureGlyphs[] = {
    {0x2550, "BOX DRAWINGS DOUBLE HORIZONTAL",
     {"........", "........", "........", "########", "........", "########", "........", "........"}},
    {0x2551, "BOX DRAWINGS DOUBLE VERTICAL",
     {".##..##.", ".##..##.", ".##..##.", ".##..##.", ".##..##.", ".##..##.", ".##..##.", ".##..##."}},
    {0x2554, "BOX DRAWINGS DOUBLE DOWN AND RIGHT",
     {"........", "........", "........", ".#######", ".##.....", ".##..###", ".##..##.", ".##..##."}},
    {0x2557, "BOX DRAWINGS DOUBLE DOWN AND LEFT",
     {"........", "........", "........", "#######.", ".....##.", "###..##.", ".##..##.", ".##..##."}},
    {0x255A, "BOX DRAWINGS DOUBLE UP AND RIGHT",
     {".##..##.", ".##..##.", ".##..##.", ".##..###", ".##.....", ".#######", "........", "........"}},
    {0x255D, "BOX DRAWINGS DOUBLE UP AND LEFT",
     {".##..##.", ".##..##.", ".##..##.", "###..##.", ".....##.", "#######.", "........", "........"}},
    {0x2560, "BOX DRAWINGS DOUBLE VERTICAL AND RIGHT",
     {".##..##.", ".##..##.", ".##..##.", ".##..###", ".##.....", ".##..###", ".##..##.", ".##..##."}},
    {0x2563, "BOX DRAWINGS DOUBLE VERTICAL AND LEFT",
     {".##..##.", ".##..##.", ".##..##.", "###..##.", ".....##.", "###..##.", ".##..##.", ".##..##."}},
    {0x2566, "BOX DRAWINGS DOUBLE DOWN AND HORIZONTAL",
     {"........", "........", "........", "########", "........", "###..###", ".##..##.", ".##..##."}},
    {0x2569, "BOX DRAWINGS DOUBLE UP AND HORIZONTAL",
     {".##..##.", ".##..##.", ".##..##.", "###..###", "........", "########", "........", "........"}},
    {0x256C, "BOX DRAWINGS DOUBLE VERTICAL AND HORIZONTAL",
     {".##..##.", ".##..##.", ".##..##.", "###..###", "........", "###..###", ".##..##.", ".##..##."}},
    {0x25B2, "BLACK UP-POINTING TRIANGLE",
     {"........", "...##...", "..####..", "..####..", ".######.", ".######.", "########", "........"}},
    {0x25BA, "BLACK RIGHT-POINTING POINTER",
     {"#.......", "###.....", "#####...", "#######.", "#####...", "###.....", "#.......", "........"}},
    {0x25BC, "BLACK DOWN-POINTING TRIANGLE",
     {"........", "########", ".######.", ".######.", "..####..", "..####..", "...##...", "........"}},
    {0x25C4, "BLACK LEFT-POINTING POINTER",
     {"......#.", "....###.", "..#####.", "#######.", "..#####.", "....###.", "......#.", "........"}},
    {0x25C9, "FISHEYE",
     {"........", "..####..", ".##..##.", ".#.##.#.", ".#.##.#.", ".##..##.", "..####..", "........"}},
    {0x2610, "BALLOT BOX",
     {"#######.", "#.....#.", "#.....#.", "#.....#.", "#.....#.", "#.....#.", "#######.", "........"}},
    {0x2611, "BALLOT BOX WITH CHECK",
     {"#######.", "#.....#.", "#....##.", "#.#.#.#.", "#..#..#.", "#.....#.", "#######.", "........"}},
};

struct DrawnGlyph {
  Glyph glyph;
  const char* name;
};

std::optional<DrawnGlyph> drawn_glyph(int cp) {
  for (const QuadrantGlyph& q : kQuadrantGlyphs) {
    if (q.codepoint != cp) continue;
    Glyph g{};
    for (int row = 0; row < kCell; ++row) {
      const bool upper = row < kCell / 2;
      if (q.quadrants & (upper ? kUpperLeft : kLowerLeft)) g[row] |= 0xF0;
      if (q.quadrants & (upper ? kUpperRight : kLowerRight)) g[row] |= 0x0F;
    }
    return DrawnGlyph{g, q.name};
  }
  for (const PictureGlyph& p : kPictureGlyphs) {
    if (p.codepoint != cp) continue;
    Glyph g{};
    for (int row = 0; row < kCell; ++row)
      for (int col = 0; col < kCell; ++col)
        if (p.rows[row][col] == '#') g[row] |= 0x80 >> col;
    return DrawnGlyph{g, p.name};
  }
  return std::nullopt;
}

std::string hex_codepoint(int cp) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
  return text;
}

// The sheet's pixels, row-major, 0 background and 255 glyph.
std::vector<std::uint8_t> build_sheet(const Font& font) {
  std::vector<std::uint8_t> pixels(kSheetWidth * kSheetHeight, 0);
  for (int tile = 0; tile < kColumns * kRows; ++tile) {
    const int cp = TCOD_CHARMAP_TCOD[tile];
    if (cp == 0) continue;
    Glyph glyph{};
    if (auto own = font.own_glyph(cp)) {
      glyph = *own;
    } else if (auto drawn = drawn_glyph(cp)) {
      glyph = drawn->glyph;
      auto listed = font.glyph_of.find(cp);
      const std::string why = listed == font.glyph_of.end()
                                  ? "not in the font"
                                  : "the font only lends it the glyph of " +
                                        hex_codepoint(font.own_codepoint[listed->second]);
      std::printf("fontgen: drawing %s %s (%s)\n", hex_codepoint(cp).c_str(), drawn->name, why.c_str());
    } else {
      throw Failure("no glyph for " + hex_codepoint(cp) + " in the font nor among the drawn ones");
    }
    const int x0 = tile % kColumns * kCell;
    const int y0 = tile / kColumns * kCell;
    for (int row = 0; row < kCell; ++row)
      for (int col = 0; col < kCell; ++col)
        if (glyph[row] & (0x80 >> col)) pixels[(y0 + row) * kSheetWidth + x0 + col] = 255;
  }
  return pixels;
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the chunk type and data, not the length.
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + type_at, static_cast<uInt>(4 + data.size()));
  put_be32(out, static_cast<std::uint32_t>(crc));
}

// An 8-bit greyscale PNG, no interlacing, every scanline unfiltered.
std::vector<std::uint8_t> encode_png(const std::vector<std::uint8_t>& pixels, int width, int height) {
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(height) * (width + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter type None
    raw.insert(raw.end(), pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
    throw Failure("cannot compress the image");
  packed.resize(packed_size);

  std::vector<std::uint8_t> header;
  put_be32(header, static_cast<std::uint32_t>(width));
  put_be32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 0, 0, 0, 0});  // depth 8, greyscale, deflate, adaptive filters, no interlace

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  return png;
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw Failure("cannot write " + path);
}

int usage() {
  std::fprintf(stderr, "usage: fontgen [--font PATH_TO_PSF_GZ] OUTPUT.png\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string font_path = kDefaultFont;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--font") {
      if (++i == argc) return usage();
      font_path = argv[i];
    } else if (!arg.empty() && arg[0] == '-') {
      return usage();
    } else if (output.empty()) {
      output = arg;
    } else {
      return usage();
    }
  }
  if (output.empty()) return usage();
  try {
    const Font font = load_font(font_path);
    write_file(output, encode_png(build_sheet(font), kSheetWidth, kSheetHeight));
  } catch (const std::exception& failure) {
    std::fflush(stdout);
    std::fprintf(stderr, "fontgen: %s\n", failure.what());
    return 1;
  }
  return 0;
}
