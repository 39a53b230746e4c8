// The art scene's legacy stretch and blink: the stretched rows, the APNG's chunks and frames.
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "builtin_font.hpp"
#include "convert.hpp"
#include "display.hpp"
#include "encode.hpp"
#include "said.hpp"

namespace glyph2png {
namespace {

namespace scene = consoleart::scene;
namespace fs = std::filesystem;

std::uint32_t be32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}
std::uint16_t be16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] << 8 | at[1]); }

// One frame of an APNG as its frame control gives it, and its pixels.
struct Frame {
  std::uint32_t width = 0, height = 0, x = 0, y = 0;
  std::uint16_t delay_numerator = 0, delay_denominator = 0;
  int dispose = -1, blend = -1;
  std::vector<std::uint8_t> deflated;
  std::vector<std::uint8_t> rgb;
};

// A PNG read chunk by chunk, every check of the animation's chunks noted as a problem.
struct Read {
  int width = 0, height = 0, bit_depth = 0, colour_type = -1;
  std::vector<std::uint8_t> palette;
  bool animated = false;  // an acTL
  std::uint32_t frame_count = 0, plays = 0;
  std::vector<Frame> frames;  // frame 0 the image data, with or without a frame control
  std::vector<std::string> problems;
};

// Paeth's predictor of the PNG filters.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The frame's zlib stream inflated, unfiltered and each pixel as RGB.
bool decode_frame(Read& png, Frame& frame) {
  const int channels = png.colour_type == 2 ? 3 : 1;
  const std::size_t bits_per_pixel = static_cast<std::size_t>(channels * png.bit_depth);
  const std::size_t row_bytes = (frame.width * bits_per_pixel + 7) / 8;
  std::vector<std::uint8_t> raw((row_bytes + 1) * frame.height);
  uLongf size = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &size, frame.deflated.data(), static_cast<uLong>(frame.deflated.size())) != Z_OK ||
      size != raw.size()) {
    png.problems.push_back("a frame's image data does not inflate to its rows");
    return false;
  }
  const std::size_t bpp = std::max<std::size_t>(1, bits_per_pixel / 8);
  std::vector<std::uint8_t> above(row_bytes, 0), row(row_bytes);
  frame.rgb.clear();
  for (std::uint32_t y = 0; y < frame.height; ++y) {
    const std::uint8_t* in = &raw[y * (row_bytes + 1)];
    for (std::size_t i = 0; i < row_bytes; ++i) {
      const int a = i >= bpp ? row[i - bpp] : 0, b = above[i], c = i >= bpp ? above[i - bpp] : 0;
      const int predicted = in[0] == 1 ? a : in[0] == 2 ? b : in[0] == 3 ? (a + b) / 2 : in[0] == 4 ? paeth(a, b, c) : 0;
      row[i] = static_cast<std::uint8_t>(in[1 + i] + predicted);
    }
    for (std::uint32_t x = 0; x < frame.width; ++x) {
      if (png.colour_type == 2) {
        frame.rgb.insert(frame.rgb.end(), &row[x * 3], &row[x * 3] + 3);
        continue;
      }
      const std::size_t bit = x * static_cast<std::size_t>(png.bit_depth);
      const int index = (row[bit / 8] >> (8 - png.bit_depth - bit % 8)) & ((1 << png.bit_depth) - 1);
      if (static_cast<std::size_t>(index) * 3 + 3 > png.palette.size()) {
        png.problems.push_back("an index past the palette");
        return false;
      }
      frame.rgb.insert(frame.rgb.end(), &png.palette[index * std::size_t{3}], &png.palette[index * std::size_t{3}] + 3);
    }
    above = row;
  }
  return true;
}

