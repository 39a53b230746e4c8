// Tests for fontgen and the committed terminal8x8_gs_tc.png, read back through libtcod.
#include <gtest/gtest.h>
#include <libtcod/image.hpp>
#include <libtcod/tileset.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kDebianFont = "/usr/share/consolefonts/Uni2-VGA8.psf.gz";

std::vector<unsigned char> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A scratch directory of the test's own, removed afterwards.
class Fontgen : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("fontgen_test_" + std::string(info->name()) + "_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  struct Run {
    int exit_code;  // -1 if the program did not exit normally
    std::string stderr_text;
  };

  Run run_fontgen(const std::string& arguments) {
    const fs::path err = dir_ / "stderr.txt";
    const std::string command =
        std::string("'") + FONTGEN_EXE + "' " + arguments + " >/dev/null 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    const auto text = read_bytes(err);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(text.begin(), text.end())};
  }

  fs::path dir_;
};

TEST_F(Fontgen, RegeneratesTheCommittedSheetPixelForPixel) {
  const fs::path fresh = dir_ / "sheet.png";
  const Run run = run_fontgen("'" + fresh.string() + "'");
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;

  // 8-bit greyscale without alpha: width 256 and height 64, bit depth 8, colour type 0.
  const auto committed_bytes = read_bytes(FONTGEN_SHEET);
  ASSERT_GE(committed_bytes.size(), 33u);
  const std::vector<unsigned char> header(committed_bytes.begin() + 12, committed_bytes.begin() + 26);
  EXPECT_EQ(header, (std::vector<unsigned char>{'I', 'H', 'D', 'R', 0, 0, 1, 0, 0, 0, 0, 64, 8, 0}));

  TCODImage committed(FONTGEN_SHEET);
  TCODImage regenerated(fresh.string().c_str());
  int width = 0, height = 0, fresh_width = 0, fresh_height = 0;
  committed.getSize(&width, &height);
  regenerated.getSize(&fresh_width, &fresh_height);
  ASSERT_EQ(width, 256);
  ASSERT_EQ(height, 64);
  ASSERT_EQ(fresh_width, width);
  ASSERT_EQ(fresh_height, height);
  int differing = 0, neither_black_nor_white = 0, lit_in_unused_tiles = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const TCODColor a = committed.getPixel(x, y);
      const TCODColor b = regenerated.getPixel(x, y);
      if (a.r != b.r || a.g != b.g || a.b != b.b) ++differing;
      const bool black = a.r == 0 && a.g == 0 && a.b == 0;
      const bool white = a.r == 255 && a.g == 255 && a.b == 255;
      if (!black && !white) ++neither_black_nor_white;
      if (!black && TCOD_CHARMAP_TCOD[y / 8 * 32 + x / 8] == 0) ++lit_in_unused_tiles;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(neither_black_nor_white, 0);
  EXPECT_EQ(lit_in_unused_tiles, 0);
}

