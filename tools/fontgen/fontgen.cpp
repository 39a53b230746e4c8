// fontgen: builds the programs' built-in glyph tables and frost's 8x8 tilesheet from Debian's console fonts.
#include <png.h>
#include <zlib.h>

#include <libtcod/tileset.h>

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

// The IBM VGA's glyphs in code page order (code page 865, kbd's fonts via console-data), and a
// font with a Unicode table for the characters above code 255 that code page 437 lacks.
constexpr const char* kDefaultCodePage8 = "/usr/share/consolefonts/cp865-8x8.psf.gz";
constexpr const char* kDefaultCodePage14 = "/usr/share/consolefonts/cp865-8x14.psf.gz";
constexpr const char* kDefaultCodePage16 = "/usr/share/consolefonts/cp865-8x16.psf.gz";
constexpr const char* kDefaultUnicode8 = "/usr/share/consolefonts/Uni2-VGA8.psf.gz";
constexpr int kCell = 8;  // pixels a side of a small glyph, and the width of a tall one
constexpr int kEgaCell = 14;  // the height of the EGA's glyphs
constexpr int kTallCell = 16;
constexpr int kColumns = 32;
constexpr int kRows = 8;
constexpr int kSheetWidth = kColumns * kCell;
constexpr int kSheetHeight = kRows * kCell;
// No console font comes near this; anything larger is not one.
constexpr std::size_t kMaxFontBytes = 4u << 20;

// One glyph, 8 pixels wide: a byte per row, top row first, most significant bit leftmost.
using Glyph = std::vector<std::uint8_t>;

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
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

// --- reading the fonts ---------------------------------------------------------------------------

// A PSF1 font: 4-byte header (magic 36 04, mode, glyph height), then 256 or 512 glyphs of a byte
// per row, then, when mode bit 1 is set, the Unicode table.
struct Psf1 {
  int height = 0;
  bool has_unicode_table = false;
  std::vector<Glyph> glyphs;
  std::size_t table_at = 0;  // where the Unicode table starts
};

Psf1 read_psf1(const std::vector<std::uint8_t>& d, const std::string& path, int height) {
  if (d.size() < 4 || d[0] != 0x36 || d[1] != 0x04) throw Failure(path + ": not a PSF1 console font");
  const int mode = d[2];
  Psf1 font;
  font.height = d[3];
  if (font.height != height)
    throw Failure(path + ": glyphs are 8x" + std::to_string(font.height) + ", need 8x" + std::to_string(height));
  font.has_unicode_table = (mode & 0x02) != 0;
  const std::size_t count = (mode & 0x01) ? 512 : 256;
  const std::size_t bytes = static_cast<std::size_t>(height);
  if (4 + count * bytes > d.size()) throw Failure(path + ": glyph data is truncated");
  font.glyphs.resize(count);
  for (std::size_t g = 0; g < count; ++g)
    font.glyphs[g].assign(d.begin() + static_cast<long>(4 + g * bytes), d.begin() + static_cast<long>(4 + (g + 1) * bytes));
  font.table_at = 4 + count * bytes;
  return font;
}

// A font whose glyph n is the character of code n: no table needed, and none read.
struct CodePageFont {
  std::vector<Glyph> glyphs;  // 256
};

CodePageFont load_code_page_font(const std::string& path, int height) {
  Psf1 psf = read_psf1(read_gzip(path), path, height);
  if (psf.glyphs.size() != 256) throw Failure(path + ": has 512 glyphs, need 256 in code page order");
  return CodePageFont{std::move(psf.glyphs)};
}

// The fonts of one code page, by height.
using CodePageFonts = std::map<int, std::vector<Glyph>>;

std::vector<std::uint8_t> read_plain(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure("cannot open " + path);
  std::vector<std::uint8_t> data;
  char chunk[16384];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    data.insert(data.end(), chunk, chunk + in.gcount());
    if (data.size() > kMaxFontBytes) throw Failure(path + ": too large to be a console font");
  }
  return data;
}

int le16(const std::vector<std::uint8_t>& d, std::size_t at) { return d[at] | d[at + 1] << 8; }

