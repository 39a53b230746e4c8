// fontgen: builds frost's 8x8 TCOD-layout greyscale tilesheet and glyphshow's built-in CP437 glyph
// table from Debian's Uni2-VGA8 console font, with one choice of glyph for both.
#include <png.h>
#include <zlib.h>

#include <libtcod/tileset.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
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

Font load_font(const std::string& path) {
  const std::vector<std::uint8_t> d = read_gzip(path);
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) return parse_psf1(d, path);
  throw Failure(path + ": not a PSF1 console font");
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
    // Single and double lines meeting, from the same strokes.
    {0x2552, "BOX DRAWINGS DOWN SINGLE AND RIGHT DOUBLE",
     {"........", "........", "........", "...#####", "...##...", "...#####", "...##...", "...##..."}},
    {0x2553, "BOX DRAWINGS DOWN DOUBLE AND RIGHT SINGLE",
     {"........", "........", "........", "........", ".#######", ".##..##.", ".##..##.", ".##..##."}},
    {0x2555, "BOX DRAWINGS DOWN SINGLE AND LEFT DOUBLE",
     {"........", "........", "........", "#####...", "...##...", "#####...", "...##...", "...##..."}},
    {0x2556, "BOX DRAWINGS DOWN DOUBLE AND LEFT SINGLE",
     {"........", "........", "........", "........", "#######.", ".##..##.", ".##..##.", ".##..##."}},
    {0x2558, "BOX DRAWINGS UP SINGLE AND RIGHT DOUBLE",
     {"...##...", "...##...", "...##...", "...#####", "...##...", "...#####", "........", "........"}},
    {0x2559, "BOX DRAWINGS UP DOUBLE AND RIGHT SINGLE",
     {".##..##.", ".##..##.", ".##..##.", ".##..##.", ".#######", "........", "........", "........"}},
    {0x255B, "BOX DRAWINGS UP SINGLE AND LEFT DOUBLE",
     {"...##...", "...##...", "...##...", "#####...", "...##...", "#####...", "........", "........"}},
    {0x255C, "BOX DRAWINGS UP DOUBLE AND LEFT SINGLE",
     {".##..##.", ".##..##.", ".##..##.", ".##..##.", "#######.", "........", "........", "........"}},
    {0x255E, "BOX DRAWINGS VERTICAL SINGLE AND RIGHT DOUBLE",
     {"...##...", "...##...", "...##...", "...#####", "...##...", "...#####", "...##...", "...##..."}},
    {0x255F, "BOX DRAWINGS VERTICAL DOUBLE AND RIGHT SINGLE",
     {".##..##.", ".##..##.", ".##..##.", ".##..##.", ".##..###", ".##..##.", ".##..##.", ".##..##."}},
    {0x2561, "BOX DRAWINGS VERTICAL SINGLE AND LEFT DOUBLE",
     {"...##...", "...##...", "...##...", "#####...", "...##...", "#####...", "...##...", "...##..."}},
    {0x2562, "BOX DRAWINGS VERTICAL DOUBLE AND LEFT SINGLE",
     {".##..##.", ".##..##.", ".##..##.", ".##..##.", "###..##.", ".##..##.", ".##..##.", ".##..##."}},
    {0x2564, "BOX DRAWINGS DOWN SINGLE AND HORIZONTAL DOUBLE",
     {"........", "........", "........", "########", "........", "########", "...##...", "...##..."}},
    {0x2565, "BOX DRAWINGS DOWN DOUBLE AND HORIZONTAL SINGLE",
     {"........", "........", "........", "........", "########", ".##..##.", ".##..##.", ".##..##."}},
    {0x2567, "BOX DRAWINGS UP SINGLE AND HORIZONTAL DOUBLE",
     {"...##...", "...##...", "...##...", "########", "........", "########", "........", "........"}},
    {0x2568, "BOX DRAWINGS UP DOUBLE AND HORIZONTAL SINGLE",
     {".##..##.", ".##..##.", ".##..##.", ".##..##.", "########", "........", "........", "........"}},
    {0x256A, "BOX DRAWINGS VERTICAL SINGLE AND HORIZONTAL DOUBLE",
     {"...##...", "...##...", "...##...", "########", "...##...", "########", "...##...", "...##..."}},
    {0x256B, "BOX DRAWINGS VERTICAL DOUBLE AND HORIZONTAL SINGLE",
     {".##..##.", ".##..##.", ".##..##.", ".##..##.", "########", ".##..##.", ".##..##.", ".##..##."}},
    // Code page 437 symbols the font lacks, in its two-pixel strokes: the reversed not sign is the
    // font's not sign mirrored, identity its equals sign with a third bar.
    {0x2310, "REVERSED NOT SIGN",
     {"........", "........", "........", ".#######", ".##.....", ".##.....", "........", "........"}},
    {0x2261, "IDENTICAL TO",
     {"........", ".######.", "........", ".######.", "........", ".######.", "........", "........"}},
    {0x2229, "INTERSECTION",
     {"........", "..####..", ".##..##.", ".##..##.", ".##..##.", ".##..##.", ".##..##.", "........"}},
    {0x221E, "INFINITY",
     {"........", "........", ".##..##.", "#..##..#", "#..##..#", ".##..##.", "........", "........"}},
    {0x20A7, "PESETA SIGN",
     {"####....", "##.##...", "##.##.#.", "####.###", "##....#.", "##....#.", "##.....#", "........"}},
    // Code page 437 shows its codes 0 and 255 blank.
    {0x0000, "NULL",
     {"........", "........", "........", "........", "........", "........", "........", "........"}},
    {0x00A0, "NO-BREAK SPACE",
     {"........", "........", "........", "........", "........", "........", "........", "........"}},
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

