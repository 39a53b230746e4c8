// Tests for fontgen and the committed terminal8x8_gs_tc.png, read back through libtcod.
#include <gtest/gtest.h>
#include <libtcod/image.hpp>
#include <libtcod/tileset.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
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

}  // namespace
