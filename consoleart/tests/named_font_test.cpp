// The fonts SAUCE names, through the trial load as the programs read them, against Debian's console fonts.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libtcod.hpp>

#include "builtin_glyphs.hpp"
#include "named_font.hpp"
#include "read_art.hpp"
#include "test_files.hpp"

namespace consoleart {
namespace {

namespace sc = consoleart::scene;

constexpr CellLimit any_picture{2048, 2048};
constexpr const char* consolefonts = "/usr/share/consolefonts/";
constexpr int glyphs_in_font = 256;
// A BIN of every code: 32 columns (SAUCE's FileType 16 is half the width), 8 rows.
constexpr int bin_columns = 32;
constexpr std::uint8_t bin_file_type = bin_columns / 2;
constexpr std::uint8_t character_type = 1, binary_text_type = 5;
constexpr std::uint8_t nine_pixels_flag = 0x04;

// A console font's 256 glyphs, glyph g's row y at g * height + y.
using FontRows = std::vector<std::uint8_t>;

// The glyphs of a PSF1 console font of 256 glyphs in code-page order, read here from the file.
FontRows psf1_rows(const std::string& name, int height) {
  const std::string bytes = testing::gunzip(testing::read_bytes(consolefonts + name));
  EXPECT_GE(bytes.size(), 4u);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), 0x36);
  EXPECT_EQ(static_cast<int>(static_cast<std::uint8_t>(bytes[3])), height);
  return FontRows(bytes.begin() + 4, bytes.begin() + 4 + glyphs_in_font * height);
}

// The glyphs of one height in a DOS code-page file (NNN.cp): a 28-byte entry header, a 6-byte
// font header, then each font's 6-byte header (height first) and its glyphs.
FontRows dos_code_page_rows(const std::string& name, int height) {
  const std::string bytes = testing::read_bytes(consolefonts + name);
  std::size_t at = 28 + 6;
  while (at + 6 <= bytes.size()) {
    const int font_height = static_cast<std::uint8_t>(bytes[at]);
    at += 6;
    const std::size_t size = static_cast<std::size_t>(glyphs_in_font) * font_height;
    if (font_height == height) return FontRows(bytes.begin() + at, bytes.begin() + at + size);
    at += size;
  }
  ADD_FAILURE() << name << " has no font " << height << " rows high";
  return {};
}

// Code page 437's glyphs as the programs carry them: console-data's code page 865 font, whose
// 9B, 9D and AF are another code page's letters; those three are left out of the comparison.
bool cp865_not_cp437(int code) { return code == 0x9B || code == 0x9D || code == 0xAF; }

// A SAUCE record after the EOF byte.
std::string sauce(std::uint8_t data_type, std::uint8_t file_type, const std::string& font, std::uint8_t flags = 0) {
  std::string record = "SAUCE00";
  record += std::string(35, ' ') + std::string(20, ' ') + std::string(20, ' ') + "20270103";
  record += std::string(4, '\0');
  record += static_cast<char>(data_type);
  record += static_cast<char>(file_type);
  record += std::string(8, '\0');
  record += '\0';
  record += static_cast<char>(flags);
  std::string name = font.substr(0, 22);
  name.resize(22, '\0');
  record += name;
  return "\x1a" + record;
}

// Every code once, light grey on black, then the record.
std::string every_code_bin(const std::string& font, std::uint8_t flags = 0) {
  std::string cells;
  for (int code = 0; code < glyphs_in_font; ++code) {
    cells += static_cast<char>(code);
    cells += '\x07';
  }
  return cells + sauce(binary_text_type, bin_file_type, font, flags);
}

struct Loaded {
  Art art;
  const sc::Canvas* canvas = nullptr;
};

Loaded load(const std::string& name, const std::string& bytes, std::optional<Format> forced = std::nullopt) {
  testing::TempDir dir;
  const std::string file = dir.file(name);
  testing::write_bytes(file, bytes);
  tcod::ConsolePtr current{TCOD_console_new(1, 1)};
  Loaded loaded;
  loaded.art = read_art(current, file, choose(file, forced), any_picture);
  EXPECT_EQ(loaded.art.result.end, LoadEnd::loaded) << name;
  loaded.canvas = loaded.art.canvas.get();
  return loaded;
}