// Picks the glyph shown for a character, for every output alike: the font's own glyph, else one
// drawn here. A glyph the font only lends from a look-alike is a last resort, taken only for the
// characters that nothing here must show exactly (codes above 255 in the built-in table).
class GlyphChoice {
 public:
  explicit GlyphChoice(const Font& font) : font_(font) {}

  // The font's own glyph or a drawn one; says once on standard output which characters are drawn.
  std::optional<Glyph> exact(int cp) {
    if (auto own = font_.own_glyph(cp)) return own;
    const std::optional<DrawnGlyph> drawn = drawn_glyph(cp);
    if (!drawn) return std::nullopt;
    if (reported_.insert(cp).second) {
      auto listed = font_.glyph_of.find(cp);
      const std::string why = listed == font_.glyph_of.end()
                                  ? "not in the font"
                                  : "the font only lends it the glyph of " +
                                        hex_codepoint(font_.own_codepoint[listed->second]);
      std::printf("fontgen: drawing %s %s (%s)\n", hex_codepoint(cp).c_str(), drawn->name, why.c_str());
    }
    return drawn->glyph;
  }

  Glyph exact_or_fail(int cp) {
    if (auto glyph = exact(cp)) return *glyph;
    throw Failure("no glyph for " + hex_codepoint(cp) + " in the font nor among the drawn ones");
  }

  // exact(), else whatever glyph the font's table lists for the character.
  std::optional<Glyph> any(int cp) {
    if (auto glyph = exact(cp)) return glyph;
    auto listed = font_.glyph_of.find(cp);
    if (listed == font_.glyph_of.end()) return std::nullopt;
    return font_.glyphs[listed->second];
  }

  // Every character that has a glyph here: the font's table and the drawn ones.
  std::set<int> characters() const {
    std::set<int> all;
    for (const auto& [cp, glyph] : font_.glyph_of) all.insert(cp);
    for (const QuadrantGlyph& q : kQuadrantGlyphs) all.insert(q.codepoint);
    for (const PictureGlyph& p : kPictureGlyphs) all.insert(p.codepoint);
    return all;
  }

 private:
  const Font& font_;
  std::set<int> reported_;
};

// --- frost's tilesheet ---------------------------------------------------------------------------

// The sheet's pixels, row-major, 0 background and 255 glyph.
std::vector<std::uint8_t> build_sheet(GlyphChoice& choice) {
  std::vector<std::uint8_t> pixels(kSheetWidth * kSheetHeight, 0);
  for (int tile = 0; tile < kColumns * kRows; ++tile) {
    const int cp = TCOD_CHARMAP_TCOD[tile];
    if (cp == 0) continue;
    const Glyph glyph = choice.exact_or_fail(cp);
    const int x0 = tile % kColumns * kCell;
    const int y0 = tile / kColumns * kCell;
    for (int row = 0; row < kCell; ++row)
      for (int col = 0; col < kCell; ++col)
        if (glyph[row] & (0x80 >> col)) pixels[(y0 + row) * kSheetWidth + x0 + col] = 255;
  }
  return pixels;
}