// A DOS code-page file as console-data keeps them (NNN.cp): one code page's entry of a CPI file,
// its 28-byte header (the code page at byte 16), then the font header (byte 2: how many fonts)
// and each font: height, width (8), two aspect bytes, a 16-bit glyph count, the glyphs.
CodePageFonts read_dos_code_page(const std::vector<std::uint8_t>& d, const std::string& path, int code_page) {
  constexpr std::size_t entry_header_bytes = 28;
  constexpr std::size_t fonts_header_bytes = 6;
  constexpr std::size_t font_header_bytes = 6;
  if (d.size() < entry_header_bytes + fonts_header_bytes || le16(d, 0) != entry_header_bytes)
    throw Failure(path + ": not a DOS code-page file");
  if (le16(d, 16) != code_page)
    throw Failure(path + ": holds code page " + std::to_string(le16(d, 16)) + ", not " + std::to_string(code_page));
  const int count = le16(d, entry_header_bytes + 2);
  std::size_t at = entry_header_bytes + fonts_header_bytes;
  CodePageFonts fonts;
  for (int f = 0; f < count; ++f) {
    if (at + font_header_bytes > d.size()) throw Failure(path + ": font header is truncated");
    const int height = d[at], width = d[at + 1], glyphs = le16(d, at + 4);
    at += font_header_bytes;
    if (width != kCell || glyphs != 256) throw Failure(path + ": a font not of 256 glyphs 8 pixels wide");
    const std::size_t bytes = static_cast<std::size_t>(height) * 256;
    if (height < 1 || at + bytes > d.size()) throw Failure(path + ": glyph data is truncated");
    std::vector<Glyph>& font = fonts[height];
    for (int g = 0; g < 256; ++g) {
      const auto first = d.begin() + static_cast<long>(at + static_cast<std::size_t>(g * height));
      font.emplace_back(first, first + height);
    }
    at += bytes;
  }
  return fonts;
}

// A code page's fonts from a PSF1 font of 256 glyphs in code-page order (.psf.gz) or a DOS
// code-page file (.cp).
CodePageFonts load_code_page_fonts(const std::string& path, int code_page) {
  if (path.size() > 3 && path.compare(path.size() - 3, 3, ".cp") == 0)
    return read_dos_code_page(read_plain(path), path, code_page);
  const std::vector<std::uint8_t> d = read_gzip(path);
  if (d.size() < 4) throw Failure(path + ": not a PSF1 console font");
  Psf1 psf = read_psf1(d, path, d[3]);
  if (psf.glyphs.size() != 256) throw Failure(path + ": has 512 glyphs, need 256 in code page order");
  CodePageFonts fonts;
  fonts[psf.height] = std::move(psf.glyphs);
  return fonts;
}

// A font with a Unicode table, read through that table.
struct UnicodeFont {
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

// The Unicode table holds little-endian 16-bit codepoints per glyph, 0xFFFE starting the glyph's
// multi-codepoint sequences (which name no single character) and 0xFFFF ending its entry.
UnicodeFont load_unicode_font(const std::string& path) {
  const std::vector<std::uint8_t> d = read_gzip(path);
  Psf1 psf = read_psf1(d, path, kCell);
  if (!psf.has_unicode_table) throw Failure(path + ": font has no Unicode table");
  UnicodeFont font;
  font.glyphs = std::move(psf.glyphs);
  font.own_codepoint.assign(font.glyphs.size(), -1);
  std::size_t at = psf.table_at;
  for (std::size_t g = 0; g < font.glyphs.size(); ++g) {
    bool in_sequences = false;
    for (;;) {
      if (at + 2 > d.size()) throw Failure(path + ": Unicode table is truncated");
      const int value = d[at] | d[at + 1] << 8;
      at += 2;
      if (value == 0xFFFF) break;
      if (value == 0xFFFE) {
        in_sequences = true;
      } else if (!in_sequences) {
        font.glyph_of.emplace(value, static_cast<int>(g));  // first mention wins
        if (font.own_codepoint[g] < 0) font.own_codepoint[g] = value;
      }
    }
  }
  return font;
}

// --- code page 437 -------------------------------------------------------------------------------

// Console art keeps code page 437 in its cells: codes 0-255 are looked up through libtcod's
// CP437 map, except 127, which CP437 screens show as a house where the map keeps the control code.
int cp437_codepoint(int code) { return code == 127 ? 0x2302 : TCOD_CHARMAP_CP437[code]; }

// The CP437 code of a Unicode character, if code page 437 has the character.
std::optional<int> cp437_code_of(int cp) {
  static const std::map<int, int> code_of = [] {
    std::map<int, int> codes;
    for (int code = 0; code < 256; ++code) codes.emplace(cp437_codepoint(code), code);
    return codes;
  }();
  auto it = code_of.find(cp);
  if (it == code_of.end()) return std::nullopt;
  return it->second;
}

Glyph from_picture(const char* const* rows, int height) {
  Glyph glyph(static_cast<std::size_t>(height), 0);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < kCell; ++col)
      if (rows[row][col] == '#') glyph[row] |= 0x80 >> col;
  return glyph;
}