TEST_F(Fontgen, TcodLoadsTheSheetWithTrueGlyphs) {
  std::unique_ptr<TCOD_Tileset, decltype(&TCOD_tileset_delete)> tileset(
      TCOD_tileset_load(FONTGEN_SHEET, 32, 8, 256, TCOD_CHARMAP_TCOD), &TCOD_tileset_delete);
  ASSERT_NE(tileset, nullptr);
  ASSERT_EQ(TCOD_tileset_get_tile_width_(tileset.get()), 8);
  ASSERT_EQ(TCOD_tileset_get_tile_height_(tileset.get()), 8);

  // A tile as a picture, row by row, '#' where the foreground shows fully, '.' where not at all.
  auto picture = [&](int codepoint) {
    std::array<TCOD_ColorRGBA, 64> pixels{};
    EXPECT_EQ(TCOD_tileset_get_tile_(tileset.get(), codepoint, pixels.data()), TCOD_E_OK) << codepoint;
    std::string text;
    for (int i = 0; i < 64; ++i) {
      text += pixels[i].a == 255 ? '#' : pixels[i].a == 0 ? '.' : '?';
      if (i % 8 == 7) text += '\n';
    }
    return text;
  };
  std::string blank_tile;
  for (int row = 0; row < 8; ++row) blank_tile += "........\n";

  EXPECT_EQ(picture(0x2598),
            "####....\n####....\n####....\n####....\n........\n........\n........\n........\n");
  EXPECT_EQ(picture(0x2597),
            "........\n........\n........\n........\n....####\n....####\n....####\n....####\n");
  EXPECT_EQ(picture(0x259A),
            "####....\n####....\n####....\n####....\n....####\n....####\n....####\n....####\n");
  EXPECT_EQ(picture(' '), blank_tile);

  // Every other character of the layout has ink.
  for (int i = 0; i < 256; ++i) {
    const int codepoint = TCOD_CHARMAP_TCOD[i];
    if (codepoint == 0 || codepoint == ' ') continue;
    EXPECT_NE(picture(codepoint), blank_tile) << "U+" << std::hex << codepoint;
  }

  // The console font lends these characters the glyph of a look-alike; the sheet must not.
  const std::pair<int, int> distinct[] = {
      {0x2550, 0x2500}, {0x2551, 0x2502}, {0x2554, 0x250C}, {0x256C, 0x253C},
      {0x25B2, 0x2191}, {0x25BC, 0x2193}, {0x2610, '.'},    {0x2611, 'v'},
  };
  for (const auto& [codepoint, look_alike] : distinct)
    EXPECT_NE(picture(codepoint), picture(look_alike)) << "U+" << std::hex << codepoint;
}

TEST_F(Fontgen, RejectsMissingOrCorruptFontWithOneLineError) {
  const auto real = read_bytes(kDebianFont);
  ASSERT_GT(real.size(), 100u);
  const fs::path not_gzip = dir_ / "garbage.psf.gz";
  write_bytes(not_gzip, std::vector<unsigned char>(600, 0x5A));
  const fs::path truncated = dir_ / "truncated.psf.gz";
  write_bytes(truncated, std::vector<unsigned char>(real.begin(), real.begin() + real.size() / 2));

  for (const fs::path& font : {dir_ / "absent.psf.gz", not_gzip, truncated}) {
    const fs::path out = dir_ / "out.png";
    const Run run = run_fontgen("--font '" + font.string() + "' '" + out.string() + "'");
    EXPECT_EQ(run.exit_code, 1) << font;
    EXPECT_EQ(run.stderr_text.rfind("fontgen: ", 0), 0u) << run.stderr_text;
    EXPECT_EQ(run.stderr_text.find('\n'), run.stderr_text.size() - 1) << run.stderr_text;
    EXPECT_FALSE(fs::exists(out)) << font;
  }
}

// A console font of 512 glyphs made here, with a Unicode table, in the PSF1 layout: glyph g's
// rows are g, then the single bits 0x02 .. 0x40, then 255 - g, so that a glyph read from the wrong
// place, flipped or mirrored shows. Glyphs 0-255 stand for code page 437's characters (libtcod's
// map), with the entries below changed; 256 and up stand for the characters the entries name.
struct TinyGlyph {
  int glyph;
  std::vector<int> entry;  // the Unicode table's words for the glyph, without the final 0xFFFF
};
const TinyGlyph tiny_entries[] = {
    {127, {0x2302}},                      // the house: code 127 as code page 437 screens show it
    {205, {0x2212, 0x2550}},              // drawn for the minus sign; the double line only lent
    {256, {0x007F}},                      // the control character that code 127 must not show
    {257, {0x0416}},                      // a letter above 255
    {258, {0x0394, 0x2206}},              // drawn for delta, lent to the increment sign
    {259, {0x0101, 0xFFFE, 0x01E2, 0x0301}},  // a sequence names no single character
};

using Rows = std::array<unsigned, 8>;

Rows tiny_glyph(int g) {
  Rows rows{};
  rows[0] = static_cast<unsigned>(g) & 0xFF;
  for (int r = 1; r < 7; ++r) rows[r] = 1u << r;
  rows[7] = 255u - (static_cast<unsigned>(g) & 0xFF);
  return rows;
}