// The glyph rows the canvas draws code with: its font's, or the built-in VGA 8 x 16.
FontRows drawn_rows(const sc::Canvas& canvas) {
  FontRows rows;
  if (canvas.font_kind == sc::FontKind::file) {
    return FontRows(canvas.font.rows.begin(), canvas.font.rows.begin() + glyphs_in_font * canvas.font.height);
  }
  for (int code = 0; code < glyphs_in_font; ++code) {
    const auto glyph = builtin_font::glyph_8x16(code);
    rows.insert(rows.end(), glyph->begin(), glyph->end());
  }
  return rows;
}

int drawn_height(const sc::Canvas& canvas) {
  return canvas.font_kind == sc::FontKind::file ? canvas.font.height : builtin_font::tall_cell_height;
}

// The codes whose glyphs differ.
std::vector<int> codes_that_differ(const FontRows& got, const FontRows& want, int height, bool cp437) {
  std::vector<int> codes;
  for (int code = 0; code < glyphs_in_font; ++code) {
    if (cp437 && cp865_not_cp437(code)) continue;
    const std::size_t at = static_cast<std::size_t>(code) * height;
    if (!std::equal(got.begin() + at, got.begin() + at + height, want.begin() + at)) codes.push_back(code);
  }
  return codes;
}

struct FontCase {
  const char* name;      // as SAUCE writes it
  const char* file;      // the console font the glyphs must be
  int height;            // the cells' height
  bool builtin_vga;      // drawn with the built-in VGA 8 x 16, no font of the canvas's own
  const char* warning;   // the one warning, or "" for none
};

FontRows console_font(const FontCase& c) {
  const std::string file = c.file;
  if (file.size() > 3 && file.compare(file.size() - 3, 3, ".cp") == 0) return dos_code_page_rows(file, c.height);
  return psf1_rows(file, c.height);
}

void expect_font(const FontCase& c, const std::string& bytes, const std::string& file_name) {
  const Loaded loaded = load(file_name, bytes);
  ASSERT_NE(loaded.canvas, nullptr);
  const sc::Canvas& canvas = *loaded.canvas;
  ASSERT_EQ(canvas.width * canvas.height, glyphs_in_font);
  for (int code = 0; code < glyphs_in_font; ++code) {
    ASSERT_EQ(canvas.cells[static_cast<std::size_t>(code)].glyph, code);
  }
  EXPECT_EQ(canvas.font_kind == sc::FontKind::builtin_vga_8x16, c.builtin_vga);
  ASSERT_EQ(drawn_height(canvas), c.height);
  const bool cp437 = std::string(c.file).compare(0, 5, "cp865") == 0 && std::string(c.name).find("865") == std::string::npos;
  EXPECT_EQ(codes_that_differ(drawn_rows(canvas), console_font(c), c.height, cp437), std::vector<int>{});
  EXPECT_EQ(loaded.art.font_warning, c.warning);
  EXPECT_EQ(loaded.art.warnings().size(), std::string(c.warning).empty() ? 0u : 1u);
}

// Every IBM name whose font is carried, at its own height.
const FontCase carried[] = {
    {"IBM VGA", "cp865-8x16.psf.gz", 16, true, ""},
    {"IBM VGA 437", "cp865-8x16.psf.gz", 16, true, ""},
    {"IBM VGA50", "cp865-8x8.psf.gz", 8, false, ""},
    {"IBM EGA43", "cp865-8x8.psf.gz", 8, false, ""},
    {"IBM EGA", "cp865-8x14.psf.gz", 14, false, ""},
    {"IBM EGA 437", "cp865-8x14.psf.gz", 14, false, ""},
    {"IBM VGA 737", "737.cp", 16, false, ""},
    {"IBM EGA 737", "737.cp", 14, false, ""},
    {"IBM VGA50 737", "737.cp", 8, false, ""},
    {"IBM VGA 850", "cp850-8x16.psf.gz", 16, false, ""},
    {"IBM EGA 850", "cp850-8x14.psf.gz", 14, false, ""},
    {"IBM VGA50 850", "cp850-8x8.psf.gz", 8, false, ""},
    {"IBM EGA43 850", "cp850-8x8.psf.gz", 8, false, ""},
    {"IBM VGA 857", "cp857-8x16.psf.gz", 16, false, ""},
    {"IBM EGA 857", "cp857-8x14.psf.gz", 14, false, ""},
    {"IBM VGA50 857", "cp857-8x8.psf.gz", 8, false, ""},
    {"IBM VGA 865", "cp865-8x16.psf.gz", 16, false, ""},
    {"IBM EGA 865", "cp865-8x14.psf.gz", 14, false, ""},
    {"IBM VGA50 865", "cp865-8x8.psf.gz", 8, false, ""},
    {"IBM VGA 866", "cp866-8x16.psf.gz", 16, false, ""},
    {"ibm vga 866", "cp866-8x16.psf.gz", 16, false, ""},
};

