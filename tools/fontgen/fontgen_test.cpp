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

constexpr const char* kUnicodeFont = "/usr/share/consolefonts/Uni2-VGA8.psf.gz";
constexpr const char* kVgaFont8 = "/usr/share/consolefonts/cp865-8x8.psf.gz";
constexpr const char* kVgaFont16 = "/usr/share/consolefonts/cp865-8x16.psf.gz";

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
  // Code page 437's characters are the IBM VGA's: its triangles, its double lines.
  EXPECT_EQ(picture(0x25B2),
            "........\n...##...\n..####..\n.######.\n########\n########\n........\n........\n");
  EXPECT_EQ(picture(0x2554),
            "........\n........\n..######\n..##....\n..##.###\n..##.##.\n..##.##.\n..##.##.\n");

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
  const auto real = read_bytes(kUnicodeFont);
  ASSERT_GT(real.size(), 100u);
  const fs::path not_gzip = dir_ / "garbage.psf.gz";
  write_bytes(not_gzip, std::vector<unsigned char>(600, 0x5A));
  const fs::path truncated = dir_ / "truncated.psf.gz";
  write_bytes(truncated, std::vector<unsigned char>(real.begin(), real.begin() + real.size() / 2));
  const fs::path absent = dir_ / "absent.psf.gz";

  const struct {
    const char* option;
    fs::path font;
    const char* why;  // found in the message
  } cases[] = {
      {"--unicode-8x8", absent, "cannot open"},
      {"--unicode-8x8", not_gzip, "not a PSF1 console font"},
      {"--unicode-8x8", truncated, "cannot decompress"},
      {"--unicode-8x8", kVgaFont8, "no Unicode table"},
      {"--unicode-8x8", kVgaFont16, "need 8x8"},
      {"--cp437-8x8", absent, "cannot open"},
      {"--cp437-8x8", not_gzip, "not a PSF1 console font"},
      {"--cp437-8x8", kVgaFont16, "need 8x8"},
      {"--cp437-8x8", kUnicodeFont, "need 256 in code page order"},
      {"--cp437-8x16", kVgaFont8, "need 8x16"},
      {"--cp437-8x16", truncated, "cannot decompress"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.option << " " << c.font);
    const fs::path out = dir_ / "out.png";
    const fs::path dump = dir_ / "out.txt";
    const Run run = run_fontgen(std::string(c.option) + " '" + c.font.string() + "' --dump '" + dump.string() +
                                "' '" + out.string() + "'");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.stderr_text.rfind("fontgen: ", 0), 0u) << run.stderr_text;
    EXPECT_EQ(run.stderr_text.find('\n'), run.stderr_text.size() - 1) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find(c.why), std::string::npos) << run.stderr_text;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(dump));
  }
}

// Fonts made here in the PSF1 layout, each glyph's rows telling which font and glyph it is, so that
// a glyph read from the wrong font or place, flipped or mirrored shows: the code-page fonts' glyph g
// has rows g, then the row numbers, then 255 - g; the Unicode font's glyph g rows g, 0xA5, the
// single bits 0x04 .. 0x40, then 255 - g.
using Rows = std::vector<unsigned>;

Rows code_page_glyph(int g, int height) {
  Rows rows(static_cast<std::size_t>(height));
  rows[0] = static_cast<unsigned>(g);
  for (int r = 1; r < height - 1; ++r) rows[r] = static_cast<unsigned>(r);
  rows[height - 1] = 255u - static_cast<unsigned>(g);
  return rows;
}

Rows unicode_glyph(int g) {
  Rows rows(8);
  rows[0] = static_cast<unsigned>(g);
  rows[1] = 0xA5;
  for (int r = 2; r < 7; ++r) rows[r] = 1u << r;
  rows[7] = 255u - static_cast<unsigned>(g);
  return rows;
}

// The Unicode font's table: the words of each glyph's entry, without the final 0xFFFF; glyphs not
// listed have an empty entry.
struct TinyEntry {
  int glyph;
  std::vector<int> entry;
};
const TinyEntry tiny_entries[] = {
    {0, {0x0416}},                          // a letter that code page 437 lacks
    {1, {0x0394, 0x2206}},                  // drawn for delta, lent to the increment sign
    {2, {0x03A3, 0x2211}},                  // drawn for sigma, which code page 437 has; lent to the sum sign
    {3, {0x2588}},                          // the full block, which code page 437 has
    {4, {0x0101, 0xFFFE, 0x01E2, 0x0301}},  // a sequence names no single character
    {5, {0x2598}},                          // a quadrant, which fontgen draws where a font has none
    {6, {0x0041}},                          // a character below 256: the codes there are code page 437's
};