Read read_png(const std::vector<std::uint8_t>& bytes) {
  Read png;
  static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0) {
    png.problems.push_back("no PNG signature");
    return png;
  }
  std::uint32_t next_sequence = 0;
  bool seen_image_data = false, seen_end = false;
  std::size_t frame_controls = 0;
  Frame pending;  // the frame whose control came last
  bool have_pending = false;
  for (std::size_t at = 8; at < bytes.size();) {
    if (at + 12 > bytes.size()) {
      png.problems.push_back("a chunk cut short");
      break;
    }
    const std::uint32_t length = be32(&bytes[at]);
    if (at + 12 + length > bytes.size()) {
      png.problems.push_back("a chunk cut short");
      break;
    }
    const std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    const std::uint8_t* data = &bytes[at + 8];
    const uLong crc = crc32_z(0, &bytes[at + 4], length + 4);
    if (crc != be32(data + length)) png.problems.push_back("the CRC of " + type + " is wrong");
    if (type == "IHDR") {
      png.width = static_cast<int>(be32(data));
      png.height = static_cast<int>(be32(data + 4));
      png.bit_depth = data[8];
      png.colour_type = data[9];
    } else if (type == "PLTE") {
      png.palette.assign(data, data + length);
    } else if (type == "acTL") {
      if (seen_image_data) png.problems.push_back("acTL after the image data");
      png.animated = true;
      png.frame_count = be32(data);
      png.plays = be32(data + 4);
    } else if (type == "fcTL" || type == "fdAT") {
      const std::uint32_t sequence = be32(data);
      if (sequence != next_sequence) png.problems.push_back(type + " numbered " + std::to_string(sequence));
      next_sequence = sequence + 1;
      if (type == "fcTL") {
        if (length != 26) png.problems.push_back("fcTL of " + std::to_string(length) + " bytes");
        if (have_pending) png.frames.push_back(pending);
        pending = Frame{};
        have_pending = true;
        ++frame_controls;
        pending.width = be32(data + 4);
        pending.height = be32(data + 8);
        pending.x = be32(data + 12);
        pending.y = be32(data + 16);
        pending.delay_numerator = be16(data + 20);
        pending.delay_denominator = be16(data + 22);
        pending.dispose = data[24];
        pending.blend = data[25];
      } else {
        // Frame 0 is the image data: fdAT belongs to the frames after it.
        if (!seen_image_data || frame_controls < 2) {
          png.problems.push_back("fdAT without its frame control");
        }
        pending.deflated.insert(pending.deflated.end(), data + 4, data + length);
      }
    } else if (type == "IDAT") {
      if (!seen_image_data && png.animated && frame_controls == 0) png.problems.push_back("IDAT is not frame 0");
      if (!seen_image_data && !have_pending) {
        pending = Frame{};
        pending.width = static_cast<std::uint32_t>(png.width);
        pending.height = static_cast<std::uint32_t>(png.height);
        have_pending = true;
      }
      seen_image_data = true;
      pending.deflated.insert(pending.deflated.end(), data, data + length);
    } else if (type == "IEND") {
      seen_end = true;
    }
    at += 12 + length;
  }
  if (have_pending) png.frames.push_back(pending);
  if (!seen_end) png.problems.push_back("no IEND");
  if (png.animated && png.frame_count != png.frames.size()) {
    png.problems.push_back("acTL counts " + std::to_string(png.frame_count) + " frames of " +
                           std::to_string(png.frames.size()));
  }
  for (Frame& frame : png.frames) {
    if (!decode_frame(png, frame)) break;
  }
  return png;
}

// The still PNG's pixels as libpng reads them.
std::vector<std::uint8_t> libpng_rgb(const std::vector<std::uint8_t>& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  return rgb;
}

std::string problems_of(const Read& png) {
  std::string all;
  for (const std::string& problem : png.problems) all += problem + "; ";
  return all;
}

// A SAUCE record (its EOF byte first) for an ANSI file of width x lines with those flags.
std::string sauce_record(int width, int lines, int flags) {
  std::string out = "\x1a" "SAUCE00";
  out += std::string(35 + 20 + 20, ' ') + "20260101";
  out += std::string(4, '\0');
  out += static_cast<char>(1);  // character
  out += static_cast<char>(1);  // ANSI
  out += static_cast<char>(width & 0xFF);
  out += static_cast<char>(width >> 8);
  out += static_cast<char>(lines & 0xFF);
  out += static_cast<char>(lines >> 8);
  out += std::string(4, '\0');
  out += static_cast<char>(0);
  out += static_cast<char>(flags);
  std::string font = "IBM VGA";
  font.resize(22, '\0');
  return out + font;
}

constexpr int legacy_ar = 1 << 3;
constexpr int square_ar = 2 << 3;
constexpr int nine_pixels = 2 << 1;
constexpr int ice_flag = 1;