TEST(NamedFont, EachCarriedIbmFontIsDrawnWithThatConsoleFontsGlyphsAtItsHeight) {
  for (const FontCase& c : carried) {
    SCOPED_TRACE(c.name);
    expect_font(c, every_code_bin(c.name), "codes.bin");
  }
}

// The fallbacks: "50", "25G", "43" dropped, EGA for VGA and back, the code page dropped.
TEST(NamedFont, FontsNotCarriedFallBackAndSayWhenTheCodePageIsLost) {
  const FontCase cases[] = {
      {"IBM EGA 866", "cp866-8x16.psf.gz", 16, false, ""},
      {"IBM VGA50 866", "cp866-8x16.psf.gz", 16, false, ""},
      {"IBM EGA43 866", "cp866-8x16.psf.gz", 16, false, ""},
      {"IBM VGA25G", "cp865-8x16.psf.gz", 16, true, ""},
      {"IBM VGA25G 850", "cp850-8x16.psf.gz", 16, false, ""},
      {"IBM VGA 862", "cp865-8x16.psf.gz", 16, true, "the font \"IBM VGA 862\" is not carried: drawn in IBM VGA"},
      {"IBM EGA 862", "cp865-8x14.psf.gz", 14, false, "the font \"IBM EGA 862\" is not carried: drawn in IBM EGA"},
      {"IBM VGA50 720", "cp865-8x8.psf.gz", 8, false,
       "the font \"IBM VGA50 720\" is not carried: drawn in IBM VGA50"},
      {"IBM VGA MIK", "cp865-8x16.psf.gz", 16, true, "the font \"IBM VGA MIK\" is not carried: drawn in IBM VGA"},
      {"Amiga Topaz 1+", "cp865-8x16.psf.gz", 16, true,
       "the font \"Amiga Topaz 1+\" is not carried: drawn in IBM VGA"},
      {"C64 PETSCII shifted", "cp865-8x16.psf.gz", 16, true,
       "the font \"C64 PETSCII shifted\" is not carried: drawn in IBM VGA"},
      {"", "cp865-8x16.psf.gz", 16, true, ""},
  };
  for (const FontCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_font(c, every_code_bin(c.name), "codes.bin");
  }
}

// An ANSI file's record (data type 1) names fonts too; the 9th column setting stays the file's.
TEST(NamedFont, AnAnsiFilesRecordNamesItsFont) {
  std::string art;
  for (int code = 0x20; code < 0x100; ++code) art += static_cast<char>(code);
  const Loaded loaded = load("text.ans", art + sauce(character_type, 1, "IBM EGA 850", nine_pixels_flag));
  ASSERT_NE(loaded.canvas, nullptr);
  EXPECT_EQ(loaded.canvas->font_kind, sc::FontKind::file);
  EXPECT_EQ(loaded.canvas->font.height, 14);
  EXPECT_EQ(loaded.canvas->cell_width, 9);
  EXPECT_EQ(loaded.canvas->font.rows, psf1_rows("cp850-8x14.psf.gz", 14));
  EXPECT_EQ(loaded.art.font_warning, "");
}

