// glyph2png's fonts by SAUCE name: -f's built-in fonts, and the PNG of a file whose record names one.
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "builtin_glyphs.hpp"
#include "convert.hpp"
#include "glyphs.hpp"
#include "said.hpp"

namespace glyph2png {
namespace {

namespace fs = std::filesystem;
using consoleart::Why;

constexpr int glyphs_in_font = 256;

// A PSF1 console font's 256 glyphs in code-page order, read here from console-data's file.
std::vector<std::uint8_t> console_font(const std::string& name, int height) {
  const std::string path = "/usr/share/consolefonts/" + name;
  gzFile file = gzopen(path.c_str(), "rb");
  EXPECT_NE(file, nullptr) << path;
  if (file == nullptr) return {};
  std::vector<std::uint8_t> bytes(4 + static_cast<std::size_t>(glyphs_in_font) * height);
  const int got = gzread(file, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(file);
  EXPECT_EQ(got, static_cast<int>(bytes.size())) << path;
  EXPECT_EQ(bytes[3], height) << path;
  return std::vector<std::uint8_t>(bytes.begin() + 4, bytes.end());
}

// Code page 437's three codes where console-data's code page 865 font holds other letters.
bool cp865_not_cp437(int code) { return code == 0x9B || code == 0x9D || code == 0xAF; }

TEST(NamedFont, FontOptionTakesBuiltInFontsBySauceName) {
  const struct {
    const char* name;
    const char* file;
    int height;
    bool cp437;  // the file is code page 865's, whose three codes are left out
  } cases[] = {
      {"8x14", "cp865-8x14.psf.gz", 14, true},         {"IBM EGA", "cp865-8x14.psf.gz", 14, true},
      {"IBM VGA", "cp865-8x16.psf.gz", 16, true},      {"IBM VGA50", "cp865-8x8.psf.gz", 8, true},
      {"IBM VGA 866", "cp866-8x16.psf.gz", 16, false}, {"IBM EGA 850", "cp850-8x14.psf.gz", 14, false},
      {"ibm vga50 857", "cp857-8x8.psf.gz", 8, false}, {"IBM VGA 865", "cp865-8x16.psf.gz", 16, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(names_builtin_font(c.name));
    const consoleart::Result<std::shared_ptr<const GlyphSource>> loaded = load_font(c.name);
    ASSERT_EQ(said(loaded), "");
    const GlyphSource& glyphs = **loaded;
    ASSERT_TRUE(glyphs.coverage());
    EXPECT_EQ(glyphs.width(), 8);
    ASSERT_EQ(glyphs.height(), c.height);
    const std::vector<std::uint8_t> want = console_font(c.file, c.height);
    ASSERT_FALSE(want.empty());
    std::vector<int> differ;
    for (int code = 0; code < glyphs_in_font; ++code) {
      CoverageRows rows{};
      EXPECT_TRUE(glyphs.coverage_of(code, rows)) << code;
      if (c.cp437 && cp865_not_cp437(code)) continue;
      if (!std::equal(rows.begin(), rows.begin() + c.height, want.begin() + code * c.height)) differ.push_back(code);
    }
    EXPECT_EQ(differ, std::vector<int>{});
  }
  // CP437's 8 x 14 has ¢, ¥ and », and the characters above 255 that code page 437 has.
  const consoleart::Result<std::shared_ptr<const GlyphSource>> ega = load_font("8x14");
  ASSERT_EQ(said(ega), "");
  CoverageRows cent{}, cent_by_unicode{}, block{}, block_by_unicode{};
  EXPECT_TRUE((*ega)->coverage_of(0x9B, cent));
  EXPECT_TRUE((*ega)->coverage_of(0xA2, cent_by_unicode));
  EXPECT_TRUE((*ega)->coverage_of(219, block));
  EXPECT_TRUE((*ega)->coverage_of(0x2588, block_by_unicode));
  EXPECT_EQ(block, block_by_unicode);
  const std::vector<std::uint8_t> cp865 = console_font("cp865-8x14.psf.gz", 14);
  EXPECT_FALSE(std::equal(cent.begin(), cent.begin() + 14, cp865.begin() + 0x9B * 14)) << "ø, not ¢";
  CoverageRows none{};
  EXPECT_FALSE((*ega)->coverage_of(0x4E00, none));
}

TEST(NamedFont, FontOptionRefusesNamesNotBuiltIn) {
  for (const char* name : {"IBM VGA 862", "IBM VGA25G", "IBM CGA", "Amiga Topaz 1+", "C64 PETSCII shifted"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(names_builtin_font(name));
    const consoleart::Result<std::shared_ptr<const GlyphSource>> loaded = load_font(name);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.reason().why, Why::refused);
    EXPECT_NE(loaded.reason().text.find(std::string("'") + name + "' is not built in"), std::string::npos)
        << loaded.reason().text;
    EXPECT_NE(loaded.reason().text.find("IBM VGA 866"), std::string::npos) << loaded.reason().text;
  }
  EXPECT_FALSE(names_builtin_font("font.png"));
  EXPECT_FALSE(names_builtin_font("IBMVGA"));
}

class NamedFontFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "glyph2png-named-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  fs::path folder;
};

// A BIN of every code (32 columns, 8 rows; white on black) whose record names font, with TFlags.
std::string every_code_bin(const std::string& font, std::uint8_t flags) {
  std::string bytes;
  for (int code = 0; code < glyphs_in_font; ++code) {
    bytes += static_cast<char>(code);
    bytes += '\x0F';
  }
  std::string record = "SAUCE00" + std::string(35 + 20 + 20, ' ') + "20270103" + std::string(4, '\0');
  record += '\x05';  // BinaryText
  record += '\x10';  // 32 columns
  record += std::string(8, '\0');
  record += '\0';
  record += static_cast<char>(flags);
  std::string name = font;
  name.resize(22, '\0');
  return bytes + "\x1a" + record + name;
}

// The PNG's pixels are the console font's glyphs, at 8 and 9 pixels (the ninth column repeats the
// eighth for C0-DF only), and -f of the same name draws the same.
TEST_F(NamedFontFiles, APictureIsDrawnInTheFontItsRecordNames) {
  const struct {
    const char* name;
    const char* file;
    int height;
    std::uint8_t flags;
    int cell_width;
  } cases[] = {
      {"IBM EGA 850", "cp850-8x14.psf.gz", 14, 0x02, 8}, {"IBM EGA 850", "cp850-8x14.psf.gz", 14, 0x04, 9},
      {"IBM VGA 866", "cp866-8x16.psf.gz", 16, 0x04, 9}, {"IBM VGA50 865", "cp865-8x8.psf.gz", 8, 0x02, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << ", " << c.cell_width << " pixels");
    const std::string art = (folder / "art.bin").string();
    std::ofstream(art, std::ios::binary) << every_code_bin(c.name, c.flags);
    const std::vector<std::uint8_t> font = console_font(c.file, c.height);
    Reading given;
    given.font_given = true;
    const consoleart::Result<std::shared_ptr<const GlyphSource>> named = load_font(c.name);
    ASSERT_EQ(said(named), "");
    std::vector<std::vector<std::uint8_t>> drawn;
    for (const Reading& reading : {Reading{}, given}) {
      const std::string out = (folder / "out.png").string();
      const Outcome outcome = convert(art, out, 1, reading, reading.font_given ? **named : builtin_8x8());
      ASSERT_EQ(said(outcome.status), "");
      EXPECT_EQ(outcome.warning, "");
      png_image image{};
      image.version = PNG_IMAGE_VERSION;
      ASSERT_TRUE(png_image_begin_read_from_file(&image, out.c_str()));
      image.format = PNG_FORMAT_GRAY;
      std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
      ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
      ASSERT_EQ(image.width, static_cast<unsigned>(32 * c.cell_width));
      ASSERT_EQ(image.height, static_cast<unsigned>(8 * c.height));
      drawn.push_back(pixels);
    }
    EXPECT_TRUE(drawn[0] == drawn[1]) << "-f " << c.name << " draws another picture";
    int wrong = 0;
    for (int code = 0; code < glyphs_in_font && wrong < 5; ++code) {
      for (int y = 0; y < c.height; ++y) {
        const std::uint8_t row = font[static_cast<std::size_t>(code) * c.height + y];
        for (int x = 0; x < c.cell_width; ++x) {
          const bool lit = x < 8 ? (row & (0x80 >> x)) != 0 : (code >= 0xC0 && code <= 0xDF && (row & 1));
          const std::size_t at = static_cast<std::size_t>((code / 32 * c.height + y) * 32 * c.cell_width +
                                                          code % 32 * c.cell_width + x);
          if ((drawn[0][at] > 128) != lit) {
            ADD_FAILURE() << "code " << code << " pixel " << x << ", " << y;
            ++wrong;
            y = c.height;
            break;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace glyph2png