// Three rows of 20 columns: blinking red-on-blue "BLINK" at columns 6-10 of row 0 and blinking
// black full blocks on grey at columns 2-3 of row 2, the rest still in other colours.
constexpr int blink_columns = 20;
const std::string blinking_art =
    "\x1b[0mHello \x1b[5;31;44mBLINK\x1b[0m world\r\n"
    "\x1b[1;33mstill \x1b[42m text\x1b[0m\r\n"
    "\x1b[42m  \x1b[5;47;30m\xdb\xdb\x1b[0m grey";
struct BlinkCells {
  int column, row, count;
  std::uint8_t r, g, b;  // the background they show when hidden
};
const BlinkCells blinking_cells[] = {{6, 0, 5, 0x00, 0x00, 0xAA}, {2, 2, 2, 0xAA, 0xAA, 0xAA}};

class Looks : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "glyph2png-look-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  std::string write(const std::string& name, const std::string& bytes) const {
    const fs::path path = folder / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  // The file's PNG bytes, converted with those readings.
  std::vector<std::uint8_t> convert_file(const std::string& file, const Reading& reading, int scale = 1) const {
    const std::string out = (folder / "out.png").string();
    const Outcome outcome = convert(file, out, scale, reading, builtin_8x16());
    EXPECT_EQ(said(outcome.status), "");
    std::ifstream in(out, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path folder;
};

Reading with_aspect(scene::AspectChoice aspect, bool still = false) {
  Reading reading;
  reading.aspect = aspect;
  reading.still = still;
  return reading;
}

// The stretched picture's rows, each the square picture's row source_row picks.
void expect_stretched_rows(const std::vector<std::uint8_t>& stretched, const std::vector<std::uint8_t>& square,
                           int width, int square_height, int scale, scene::Stretch stretch) {
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
  const std::size_t height = stretched.size() / row_bytes;
  ASSERT_EQ(square.size(), row_bytes * static_cast<std::size_t>(square_height));
  for (std::size_t y = 0; y < height; ++y) {
    const std::size_t from =
        static_cast<std::size_t>(scene::source_row(static_cast<std::int64_t>(y) / scale, stretch)) * scale + y % scale;
    ASSERT_LT(from, static_cast<std::size_t>(square_height));
    ASSERT_EQ(std::memcmp(&stretched[y * row_bytes], &square[from * row_bytes], row_bytes), 0) << "row " << y;
  }
}

// Legacy: the height stretched from the unscaled picture, then scaled; whole rows by the pattern,
// indexed still; square, and a record that says square or nothing, give the picture as it stands.
TEST_F(Looks, ALegacyPictureIsStretchedByWholeRows) {
  // Two rows of 10 cells in several colours, with glyphs that differ row by row.
  const std::string art = "\x1b[31mAbc\x1b[44m\xb0\xb1\xb2\x1b[0mxyz\r\n\x1b[32;45m|=/\\_-^~Qg";
  struct Case {
    const char* name;
    int flags;
    scene::AspectChoice aspect;
    int scale;
    bool legacy;
  };
  const Case cases[] = {
      {"AR legacy, 8-pixel cells", legacy_ar, scene::AspectChoice::automatic, 1, true},
      {"AR legacy, 9-pixel cells", legacy_ar | nine_pixels, scene::AspectChoice::automatic, 1, true},
      {"AR legacy, 8-pixel cells, -s 2", legacy_ar, scene::AspectChoice::automatic, 2, true},
      {"AR legacy, 9-pixel cells, -s 2", legacy_ar | nine_pixels, scene::AspectChoice::automatic, 2, true},
      {"AR legacy, --aspect=square", legacy_ar | nine_pixels, scene::AspectChoice::square, 1, false},
      {"AR square", square_ar, scene::AspectChoice::automatic, 1, false},
      {"AR square, --aspect=legacy, -s 2", square_ar | nine_pixels, scene::AspectChoice::legacy, 2, true},
      {"no AR bits", 0, scene::AspectChoice::automatic, 1, false},
      {"no AR bits, --aspect=legacy", 0, scene::AspectChoice::legacy, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = write("art.ans", art + sauce_record(10, 2, c.flags));
    const int cell_width = (c.flags & nine_pixels) != 0 ? 9 : 8;
    const scene::Stretch stretch = c.legacy ? scene::legacy_stretch(cell_width) : scene::square_pixels;
    const std::vector<std::uint8_t> square_bytes = convert_file(file, with_aspect(scene::AspectChoice::square), c.scale);
    const std::vector<std::uint8_t> bytes = convert_file(file, with_aspect(c.aspect), c.scale);
    const Read png = read_png(bytes);
    EXPECT_EQ(problems_of(png), "");
    EXPECT_EQ(png.width, 10 * cell_width * c.scale);
    EXPECT_EQ(png.height, scene::stretched_height(2 * 16, stretch) * c.scale);
    EXPECT_EQ(png.colour_type, 3);  // indexed
    EXPECT_FALSE(png.animated);
    if (!c.legacy) {
      EXPECT_EQ(bytes, square_bytes);
    }
    ASSERT_EQ(png.frames.size(), 1u);
    expect_stretched_rows(png.frames[0].rgb, libpng_rgb(square_bytes), png.width, 2 * 16 * c.scale, c.scale, stretch);
  }
}

// The stretched heights: 8-pixel cells 6/5, 9-pixel 27/20, rounded up, then scaled.
TEST_F(Looks, TheStretchedHeightRoundsUp) {
  const struct {
    int lines;
    int flags;
    int scale;
    int height;
  } cases[] = {
      {1, legacy_ar, 1, 20},               // 16 x 6/5 = 19.2
      {1, legacy_ar | nine_pixels, 1, 22},  // 16 x 27/20 = 21.6
      {1, legacy_ar | nine_pixels, 2, 44},
      {25, legacy_ar, 1, 480},              // 400 x 6/5
      {25, legacy_ar | nine_pixels, 3, 540 * 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, flags " + std::to_string(c.flags) + ", -s " + std::to_string(c.scale));
    std::string art;
    for (int line = 0; line < c.lines; ++line) art += "line\r\n";
    const Read png = read_png(convert_file(write("lines.ans", art + sauce_record(80, c.lines, c.flags)), {}, c.scale));
    EXPECT_EQ(problems_of(png), "");
    EXPECT_EQ(png.height, c.height);
  }
}

// Frame 1's pixels: those of the blinking cells their background, every other one frame 0's.
void expect_hidden_glyphs(const std::vector<std::uint8_t>& shown, const std::vector<std::uint8_t>& hidden, int width,
                          int cell_width, int cell_height, int scale, scene::Stretch stretch) {
  ASSERT_EQ(shown.size(), hidden.size());
  const std::size_t height = shown.size() / (static_cast<std::size_t>(width) * 3);
  std::size_t changed = 0;
  for (std::size_t y = 0; y < height; ++y) {
    const std::int64_t square_y = scene::source_row(static_cast<std::int64_t>(y) / scale, stretch);
    const int row = static_cast<int>(square_y / cell_height);
    for (int x = 0; x < width; ++x) {
      const int column = x / (cell_width * scale);
      const std::size_t at = (y * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
      const BlinkCells* blinking = nullptr;
      for (const BlinkCells& cells : blinking_cells) {
        if (row == cells.row && column >= cells.column && column < cells.column + cells.count) blinking = &cells;
      }
      if (blinking == nullptr) {
        ASSERT_EQ(std::memcmp(&shown[at], &hidden[at], 3), 0) << "still pixel " << x << ", " << y;
        continue;
      }
      ASSERT_EQ(hidden[at], blinking->r) << "hidden pixel " << x << ", " << y;
      ASSERT_EQ(hidden[at + 1], blinking->g);
      ASSERT_EQ(hidden[at + 2], blinking->b);
      if (std::memcmp(&shown[at], &hidden[at], 3) != 0) ++changed;
    }
  }
  EXPECT_GT(changed, 0u);  // the glyphs had pixels to hide
}

// Blinking cells without iCE: two frames of 16/70 s that play forever, frame 0 the still picture
// and the image data, frame 1 the same with the blinking glyphs gone; with the legacy stretch too.
TEST_F(Looks, BlinkingCellsMakeATwoFrameAnimation) {
  struct Case {
    const char* name;
    int flags;
    int scale;
  };
  const Case cases[] = {
      {"8-pixel cells", 0, 1},
      {"9-pixel cells, -s 2", nine_pixels, 2},
      {"legacy, 8-pixel cells", legacy_ar, 1},
      {"legacy, 9-pixel cells, -s 2", legacy_ar | nine_pixels, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = write("blink.ans", blinking_art + sauce_record(blink_columns, 3, c.flags));
    const int cell_width = (c.flags & nine_pixels) != 0 ? 9 : 8;
    const scene::Stretch stretch =
        (c.flags & legacy_ar) != 0 ? scene::legacy_stretch(cell_width) : scene::square_pixels;
    const std::vector<std::uint8_t> animated = convert_file(file, {}, c.scale);
    const std::vector<std::uint8_t> still = convert_file(file, with_aspect(scene::AspectChoice::automatic, true), c.scale);
    const Read png = read_png(animated);
    EXPECT_EQ(problems_of(png), "");
    EXPECT_TRUE(png.animated);
    EXPECT_EQ(png.frame_count, 2u);
    EXPECT_EQ(png.plays, 0u);
    EXPECT_EQ(png.colour_type, 3);
    EXPECT_EQ(png.height, scene::stretched_height(3 * 16, stretch) * c.scale);
    ASSERT_EQ(png.frames.size(), 2u);
    for (const Frame& frame : png.frames) {
      EXPECT_EQ(frame.width, static_cast<std::uint32_t>(png.width));
      EXPECT_EQ(frame.height, static_cast<std::uint32_t>(png.height));
      EXPECT_EQ(frame.x, 0u);
      EXPECT_EQ(frame.y, 0u);
      EXPECT_EQ(frame.delay_numerator, scene::blink_phase_frames);
      EXPECT_EQ(frame.delay_denominator, scene::vga_refresh_hz);
      EXPECT_EQ(frame.dispose, 0);  // none
      EXPECT_EQ(frame.blend, 0);    // source
    }
    EXPECT_EQ(png.frames[0].rgb, libpng_rgb(still));
    // What a viewer without animation shows is frame 0 too.
    EXPECT_EQ(libpng_rgb(animated), libpng_rgb(still));
    expect_hidden_glyphs(png.frames[0].rgb, png.frames[1].rgb, png.width, cell_width, 16, c.scale, stretch);
    // The still picture has no animation chunks, and the animation costs at most 2.1 times its bytes.
    const Read still_png = read_png(still);
    EXPECT_FALSE(still_png.animated);
    EXPECT_EQ(still_png.frames.size(), 1u);
    EXPECT_LE(static_cast<double>(animated.size()), 2.1 * static_cast<double>(still.size()));
  }
}

// A picture of more colours than a palette holds blinks too, as RGB: frame 1's blinking cells
// their background alone, every other pixel frame 0's, in 8- and 9-pixel cells.
TEST_F(Looks, AnRgbPictureBlinksToo) {
  for (const int cell_width : {8, 9}) {
    SCOPED_TRACE(cell_width);
    scene::Canvas canvas;
    canvas.width = 40;
    canvas.height = 8;
    canvas.cell_width = cell_width;
    canvas.cells.resize(static_cast<std::size_t>(canvas.width) * canvas.height);
    for (std::size_t i = 0; i < canvas.cells.size(); ++i) {
      scene::Cell& cell = canvas.cells[i];
      cell.glyph = 0xC0 + static_cast<int>(i % 40);  // glyphs with pixels, the ninth column repeated
      cell.fg = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0xFF};
      cell.bg = {0x10, static_cast<std::uint8_t>(i % 7), static_cast<std::uint8_t>(i % 5)};
      cell.blink = i % 3 == 0;
    }
    SceneFraming framing;
    framing.animate_blink = true;
    MemorySink sink;
    ASSERT_EQ(said(encode_canvas(canvas, CanvasLook{}, framing, {}, 1, sink)), "");
    const Read png = read_png(sink.bytes);
    EXPECT_EQ(problems_of(png), "");
    EXPECT_EQ(png.colour_type, 2);
    ASSERT_EQ(png.frames.size(), 2u);
    const std::vector<std::uint8_t>& shown = png.frames[0].rgb;
    const std::vector<std::uint8_t>& hidden = png.frames[1].rgb;
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(png.width) * png.height * 3);
    std::size_t changed = 0;
    for (int y = 0; y < png.height; ++y) {
      for (int x = 0; x < png.width; ++x) {
        const scene::Cell& cell = canvas.at(x / cell_width, y / 16);
        const std::size_t at = (static_cast<std::size_t>(y) * png.width + x) * 3;
        if (!cell.blink) {
          ASSERT_EQ(std::memcmp(&shown[at], &hidden[at], 3), 0) << x << ", " << y;
          continue;
        }
        ASSERT_EQ(hidden[at], cell.bg.r) << x << ", " << y;
        ASSERT_EQ(hidden[at + 1], cell.bg.g);
        ASSERT_EQ(hidden[at + 2], cell.bg.b);
        changed += std::memcmp(&shown[at], &hidden[at], 3) != 0 ? 1 : 0;
      }
    }
    EXPECT_GT(changed, 0u);
  }
}

// With iCE colours (SAUCE's flag, -i, or the file's own ESC[?33h) nothing blinks: one frame.
TEST_F(Looks, IceColoursMakeOneFrame) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ice_option;
  };
  const Case cases[] = {
      {"SAUCE's iCE flag", blinking_art + sauce_record(blink_columns, 3, ice_flag), false},
      {"-i", blinking_art + sauce_record(blink_columns, 3, 0), true},
      {"ESC[?33h", "\x1b[?33h" + blinking_art + sauce_record(blink_columns, 3, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reading reading;
    reading.ice = c.ice_option;
    const std::vector<std::uint8_t> bytes = convert_file(write("ice.ans", c.bytes), reading);
    const Read png = read_png(bytes);
    EXPECT_EQ(problems_of(png), "");
    EXPECT_FALSE(png.animated);
    EXPECT_EQ(png.frames.size(), 1u);
    reading.still = true;
    EXPECT_EQ(convert_file(write("ice.ans", c.bytes), reading), bytes);
  }
}

// The APNG's bytes are the same for every number of deflating threads, as a still PNG's are.
TEST_F(Looks, TheAnimationsBytesAreTheSameForEveryThreadCount) {
  scene::Canvas canvas;
  canvas.width = 160;
  canvas.height = 60;
  canvas.cells.resize(static_cast<std::size_t>(canvas.width) * canvas.height);
  for (std::size_t i = 0; i < canvas.cells.size(); ++i) {
    scene::Cell& cell = canvas.cells[i];
    cell.glyph = static_cast<int>(i * 7 % 256);
    cell.fg = scene::vga_palette()[i % 16];
    cell.bg = scene::vga_palette()[i / 3 % 8];
    cell.blink = i % 5 == 0;
  }
  SceneFraming framing;
  framing.animate_blink = true;
  framing.stretch = scene::legacy_stretch(8);
  std::vector<std::vector<std::uint8_t>> outputs;
  for (const int threads : {1, 2, 5}) {
    MemorySink sink;
    ASSERT_EQ(said(encode_canvas(canvas, CanvasLook{}, framing, {}, threads, sink)), "");
    outputs.push_back(sink.bytes);
  }
  const Read png = read_png(outputs[0]);
  EXPECT_EQ(problems_of(png), "");
  EXPECT_EQ(png.frames.size(), 2u);
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_EQ(outputs[2], outputs[0]);
}

// A broken chunk is what the reader above finds: the checks are real.
TEST_F(Looks, TheChunkCheckFindsABadCrcAndABadSequence) {
  const std::string file = write("blink.ans", blinking_art + sauce_record(blink_columns, 3, 0));
  const std::vector<std::uint8_t> good = convert_file(file, {});
  ASSERT_EQ(problems_of(read_png(good)), "");
  // The first fcTL's sequence number, then a byte of its data without its CRC.
  std::size_t at = 8;
  while (at + 8 < good.size() && std::memcmp(&good[at + 4], "fcTL", 4) != 0) at += 12 + be32(&good[at]);
  ASSERT_LT(at + 8, good.size());
  std::vector<std::uint8_t> renumbered = good;
  renumbered[at + 8 + 3] = 7;
  EXPECT_NE(problems_of(read_png(renumbered)).find("numbered 7"), std::string::npos);
  EXPECT_NE(problems_of(read_png(renumbered)).find("CRC of fcTL"), std::string::npos);
}

}  // namespace
}  // namespace glyph2png