// XBin's own font wins over the name a character record gives, and so does an ADF's.
TEST(NamedFont, AFilesOwnFontWinsOverTheName) {
  const int height = 12;
  std::string xbin = "XBIN\x1a";
  xbin += std::string("\x02\x00\x01\x00", 4) + static_cast<char>(height) + static_cast<char>(0x02);
  std::string own_font;
  for (int i = 0; i < glyphs_in_font * height; ++i) own_font += static_cast<char>(i * 7 % 251);
  xbin += own_font + std::string("A\x07" "B\x07", 4);
  const Loaded with_font = load("own.xb", xbin + sauce(character_type, 0, "IBM VGA 866"), Format::xbin);
  ASSERT_NE(with_font.canvas, nullptr);
  EXPECT_EQ(with_font.canvas->font.height, height);
  EXPECT_EQ(with_font.canvas->font.rows, FontRows(own_font.begin(), own_font.end()));
  EXPECT_EQ(with_font.art.font_warning, "");

  std::string adf(1, '\x01');
  adf += std::string(192, '\x10');
  std::string adf_font;
  for (int i = 0; i < glyphs_in_font * 16; ++i) adf_font += static_cast<char>(i * 13 % 253);
  adf += adf_font;
  for (int x = 0; x < 80; ++x) adf += std::string("A\x07", 2);
  const Loaded artworx = load("own.adf", adf + sauce(binary_text_type, 40, "IBM VGA50 850"), Format::adf);
  ASSERT_NE(artworx.canvas, nullptr);
  EXPECT_EQ(artworx.canvas->font.height, 16);
  EXPECT_EQ(artworx.canvas->font.rows, FontRows(adf_font.begin(), adf_font.end()));
  EXPECT_EQ(artworx.art.font_warning, "");
}

// A picture cut short whose font is not carried says both, each once.
TEST(NamedFont, ACutPictureWithAMissingFontGivesBothWarnings) {
  testing::TempDir dir;
  const std::string file = dir.file("tall.ans");
  std::string art;
  for (int row = 0; row < 40; ++row) art += "row\r\n";
  testing::write_bytes(file, art + sauce(character_type, 1, "Amiga MicroKnight"));
  Choice choice = choose(file);
  choice.scene.most_cells = 80 * 10;
  tcod::ConsolePtr current{TCOD_console_new(1, 1)};
  const Art read = read_art(current, file, choice, any_picture);
  ASSERT_EQ(read.result.end, LoadEnd::loaded);
  const std::vector<std::string> lines = read.warnings();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(lines[0].empty());
  EXPECT_EQ(lines[1], "the font \"Amiga MicroKnight\" is not carried: drawn in IBM VGA");
}