// An 8-bit greyscale PNG without alpha, which libtcod reads as coverage of the foreground.
void write_png(const std::string& path, const std::vector<std::uint8_t>& pixels, int width, int height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_GRAY;
  if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), width, nullptr)) {
    const std::string why = image.message;
    png_image_free(&image);
    std::remove(path.c_str());
    throw Failure("cannot write " + path + ": " + why);
  }
}

// --- glyphshow's built-in table ------------------------------------------------------------------

// Console art keeps code page 437 in its cells: codes 0-255 are looked up through libtcod's
// CP437 map, except 127, which CP437 screens show as a house where the map keeps the control code.
int cp437_codepoint(int code) { return code == 127 ? 0x2302 : TCOD_CHARMAP_CP437[code]; }

// Console code -> glyph: every code 0-255 as CP437, then every character above 255 with a glyph.
std::map<int, Glyph> build_table(GlyphChoice& choice) {
  std::map<int, Glyph> table;
  for (int code = 0; code < 256; ++code) table[code] = choice.exact_or_fail(cp437_codepoint(code));
  for (const int cp : choice.characters()) {
    if (cp <= 255) continue;
    if (auto glyph = choice.any(cp)) table[cp] = *glyph;
  }
  return table;
}

std::string hex_rows(const Glyph& glyph) {
  std::string text;
  char byte[3];
  for (const std::uint8_t row : glyph) {
    std::snprintf(byte, sizeof byte, "%02x", row);
    text += byte;
  }
  return text;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw Failure("cannot write " + path);
}

// A C++ source defining builtin_font::detail::glyph_table (see builtin_font/glyph_table.hpp).
std::string table_source(const std::map<int, Glyph>& table, const std::string& font_name) {
  std::string text = "// Generated by fontgen from " + font_name +
                     "; do not edit. Console code -> 8 rows, top first, bit 7 leftmost.\n"
                     "#include \"glyph_table.hpp\"\n\nnamespace builtin_font::detail {\n\n"
                     "const GlyphEntry glyph_table[] = {\n";
  char line[160];
  for (const auto& [code, glyph] : table) {
    std::snprintf(line, sizeof line, "    {0x%04X, {", static_cast<unsigned>(code));
    text += line;
    for (int row = 0; row < kCell; ++row) {
      std::snprintf(line, sizeof line, "%s0x%02X", row ? ", " : "", glyph[row]);
      text += line;
    }
    text += code < 256 ? "}},  // CP437 " + std::to_string(code) + ": " + hex_codepoint(cp437_codepoint(code)) + "\n"
                       : "}},\n";
  }
  text += "};\n\nconst std::size_t glyph_table_size = sizeof glyph_table / sizeof glyph_table[0];\n\n"
          "}  // namespace builtin_font::detail\n";
  return text;
}

// One line per console code: the code in decimal and the 8 rows as 16 hex digits.
std::string table_dump(const std::map<int, Glyph>& table) {
  std::string text;
  for (const auto& [code, glyph] : table) text += std::to_string(code) + " " + hex_rows(glyph) + "\n";
  return text;
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int usage() {
  std::fprintf(stderr, "usage: fontgen [--font PSF1.psf.gz] [--table OUT.cpp] [--dump OUT.txt] [SHEET.png]\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string font_path = kDefaultFont;
  std::string sheet, table_path, dump_path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--font" || arg == "--table" || arg == "--dump") {
      if (++i == argc) return usage();
      (arg == "--font" ? font_path : arg == "--table" ? table_path : dump_path) = argv[i];
    } else if (!arg.empty() && arg[0] == '-') {
      return usage();
    } else if (sheet.empty()) {
      sheet = arg;
    } else {
      return usage();
    }
  }
  if (sheet.empty() && table_path.empty() && dump_path.empty()) return usage();
  try {
    const Font font = load_font(font_path);
    GlyphChoice choice(font);
    if (!sheet.empty()) write_png(sheet, build_sheet(choice), kSheetWidth, kSheetHeight);
    if (!table_path.empty() || !dump_path.empty()) {
      const std::map<int, Glyph> table = build_table(choice);
      if (!table_path.empty()) write_file(table_path, table_source(table, base_name(font_path)));
      if (!dump_path.empty()) write_file(dump_path, table_dump(table));
    }
  } catch (const std::exception& failure) {
    std::fflush(stdout);
    std::fprintf(stderr, "fontgen: %s\n", failure.what());
    return 1;
  }
  return 0;
}