// Code page 865, whose glyphs Debian's VGA fonts hold, puts ø, Ø and ¤ where code page 437 has
// ¢, ¥ and »; these three are drawn here in the fonts' strokes, '#' lit. The cent sign is the
// font's c with an upright stroke through it, the yen sign its Y with two bars, and » is the
// font's « mirrored (within columns 0-7 in 8x8, 0-6 in 8x14 and 8x16, the columns « fills). The 8x14
// glyphs sit as the font's 8x14 c, Y and « do: a row shorter than at 8x16, one row higher.
struct Cp437Glyph {
  int code;
  const char* name;
  const char* rows8[kCell];
  const char* rows14[kEgaCell];
  const char* rows16[kTallCell];
};

constexpr Cp437Glyph kCp437NotCp865[] = {
    {0x9B, "CENT SIGN",
     {"...##...", "...##...", ".######.", "##......", "##......", ".######.", "...##...", "...##..."},
     {"........", "........", "........", "...##...", "...##...", ".#####..", "##...##.", "##......", "##......",
      "##...##.", ".#####..", "...##...", "...##...", "........"},
     {"........", "........", "...##...", "...##...", ".#####..", "##...##.", "##......", "##......",
      "##......", "##...##.", ".#####..", "...##...", "...##...", "........", "........", "........"}},
    {0x9D, "YEN SIGN",
     {".##..##.", ".##..##.", "..####..", ".######.", "...##...", ".######.", "...##...", "........"},
     {"........", "........", "........", ".##..##.", ".##..##.", "..####..", "...##...", ".######.", "...##...",
      ".######.", "...##...", "...##...", "........", "........"},
     {"........", "........", ".##..##.", ".##..##.", ".##..##.", "..####..", "...##...", ".######.",
      "...##...", ".######.", "...##...", "...##...", "........", "........", "........", "........"}},
    {0xAF, "RIGHT-POINTING DOUBLE ANGLE QUOTATION MARK",
     {"........", "##..##..", ".##..##.", "..##..##", ".##..##.", "##..##..", "........", "........"},
     {"........", "........", "........", "........", "........", "##.##...", ".##.##..", "..##.##.", ".##.##..",
      "##.##...", "........", "........", "........", "........"},
     {"........", "........", "........", "........", "........", "##.##...", ".##.##..", "..##.##.",
      ".##.##..", "##.##...", "........", "........", "........", "........", "........", "........"}},
};

// The glyphs of codes 0-255 at one height: the code-page font's, with the three above drawn here.
std::vector<Glyph> cp437_glyphs(const CodePageFont& font, int height) {
  std::vector<Glyph> glyphs = font.glyphs;
  for (const Cp437Glyph& fix : kCp437NotCp865) {
    glyphs[fix.code] = from_picture(height == kCell ? fix.rows8 : height == kEgaCell ? fix.rows14 : fix.rows16, height);
    std::printf("fontgen: drawing CP437 %d %s at 8x%d (code page 865 has another character there)\n", fix.code,
                fix.name, height);
  }
  return glyphs;
}

// --- characters beyond code page 437 -------------------------------------------------------------