void write_gzip(const fs::path& path, const std::vector<unsigned char>& bytes) {
  gzFile out = gzopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
  ASSERT_EQ(gzclose(out), Z_OK);
}

void write_code_page_font(const fs::path& path, int height) {
  std::vector<unsigned char> font = {0x36, 0x04, 0x00, static_cast<unsigned char>(height)};  // 256 glyphs, no table
  for (int g = 0; g < 256; ++g) {
    for (const unsigned row : code_page_glyph(g, height)) font.push_back(static_cast<unsigned char>(row));
  }
  write_gzip(path, font);
}

void write_unicode_font(const fs::path& path) {
  std::vector<unsigned char> font = {0x36, 0x04, 0x02, 8};  // 256 glyphs and a Unicode table, 8 high
  for (int g = 0; g < 256; ++g) {
    for (const unsigned row : unicode_glyph(g)) font.push_back(static_cast<unsigned char>(row));
  }
  for (int g = 0; g < 256; ++g) {
    std::vector<int> entry;
    for (const TinyEntry& t : tiny_entries) {
      if (t.glyph == g) entry = t.entry;
    }
    entry.push_back(0xFFFF);
    for (const int word : entry) {
      font.push_back(static_cast<unsigned char>(word & 0xFF));
      font.push_back(static_cast<unsigned char>(word >> 8));
    }
  }
  write_gzip(path, font);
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

// Code page 437's ¢, ¥ and », which the VGA fonts (code page 865) hold no glyph for, as drawn by
// hand: 8 x 8 and 8 x 16 rows in hex.
const struct {
  int code;
  const char* rows8;
  const char* rows16;
} drawn_cp437[] = {
    {0x9B, "18187ec0c07e1818", "000018187cc6c0c0c0c67c1818000000"},
    {0x9D, "66663c7e187e1800", "00006666663c187e187e181800000000"},
    {0xAF, "00cc663366cc0000", "0000000000d86c366cd8000000000000"},
};

TEST_F(Fontgen, TablesFromFontsMadeHereAreTheOnesWrittenOutByHand) {
  const fs::path font8 = dir_ / "cp8.psf.gz", font16 = dir_ / "cp16.psf.gz", unicode = dir_ / "uni.psf.gz";
  write_code_page_font(font8, 8);
  write_code_page_font(font16, 16);
  write_unicode_font(unicode);
  const fs::path dump = dir_ / "table.txt";
  const Run run = run_fontgen("--cp437-8x8 '" + font8.string() + "' --cp437-8x16 '" + font16.string() +
                              "' --unicode-8x8 '" + unicode.string() + "' --dump '" + dump.string() + "'");
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  std::map<int, std::string> table, tall_table;
  std::istringstream in([&] {
    const auto bytes = read_bytes(dump);
    return std::string(bytes.begin(), bytes.end());
  }());
  std::string size, rows;
  int code = 0;
  while (in >> size >> code >> rows) {
    ASSERT_TRUE(size == "8x8" || size == "8x16") << size;
    ASSERT_TRUE((size == "8x8" ? table : tall_table).emplace(code, rows).second) << size << " code " << code << " twice";
  }

  // Codes 0-255 show glyph `code` of the code-page font of their size, except the three drawn ones;
  // above 255, code page 437's characters show the glyph of their code.
  std::map<int, std::string> expected, tall_expected;
  for (int c = 0; c < 256; ++c) {
    expected[c] = hex(code_page_glyph(c, 8));
    tall_expected[c] = hex(code_page_glyph(c, 16));
  }
  for (const auto& d : drawn_cp437) {
    expected[d.code] = d.rows8;
    tall_expected[d.code] = d.rows16;
  }
  for (int c = 0; c < 256; ++c) {
    const int cp = c == 127 ? 0x2302 : TCOD_CHARMAP_CP437[c];  // CP437 screens show 127 as a house
    if (cp > 255) {
      expected[cp] = expected[c];
      tall_expected[cp] = tall_expected[c];
    }
  }
  // The Unicode font serves the 8 x 8 characters that code page 437 lacks, with its own glyph or a lent
  // one; a glyph lent from a code page 437 character is that character's from the code-page font.
  expected[0x0416] = hex(unicode_glyph(0));
  expected[0x0394] = hex(unicode_glyph(1));
  expected[0x2206] = hex(unicode_glyph(1));
  expected[0x2211] = hex(code_page_glyph(228, 8));
  expected[0x0101] = hex(unicode_glyph(4));
  expected[0x2598] = hex(unicode_glyph(5));
  ASSERT_EQ(expected[0x03A3], hex(code_page_glyph(228, 8)));
  ASSERT_EQ(expected[0x2588], hex(code_page_glyph(219, 8)));

  for (const auto& [c, want] : expected) {
    const auto got = table.find(c);
    ASSERT_NE(got, table.end()) << "8x8 code " << c << " (0x" << std::hex << c << ") is missing";
    EXPECT_EQ(got->second, want) << "8x8 code " << c << " (0x" << std::hex << c << ")";
  }
  EXPECT_EQ(table.count(0x01E2), 0u) << "a character named only in a sequence has a glyph";
  // Anything else is a character fontgen draws itself, never a glyph of a font.
  std::map<std::string, std::string> font_glyphs;
  for (int g = 0; g < 256; ++g) {
    font_glyphs[hex(code_page_glyph(g, 8))] = "code-page glyph " + std::to_string(g);
    font_glyphs[hex(unicode_glyph(g))] = "Unicode font glyph " + std::to_string(g);
  }
  for (const auto& [c, got] : table) {
    if (expected.count(c)) continue;
    EXPECT_GT(c, 255) << "code " << c;
    EXPECT_EQ(font_glyphs.count(got), 0u) << "code 0x" << std::hex << c << " has " << font_glyphs[got]
                                          << " of a font that does not name it";
  }
  EXPECT_EQ(tall_table, tall_expected);
}

// Other code pages: a PSF1 font of 256 glyphs or a DOS code-page file for each, refused as the
// code-page fonts are when they are none, and each font they hold in the table.
TEST_F(Fontgen, CodePageFontsAreCheckedAndEachHeightTabled) {
  const fs::path dos = "/usr/share/consolefonts/737.cp";
  const auto dos_bytes = read_bytes(dos);
  ASSERT_GT(dos_bytes.size(), 9000u);
  const fs::path cut = dir_ / "cut.cp";
  write_bytes(cut, std::vector<unsigned char>(dos_bytes.begin(), dos_bytes.begin() + 5000));
  const fs::path absent = dir_ / "absent.psf.gz";
  const struct {
    std::string argument;
    const char* why;  // found in the message; "" for the usage
  } cases[] = {
      {"850", ""},
      {"=" + std::string(kVgaFont8), ""},
      {"x50=" + std::string(kVgaFont8), ""},
      {"850=", ""},
      {"850=" + absent.string(), "cannot open"},
      {"850=" + std::string(kUnicodeFont), "need 256 in code page order"},
      {"738=" + dos.string(), "holds code page 737, not 738"},
      {"737=" + cut.string(), "truncated"},
      {"437=" + std::string(kVgaFont8), "made from --cp437-8xN fonts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    const fs::path table = dir_ / "table.cpp";
    const Run run = run_fontgen("--code-page '" + c.argument + "' --table '" + table.string() + "'");
    EXPECT_EQ(run.exit_code, 1);
    if (*c.why == '\0') {
      EXPECT_EQ(run.stderr_text.rfind("usage: fontgen", 0), 0u) << run.stderr_text;
    } else {
      EXPECT_EQ(run.stderr_text.rfind("fontgen: ", 0), 0u) << run.stderr_text;
      EXPECT_EQ(run.stderr_text.find('\n'), run.stderr_text.size() - 1) << run.stderr_text;
      EXPECT_NE(run.stderr_text.find(c.why), std::string::npos) << run.stderr_text;
    }
    EXPECT_FALSE(fs::exists(table));
  }

  const fs::path table = dir_ / "table.cpp";
  const Run run = run_fontgen("--code-page 737=" + dos.string() + " --code-page 850=" +
                              "/usr/share/consolefonts/cp850-8x14.psf.gz --table '" + table.string() + "'");
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  const auto bytes = read_bytes(table);
  const std::string source(bytes.begin(), bytes.end());
  for (const char* entry : {"{437, 8, code_page_437_8x8}", "{437, 14, code_page_437_8x14}", "{437, 16, code_page_437_8x16}",
                            "{737, 8, code_page_737_8x8}", "{737, 14, code_page_737_8x14}", "{737, 16, code_page_737_8x16}",
                            "{850, 14, code_page_850_8x14}"}) {
    EXPECT_NE(source.find(entry), std::string::npos) << entry;
  }
  EXPECT_EQ(source.find("{850, 8,"), std::string::npos);
}

}  // namespace
