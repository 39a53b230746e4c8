// ANSI files as saved by terminals and editors, converted to PNG: the pixels their cells show.
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert.hpp"
#include "glyphs.hpp"

namespace glyph2png {
namespace {

namespace fs = std::filesystem;
using consoleart::scene::Wrap;

constexpr int cell_width_pixels = 8;
constexpr int cell_height_pixels = 16;  // the art scene's VGA cells

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  std::uint32_t at(int x, int y) const {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  }
};

class SceneText : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "glyph2png-scene-text-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  // The art written as NAME, converted with the built-in 8 x 16 glyphs, and decoded.
  Picture convert_art(const std::string& name, const std::string& art, Wrap wrap = Wrap::automatic) const {
    const fs::path file = folder / name;
    const fs::path png = folder / (name + ".png");
    std::ofstream(file, std::ios::binary) << art;
    Reading reading;
    reading.wrap = wrap;
    const Outcome outcome = convert(file.string(), png.string(), 1, reading, builtin_8x16());
    EXPECT_TRUE(outcome.status) << outcome.status.reason().text;
    std::ifstream in(png, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return picture;
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return Picture{};
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    return picture;
  }
  fs::path folder;
};

// Full blocks in the colours that OSC 4, ESC ] P and their resets leave: each cell's pixels are
// the colour in force when it was drawn, and the cells before a change keep theirs.
TEST_F(SceneText, PaletteSetsColourTheCellsAfterThem) {
  const std::string block = "\xdb";
  const std::string art = "\x1b[31m" + block +                                    // VGA red
                          "\x1b]4;1;rgb:12/34/56\x1b\\" + block +                 // OSC 4 (xterm's 1 is red)
                          "\x1b[32m\x1b]P2ff8000" + block +                       // ESC ] P 2: green
                          "\x1b]104;1\x07\x1b[31m" + block +                      // OSC 104: red is red again
                          "\x1b[44m\x1b]4;4;#010203\x07 " +                       // a background: blue set
                          "\x1b]R\x1b[32m" + block;                               // ESC ] R: all reset
  const Picture picture = convert_art("palette.ans", art);
  ASSERT_EQ(picture.height, cell_height_pixels);
  const std::uint32_t want[] = {0xAA0000, 0x123456, 0xFF8000, 0xAA0000, 0x010203, 0x00AA00};
  for (std::size_t cell = 0; cell < std::size(want); ++cell) {
    SCOPED_TRACE("cell " + std::to_string(cell));
    // Every pixel of a full block (and of the blank cell's background) is the one colour.
    for (int y = 0; y < cell_height_pixels; y += 5) {
      for (int x = 0; x < cell_width_pixels; x += 3) {
        ASSERT_EQ(picture.at(static_cast<int>(cell) * cell_width_pixels + x, y), want[cell]) << x << ", " << y;
      }
    }
  }
}

// A file full of control strings gives the PNG of the same file without them, pixel for pixel.
TEST_F(SceneText, ControlStringsShowNothing) {
  const std::string st = "\x1b\\";
  std::string plain, marked = "\x1b]0;a title\x07";
  for (int row = 0; row < 4; ++row) {
    const std::string line = "\x1b[1;3" + std::to_string(row + 1) + "mrow " + std::to_string(row) + " \xb0\xb1\xb2\xdb";
    plain += line + "\r\n";
    marked += "\x1bPq#0;2;0;0;0#0~~" + st + "\x1b]8;;http://e.org/" + st + line + "\x1b]8;;" + st + "\x1b_G;AAAA" + st +
              "\r\n\x1b^pm" + st + "\x1bXsos" + st;
  }
  const Picture want = convert_art("plain.ans", plain);
  const Picture got = convert_art("marked.ans", marked);
  ASSERT_EQ(want.height, 4 * cell_height_pixels);
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.height, want.height);
  EXPECT_TRUE(got.rgb == want.rgb);
}

// Full rows of xterm's colours, each ended by CR LF: as many rows of cells as lines in the file,
// none empty; with --wrap=dos an empty row of background after each full one.
TEST_F(SceneText, XtermColourRowsAreNotSpacedUnlessDosIsAsked) {
  constexpr int rows = 5;
  constexpr int columns = 80;
  std::string art;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) art += "\x1b[38;5;" + std::to_string(16 + (x + y * 11) % 200) + "m\xdb";
    art += "\x1b[0m\r\n";
  }
  const Picture automatic = convert_art("xterm.ans", art);
  ASSERT_EQ(automatic.width, columns * cell_width_pixels);
  ASSERT_EQ(automatic.height, rows * cell_height_pixels);
  const Picture dos = convert_art("xterm-dos.ans", art, Wrap::dos);
  ASSERT_EQ(dos.height, (2 * rows - 1) * cell_height_pixels);
  for (int y = 0; y < dos.height; ++y) {
    const int row = y / cell_height_pixels;
    for (int x = 0; x < dos.width; x += cell_width_pixels) {
      const std::uint32_t want = row % 2 ? 0x000000 : automatic.at(x, (row / 2) * cell_height_pixels + y % cell_height_pixels);
      ASSERT_EQ(dos.at(x, y), want) << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace glyph2png