void write_tiny_font(const fs::path& path) {
  std::vector<unsigned char> font = {0x36, 0x04, 0x03, 8};  // 512 glyphs and a Unicode table, 8 high
  for (int g = 0; g < 512; ++g) {
    for (const unsigned row : tiny_glyph(g)) font.push_back(static_cast<unsigned char>(row));
  }
  for (int g = 0; g < 512; ++g) {
    std::vector<int> entry;
    if (g < 256) entry = {TCOD_CHARMAP_CP437[g]};
    for (const TinyGlyph& t : tiny_entries) {
      if (t.glyph == g) entry = t.entry;
    }
    entry.push_back(0xFFFF);
    for (const int word : entry) {
      font.push_back(static_cast<unsigned char>(word & 0xFF));
      font.push_back(static_cast<unsigned char>(word >> 8));
    }
  }
  gzFile out = gzopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(gzwrite(out, font.data(), static_cast<unsigned>(font.size())), static_cast<int>(font.size()));
  ASSERT_EQ(gzclose(out), Z_OK);
}

std::string hex(const Rows& rows) {
  std::string text;
  char byte[3];
  for (const unsigned row : rows) {
    std::snprintf(byte, sizeof byte, "%02x", row);
    text += byte;
  }
  return text;
}

TEST_F(Fontgen, TableFromAFontMadeHereIsTheOneWrittenOutByHand) {
  const fs::path font = dir_ / "tiny.psf.gz";
  write_tiny_font(font);
  const fs::path dump = dir_ / "table.txt";
  const Run run = run_fontgen("--font '" + font.string() + "' --dump '" + dump.string() + "'");
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  std::map<int, std::string> table;
  std::istringstream in([&] {
    const auto bytes = read_bytes(dump);
    return std::string(bytes.begin(), bytes.end());
  }());
  int code = 0;
  std::string rows;
  while (in >> code >> rows) ASSERT_TRUE(table.emplace(code, rows).second) << "code " << code << " twice";

  // Codes 0-255 show glyph `code` of the font, except these.
  std::map<int, std::string> expected;
  for (int c = 0; c < 256; ++c) expected[c] = hex(tiny_glyph(c));
  expected[127] = hex(tiny_glyph(127));                               // the house, not glyph 256
  expected[205] = "000000ff00ff0000";                                 // the double line drawn by fontgen
  // Above 255: every character the font's table names, its own glyph or a lent one.
  expected[0x2212] = hex(tiny_glyph(205));
  expected[0x2302] = hex(tiny_glyph(127));
  expected[0x0416] = hex(tiny_glyph(257));
  expected[0x0394] = hex(tiny_glyph(258));
  expected[0x2206] = hex(tiny_glyph(258));
  expected[0x0101] = hex(tiny_glyph(259));
  for (int c = 0; c < 256; ++c) {
    const int cp = TCOD_CHARMAP_CP437[c];
    if (cp > 255 && c != 127 && c != 205) expected[cp] = hex(tiny_glyph(c));
  }

  for (const auto& [c, want] : expected) {
    const auto got = table.find(c);
    ASSERT_NE(got, table.end()) << "code " << c << " (0x" << std::hex << c << ") is missing";
    EXPECT_EQ(got->second, want) << "code " << c << " (0x" << std::hex << c << ")";
  }
  EXPECT_EQ(table.count(0x01E2), 0u) << "a character named only in a sequence has a glyph";
  // Anything else is a character fontgen draws itself, never a glyph of the font.
  std::map<std::string, int> font_glyphs;
  for (int g = 0; g < 512; ++g) font_glyphs[hex(tiny_glyph(g))] = g;
  for (const auto& [c, got] : table) {
    if (expected.count(c)) continue;
    EXPECT_GT(c, 255) << "code " << c;
    EXPECT_EQ(font_glyphs.count(got), 0u) << "code 0x" << std::hex << c << " has glyph " << std::dec
                                          << font_glyphs[got] << " of a font that does not name it";
  }
}

}  // namespace