TEST(NamedFont, FileStemsAreTheNameInLowerCaseWithDashes) {
  const struct {
    const char* name;
    const char* stem;
  } cases[] = {
      {"Amiga Topaz 1", "amiga-topaz-1"},       {"Amiga Topaz 1+", "amiga-topaz-1-plus"},
      {"Amiga P0T-NOoDLE", "amiga-p0t-noodle"}, {"Amiga MicroKnight+", "amiga-microknight-plus"},
      {"Amiga mOsOul", "amiga-mosoul"},         {"C64 PETSCII unshifted", "c64-petscii-unshifted"},
      {"Atari ATASCII", "atari-atascii"},       {"IBM VGA 862", "ibm-vga-862"},
      {"  IBM  VGA25G ", "ibm-vga25g"},         {"a/../b", "a-b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(font_file_stem(c.name), c.stem);
  }
}

// A reader of the test's own: the paths it was asked for, and a font 10 rows high of its own for
// each path it knows.
struct FakeReader {
  std::map<std::string, int> fonts;  // path -> a byte every row holds
  std::vector<std::string> asked;
  FontFileReader reader() {
    return [this](const std::string& path) -> Result<sc::Font> {
      asked.push_back(path);
      const auto found = fonts.find(path);
      if (found == fonts.end()) return failure(Why::refused, "not a font file");
      sc::Font font;
      font.height = 10;
      font.rows.assign(static_cast<std::size_t>(glyphs_in_font) * font.height, static_cast<std::uint8_t>(found->second));
      return font;
    };
  }
};

TEST(NamedFont, FontsNotCarriedAreReadFromTheUsersFolder) {
  const struct {
    const char* name;
    std::vector<std::string> files;  // in the folder; each a font unless it ends in ".bad"
    int row_byte;                    // the font drawn (its files' index + 1), 0 for none
    const char* warning;
  } cases[] = {
      {"Amiga Topaz 1+", {"amiga-topaz-1-plus.psf"}, 1, ""},
      {"Amiga Topaz 1+", {"amiga-topaz-1.psf.gz"}, 1, ""},
      {"Amiga Topaz 1+", {"amiga-topaz-1.f08", "amiga-topaz-1-plus.f16"}, 2, ""},
      {"Amiga Topaz 1", {"amiga-topaz-1-plus.psf"}, 0, "the font \"Amiga Topaz 1\" is not carried: drawn in IBM VGA"},
      {"Amiga P0T-NOoDLE", {"amiga-p0t-noodle.f16"}, 1, ""},
      {"IBM VGA 862", {"ibm-vga-862.psf"}, 1, ""},
      {"IBM VGA 866", {"ibm-vga-866.psf"}, 0, ""},  // carried: the folder is not looked in
      {"Atari ATASCII", {}, 0, "the font \"Atari ATASCII\" is not carried: drawn in IBM VGA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    FakeReader fake;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      testing::write_bytes(dir.file(c.files[i]), "font");
      fake.fonts[dir.file(c.files[i])] = static_cast<int>(i + 1);
    }
    const NamedFont named = named_font(c.name, dir.path(), fake.reader());
    EXPECT_EQ(named.warning, c.warning);
    if (c.row_byte == 0) {
      EXPECT_TRUE(!named.font || named.font->height != 10);
      continue;
    }
    ASSERT_TRUE(named.font.has_value());
    EXPECT_EQ(named.font->height, 10);
    EXPECT_EQ(named.font->rows.front(), c.row_byte);
  }
}

TEST(NamedFont, AFontFileThatDoesNotReadIsNamedInTheWarning) {
  testing::TempDir dir;
  testing::write_bytes(dir.file("amiga-mosoul.psf"), "junk");
  FakeReader fake;  // knows no font: every file is refused
  const NamedFont named = named_font("Amiga mOsOul", dir.path(), fake.reader());
  EXPECT_FALSE(named.font.has_value());
  EXPECT_EQ(named.warning, "the font \"Amiga mOsOul\" did not load from " + dir.file("amiga-mosoul.psf") +
                               ": not a font file: drawn in IBM VGA");
  EXPECT_EQ(fake.asked, std::vector<std::string>{dir.file("amiga-mosoul.psf")});
}

// The environment's variable, put back at the end of the scope.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) value_ = value;
  }
  ~SavedVariable() {
    if (value_) {
      setenv(name_, value_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  SavedVariable(const SavedVariable&) = delete;
  SavedVariable& operator=(const SavedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> value_;
};

TEST(NamedFont, TheUsersFolderIsUnderXdgDataHomeElseHome) {
  const SavedVariable data_home("XDG_DATA_HOME"), home("HOME");
  const struct {
    const char* data_home;  // nullptr: unset
    const char* home;
    const char* folder;
  } cases[] = {
      {"/data", "/home/u", "/data/glyph2png/fonts"},
      {nullptr, "/home/u", "/home/u/.local/share/glyph2png/fonts"},
      {"", "/home/u", "/home/u/.local/share/glyph2png/fonts"},
      {"relative", "/home/u", "/home/u/.local/share/glyph2png/fonts"},
      {nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.data_home ? c.data_home : "(unset)") << ", " << (c.home ? c.home : "(unset)"));
    if (c.data_home) setenv("XDG_DATA_HOME", c.data_home, 1); else unsetenv("XDG_DATA_HOME");
    if (c.home) setenv("HOME", c.home, 1); else unsetenv("HOME");
    EXPECT_EQ(user_font_folder(), c.folder);
  }
}

TEST(NamedFont, BuiltinNamesAreEachCodePageAtEachHeight) {
  const std::vector<std::string> names = builtin_font_names();
  const std::vector<std::string> want = {
      "IBM VGA50",     "IBM EGA",     "IBM VGA",     "IBM VGA50 737", "IBM EGA 737", "IBM VGA 737",
      "IBM VGA50 850", "IBM EGA 850", "IBM VGA 850", "IBM VGA50 857", "IBM EGA 857", "IBM VGA 857",
      "IBM VGA50 865", "IBM EGA 865", "IBM VGA 865", "IBM VGA 866"};
  EXPECT_EQ(names, want);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(builtin_named_font(name).has_value());
  }
  for (const char* name : {"IBM VGA 862", "IBM VGA25G", "IBM CGA", "Amiga Topaz 1", "IBM", "IBM VGA 850 x"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(builtin_named_font(name).has_value());
  }
}

}  // namespace
}  // namespace consoleart