// Block elements made of cell quadrants, each quadrant a 4x4 pixel block. The half blocks are
// code page 437's own.
enum : int { kUpperLeft = 1, kUpperRight = 2, kLowerLeft = 4, kLowerRight = 8 };

struct QuadrantGlyph {
  int codepoint;
  const char* name;
  int quadrants;
};

constexpr QuadrantGlyph kQuadrantGlyphs[] = {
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

// Other symbols of frost's sheet drawn here, '#' lit: ballot boxes fill columns 0-6 and rows 0-6
// like the capitals; the fisheye is a white circle with a dot inside.
struct PictureGlyph {
  int codepoint;
  const char* name;
  const char* rows[kCell];
};

constexpr PictureGlyph kPictureGlyphs[] = {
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
    Glyph g(kCell, 0);
    for (int row = 0; row < kCell; ++row) {
      const bool upper = row < kCell / 2;
      if (q.quadrants & (upper ? kUpperLeft : kLowerLeft)) g[row] |= 0xF0;
      if (q.quadrants & (upper ? kUpperRight : kLowerRight)) g[row] |= 0x0F;
    }
    return DrawnGlyph{g, q.name};
  }
  for (const PictureGlyph& p : kPictureGlyphs)
    if (p.codepoint == cp) return DrawnGlyph{from_picture(p.rows, kCell), p.name};
  return std::nullopt;
}

std::string hex_codepoint(int cp) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
  return text;
}

// Picks the 8x8 glyph shown for a Unicode character, for every output alike: code page 437's
// characters as the code-page font draws them; others the Unicode font's own glyph, else one drawn
// here. A glyph the Unicode font only lends from a look-alike is a last resort, taken only for the
// characters that nothing here must show exactly (codes above 255 in the built-in table), and is
// the look-alike's glyph as chosen here.
class GlyphChoice {
 public:
  GlyphChoice(const std::vector<Glyph>& cp437, const UnicodeFont& unicode) : cp437_(cp437), unicode_(unicode) {}

  // The character's own glyph; says once on standard output which characters are drawn.
  std::optional<Glyph> exact(int cp) {
    if (auto code = cp437_code_of(cp)) return cp437_[*code];
    if (auto own = unicode_.own_glyph(cp)) return own;
    const std::optional<DrawnGlyph> drawn = drawn_glyph(cp);
    if (!drawn) return std::nullopt;
    if (reported_.insert(cp).second) {
      auto listed = unicode_.glyph_of.find(cp);
      const std::string why = listed == unicode_.glyph_of.end()
                                  ? "not in the font"
                                  : "the font only lends it the glyph of " +
                                        hex_codepoint(unicode_.own_codepoint[listed->second]);
      std::printf("fontgen: drawing %s %s (%s)\n", hex_codepoint(cp).c_str(), drawn->name, why.c_str());
    }
    return drawn->glyph;
  }

  Glyph exact_or_fail(int cp) {
    if (auto glyph = exact(cp)) return *glyph;
    throw Failure("no glyph for " + hex_codepoint(cp) + " in the fonts nor among the drawn ones");
  }

  // exact(), else the glyph the Unicode font's table lends the character.
  std::optional<Glyph> any(int cp) {
    if (auto glyph = exact(cp)) return glyph;
    auto listed = unicode_.glyph_of.find(cp);
    if (listed == unicode_.glyph_of.end()) return std::nullopt;
    const int lender = unicode_.own_codepoint[listed->second];
    if (auto code = cp437_code_of(lender)) return cp437_[*code];
    return unicode_.glyphs[listed->second];
  }

  // Every character above 255 that has a glyph here.
  std::set<int> characters_above_255() const {
    std::set<int> all;
    for (int code = 0; code < 256; ++code) all.insert(cp437_codepoint(code));
    for (const auto& [cp, glyph] : unicode_.glyph_of) all.insert(cp);
    for (const QuadrantGlyph& q : kQuadrantGlyphs) all.insert(q.codepoint);
    for (const PictureGlyph& p : kPictureGlyphs) all.insert(p.codepoint);
    all.erase(all.begin(), all.upper_bound(255));
    return all;
  }

 private:
  const std::vector<Glyph>& cp437_;
  const UnicodeFont& unicode_;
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

// --- the built-in tables -------------------------------------------------------------------------

using Table = std::map<int, Glyph>;  // console code -> glyph

// 8x8: every code 0-255 as CP437, then every character above 255 with a glyph.
Table build_table(const std::vector<Glyph>& cp437, GlyphChoice& choice) {
  Table table;
  for (int code = 0; code < 256; ++code) table[code] = cp437[code];
  for (const int cp : choice.characters_above_255())
    if (auto glyph = choice.any(cp)) table[cp] = *glyph;
  return table;
}

// 8x16: every code 0-255 as CP437, and code page 437's characters above 255 by their Unicode too.
Table build_tall_table(const std::vector<Glyph>& cp437) {
  Table table;
  for (int code = 0; code < 256; ++code) {
    table[code] = cp437[code];
    if (cp437_codepoint(code) > 255) table[cp437_codepoint(code)] = cp437[code];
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

std::string table_entries(const Table& table) {
  std::string text;
  char line[160];
  for (const auto& [code, glyph] : table) {
    std::snprintf(line, sizeof line, "    {0x%04X, {", static_cast<unsigned>(code));
    text += line;
    for (std::size_t row = 0; row < glyph.size(); ++row) {
      std::snprintf(line, sizeof line, "%s0x%02X", row ? ", " : "", glyph[row]);
      text += line;
    }
    text += code < 256 ? "}},  // CP437 " + std::to_string(code) + ": " + hex_codepoint(cp437_codepoint(code)) + "\n"
                       : "}},\n";
  }
  return text;
}

// Every code page's fonts: code page -> height -> 256 glyphs.
using CodePageSet = std::map<int, CodePageFonts>;

std::string code_page_entries(const CodePageSet& code_pages) {
  std::string arrays, entries;
  char text[64];
  for (const auto& [code_page, fonts] : code_pages) {
    for (const auto& [height, glyphs] : fonts) {
      const std::string name = "code_page_" + std::to_string(code_page) + "_8x" + std::to_string(height);
      arrays += "const std::uint8_t " + name + "[] = {\n";
      for (std::size_t g = 0; g < glyphs.size(); ++g) {
        arrays += "   ";
        for (const std::uint8_t row : glyphs[g]) {
          std::snprintf(text, sizeof text, " 0x%02X,", row);
          arrays += text;
        }
        arrays += "  // " + std::to_string(g) + "\n";
      }
      arrays += "};\n\n";
      entries += "    {" + std::to_string(code_page) + ", " + std::to_string(height) + ", " + name + "},\n";
    }
  }
  return arrays + "}  // namespace\n\nconst CodePageFontEntry code_page_font_table[] = {\n" + entries + "};\n";
}

// A C++ source defining builtin_font::detail's tables (see builtin_font/glyph_table.hpp).
std::string table_source(const Table& table, const Table& tall_table, const CodePageSet& code_pages,
                         const std::string& fonts) {
  return "// Generated by fontgen from " + fonts +
         "; do not edit. Console code -> rows, top first, bit 7 leftmost.\n"
         "#include \"glyph_table.hpp\"\n\nnamespace builtin_font::detail {\n\n"
         "const GlyphEntry glyph_table[] = {\n" +
         table_entries(table) +
         "};\n\nconst std::size_t glyph_table_size = sizeof glyph_table / sizeof glyph_table[0];\n\n"
         "const TallGlyphEntry tall_glyph_table[] = {\n" +
         table_entries(tall_table) +
         "};\n\nconst std::size_t tall_glyph_table_size = sizeof tall_glyph_table / sizeof tall_glyph_table[0];\n\n"
         "namespace {\n\n" +
         code_page_entries(code_pages) +
         "\nconst std::size_t code_page_font_table_size = sizeof code_page_font_table / sizeof code_page_font_table[0];\n\n"
         "}  // namespace builtin_font::detail\n";
}

// One line per glyph: the size ("8x8" or "8x16"), the console code in decimal and the rows in hex.
std::string table_dump(const Table& table, const Table& tall_table) {
  std::string text;
  for (const auto& [code, glyph] : table) text += "8x8 " + std::to_string(code) + " " + hex_rows(glyph) + "\n";
  for (const auto& [code, glyph] : tall_table) text += "8x16 " + std::to_string(code) + " " + hex_rows(glyph) + "\n";
  return text;
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int usage() {
  std::fprintf(stderr,
               "usage: fontgen [--cp437-8x8 PSF1.psf.gz] [--cp437-8x14 PSF1.psf.gz] [--cp437-8x16 PSF1.psf.gz]\n"
               "               [--unicode-8x8 PSF1.psf.gz] [--code-page NNN=PSF1.psf.gz|NNN.cp]...\n"
               "               [--table OUT.cpp] [--dump OUT.txt] [SHEET.png]\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string code_page8 = kDefaultCodePage8, code_page14 = kDefaultCodePage14, code_page16 = kDefaultCodePage16;
  std::string unicode8 = kDefaultUnicode8;
  std::string sheet, table_path, dump_path;
  const std::map<std::string, std::string*> options = {
      {"--cp437-8x8", &code_page8}, {"--cp437-8x14", &code_page14}, {"--cp437-8x16", &code_page16},
      {"--unicode-8x8", &unicode8}, {"--table", &table_path},        {"--dump", &dump_path},
  };
  // Other code pages' fonts: the code page, and the file.
  std::vector<std::pair<int, std::string>> other_code_pages;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--code-page") {
      if (++i == argc) return usage();
      const std::string given = argv[i];
      const std::size_t equals = given.find('=');
      if (equals == std::string::npos || equals == 0 || given.find_first_not_of("0123456789") != equals ||
          equals > 5 || equals + 1 == given.size())
        return usage();
      other_code_pages.emplace_back(std::stoi(given.substr(0, equals)), given.substr(equals + 1));
    } else if (auto option = options.find(arg); option != options.end()) {
      if (++i == argc) return usage();
      *option->second = argv[i];
    } else if (!arg.empty() && arg[0] == '-') {
      return usage();
    } else if (sheet.empty()) {
      sheet = arg;
    } else {
      return usage();
    }
  }
  const bool tables = !table_path.empty() || !dump_path.empty();
  if (sheet.empty() && !tables) return usage();
  try {
    // Every font is read before anything is written.
    const std::vector<Glyph> cp437 = cp437_glyphs(load_code_page_font(code_page8, kCell), kCell);
    const UnicodeFont unicode = load_unicode_font(unicode8);
    const std::vector<Glyph> tall_cp437 =
        tables ? cp437_glyphs(load_code_page_font(code_page16, kTallCell), kTallCell) : std::vector<Glyph>{};
    CodePageSet code_pages;
    if (tables) {
      code_pages[437][kCell] = cp437;
      code_pages[437][kEgaCell] = cp437_glyphs(load_code_page_font(code_page14, kEgaCell), kEgaCell);
      code_pages[437][kTallCell] = tall_cp437;
      for (const auto& [code_page, path] : other_code_pages) {
        if (code_page == 437) throw Failure("code page 437 is made from --cp437-8xN fonts, not " + path);
        for (auto& [height, glyphs] : load_code_page_fonts(path, code_page)) {
          std::printf("fontgen: code page %d at 8x%d from %s\n", code_page, height, base_name(path).c_str());
          code_pages[code_page][height] = std::move(glyphs);
        }
      }
    }
    GlyphChoice choice(cp437, unicode);
    if (!sheet.empty()) write_png(sheet, build_sheet(choice), kSheetWidth, kSheetHeight);
    if (tables) {
      const Table table = build_table(cp437, choice);
      const Table tall_table = build_tall_table(tall_cp437);
      const std::string fonts = base_name(code_page8) + ", " + base_name(code_page16) + " and " + base_name(unicode8);
      if (!table_path.empty()) write_file(table_path, table_source(table, tall_table, code_pages, fonts));
      if (!dump_path.empty()) write_file(dump_path, table_dump(table, tall_table));
    }
  } catch (const std::exception& failure) {
    std::fflush(stdout);
    std::fprintf(stderr, "fontgen: %s\n", failure.what());
    return 1;
  }
  return 0;
}
