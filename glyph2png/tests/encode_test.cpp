// The PNG encoder against libtcod's own drawing: the same pixels in the colour type they call for.
#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libtcod.hpp>

#include "builtin_font.hpp"
#include "draw.hpp"
#include "encode.hpp"
#include "reference_render.hpp"
#include "said.hpp"

namespace glyph2png {
namespace {

constexpr int full_block = 219;

struct Decoded {
  int width = 0;
  int height = 0;
  int bit_depth = 0;
  int colour_type = -1;
  int palette_entries = 0;  // 0: no palette
  std::vector<std::uint8_t> palette;  // three bytes (RGB) an entry
  std::vector<std::uint8_t> rgba;
};

std::uint32_t be32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
         static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

// The PNG as libpng decodes it, with the bit depth and colour type its header gives and the
// entries of its palette chunk, read from the chunks themselves.
Decoded decode(const std::vector<std::uint8_t>& png) {
  Decoded out;
  if (png.size() < 33) return out;
  out.bit_depth = png[24];
  out.colour_type = png[25];
  for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + be32(&png[at])) {
    if (std::memcmp(&png[at + 4], "PLTE", 4) == 0) {
      out.palette_entries = static_cast<int>(be32(&png[at]) / 3);
      out.palette.assign(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                         png.begin() + static_cast<std::ptrdiff_t>(at + 8 + be32(&png[at])));
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return out;
  image.format = PNG_FORMAT_RGBA;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    out.rgba.clear();
    return out;
  }
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  return out;
}

std::vector<std::uint8_t> encode(const TCODConsole& picture, EncodeOptions options) {
  MemorySink sink;
  EXPECT_EQ(said(encode_png(*picture.get_data(), options, sink)), "");
  return sink.bytes;
}

// Pixels that differ between the decoded PNG and libtcod's drawing (alpha must be 255 throughout).
int differing(const Decoded& png, const Pixels& reference) {
  if (png.width != reference.width || png.height != reference.height) return -1;
  int wrong = 0;
  for (std::size_t p = 0; p < static_cast<std::size_t>(png.width) * png.height; ++p) {
    const std::uint8_t* a = &png.rgba[p * 4];
    const std::uint8_t* b = &reference.rgb[p * 3];
    wrong += (a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == 255) ? 0 : 1;
  }
  return wrong;
}

class Encoder : public ::testing::Test {
 protected:
  tcod::TilesetPtr tileset = builtin_font::make_tileset();
};

// Every CP437 code, codes above 255 with and without a glyph, and codes no font has (negative
// ones come from broken files): libtcod shows the background alone for those.
TEST_F(Encoder, EveryCodeDecodesToLibtcodsDrawingAtEveryScale) {
  const std::vector<int> extra{0x263a, 0x2592, 0x20ac, 0xe000, 0x10ffff, 0x7fffffff, -1, -1000, 70000, 0x1f600};
  TCODConsole chart(16, 17);
  TCOD_Console& cells = *chart.get_data();
  for (int i = 0; i < 16 * 17; ++i) {
    const int code = i < 256 ? i : extra[static_cast<std::size_t>(i - 256) % extra.size()];
    // Background alpha 0, as the loaders leave it: the PNG is opaque all the same.
    cells.tiles[i] = {code, {static_cast<std::uint8_t>(i), 255, 40, 255}, {10, static_cast<std::uint8_t>(255 - i), 90, 0}};
  }
  for (int scale = 1; scale <= 8; ++scale) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    EncodeOptions options;
    options.scale = scale;
    const Decoded png = decode(encode(chart, options));
    EXPECT_EQ(png.colour_type, static_cast<int>(PngColour::rgb));  // over 256 colours
    EXPECT_EQ(differing(png, render(*tileset, chart, scale)), 0);
  }
}

// A picture of n colours: full blocks, whose backgrounds never show, in colour k % n.
TCODConsole coloured(int n) {
  TCODConsole picture(17, 16);
  for (int i = 0; i < 17 * 16; ++i) {
    const int k = i % n;
    picture.get_data()->tiles[i] = {full_block,
                                    {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8), 7, 255},
                                    {200, 100, 50, 0}};
  }
  return picture;
}

TEST_F(Encoder, ColoursChooseTheSmallestIndexedDepthOrRgb) {
  struct Case {
    int colours;
    PngColour type;
    int bit_depth;
  };
  const Case cases[] = {{1, PngColour::palette, 1},  {2, PngColour::palette, 1},  {3, PngColour::palette, 2},
                        {4, PngColour::palette, 2},  {5, PngColour::palette, 4},  {16, PngColour::palette, 4},
                        {17, PngColour::palette, 8}, {256, PngColour::palette, 8}, {257, PngColour::rgb, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.colours) + " colours");
    const TCODConsole picture = coloured(c.colours);
    for (int scale : {1, 3}) {
      EncodeOptions options;
      options.scale = scale;
      const Decoded png = decode(encode(picture, options));
      EXPECT_EQ(png.colour_type, static_cast<int>(c.type));
      EXPECT_EQ(png.bit_depth, c.bit_depth);
      EXPECT_EQ(png.palette_entries, c.type == PngColour::rgb ? 0 : c.colours);
      EXPECT_EQ(differing(png, render(*tileset, picture, scale)), 0);
    }
  }
}

TEST_F(Encoder, TransparentCellsHaveAlphaZeroAndTheRestTheirPixels) {
  for (const int colours : {3, 16, 256, 257}) {
    SCOPED_TRACE(std::to_string(colours) + " colours");
    const TCODConsole picture = coloured(colours);
    const Pixels reference = render(*tileset, picture, 2);
    EncodeOptions options;
    options.scale = 2;
    options.transparent_cells.resize(17 * 16);
    // Only cells whose colour shows elsewhere too: the visible colours stay those of the picture.
    for (std::size_t i = 257; i < options.transparent_cells.size(); i += 2) options.transparent_cells[i] = 1;
    const Decoded png = decode(encode(picture, options));
    ASSERT_EQ(png.width, reference.width);
    EXPECT_EQ(png.colour_type, static_cast<int>(colours + 1 > 256 ? PngColour::rgba : PngColour::palette));
    int wrong = 0;
    for (int y = 0; y < png.height; ++y) {
      for (int x = 0; x < png.width; ++x) {
        const std::size_t p = static_cast<std::size_t>(y) * png.width + x;
        const bool transparent = options.transparent_cells[static_cast<std::size_t>(y / 16) * 17 + x / 16];
        const std::uint8_t* a = &png.rgba[p * 4];
        const std::uint8_t* b = &reference.rgb[p * 3];
        wrong += transparent ? (a[3] == 0 ? 0 : 1) : (a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == 255 ? 0 : 1);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  // A mask with no transparent cell leaves the picture opaque, as with no mask.
  EncodeOptions none;
  none.transparent_cells.assign(17 * 16, 0);
  EXPECT_EQ(encode(coloured(16), none), encode(coloured(16), EncodeOptions{}));
}

// The palette is numbered by how many pixels show each colour, not by where a colour is first
// seen: the most used is entry 0, so that a blank row is zero bytes throughout.
TEST_F(Encoder, TheMostUsedColourIsTheFirstPaletteEntry) {
  const TCOD_ColorRGBA red{200, 0, 0, 255};
  const TCOD_ColorRGBA blue{0, 0, 170, 255};
  const TCOD_ColorRGBA grey{85, 85, 85, 255};
  const TCOD_ColorRGBA yellow{255, 255, 85, 255};
  const TCOD_ColorRGBA black{0, 0, 0, 255};
  struct Case {
    const char* name;
    int first_cells;      // the cells drawn in the colours seen first
    int first_code;
    TCOD_ColorRGBA first_fg, first_bg;
    int rest_code;        // the rest of the picture
    TCOD_ColorRGBA rest_fg, rest_bg;
    TCOD_ColorRGBA most_used;
  };
  const Case cases[] = {
      {"one red letter on grey, then blue spaces", 1, 'A', red, grey, ' ', red, blue, blue},
      {"a row of grey spaces, then yellow full blocks", 40, ' ', red, grey, full_block, yellow, black, yellow},
      {"black on blue shades, then grey spaces", 3, 176, black, blue, ' ', black, grey, grey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCODConsole picture(40, 30);
    for (int i = 0; i < 40 * 30; ++i) {
      const bool first = i < c.first_cells;
      picture.get_data()->tiles[i] = {first ? c.first_code : c.rest_code, first ? c.first_fg : c.rest_fg,
                                      first ? c.first_bg : c.rest_bg};
    }
    for (const int scale : {1, 3}) {
      EncodeOptions options;
      options.scale = scale;
      const Decoded png = decode(encode(picture, options));
      EXPECT_EQ(png.colour_type, static_cast<int>(PngColour::palette));
      ASSERT_GE(png.palette.size(), 3u);
      EXPECT_EQ(png.palette[0], c.most_used.r);
      EXPECT_EQ(png.palette[1], c.most_used.g);
      EXPECT_EQ(png.palette[2], c.most_used.b);
      EXPECT_EQ(differing(png, render(*tileset, picture, scale)), 0);
    }
  }
}

// Large enough for many stripes of rows, in both the indexed and the RGB form.
TEST_F(Encoder, TheBytesAreTheSameForEveryThreadCount) {
  for (const int colours : {16, 300}) {
    SCOPED_TRACE(std::to_string(colours) + " colours");
    TCODConsole picture(300, 200);
    for (int i = 0; i < 300 * 200; ++i) {
      const int k = (i * 7919) % colours;
      picture.get_data()->tiles[i] = {(i * 31) % 256,
                                      {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8), 0, 255},
                                      {static_cast<std::uint8_t>(k / 3), 9, static_cast<std::uint8_t>(k >> 4), 255}};
    }
    EncodeOptions options;
    options.threads = 1;
    const std::vector<std::uint8_t> one = encode(picture, options);
    EXPECT_EQ(differing(decode(one), render(*tileset, picture, 1)), 0);
    for (const int threads : {2, 3, 8}) {
      options.threads = threads;
      EXPECT_EQ(encode(picture, options), one) << threads << " threads";
    }
  }
}

// A sink that takes so many bytes and then fails, as a full disk does.
class FailingSink : public ByteSink {
 public:
  explicit FailingSink(std::size_t room) : room_(room) {}
  consoleart::Status write(const void*, std::size_t size) override {
    if (size > room_) {
      errno = ENOSPC;
      return write_failure();
    }
    room_ -= size;
    return {};
  }

 private:
  std::size_t room_;
};

TEST_F(Encoder, AFailedWriteIsReported) {
  TCODConsole picture(300, 200);
  for (int i = 0; i < 300 * 200; ++i) picture.get_data()->tiles[i] = {(i * 31) % 256, {255, 0, 0, 255}, {0, 0, static_cast<std::uint8_t>(i), 255}};
  const std::size_t whole = encode(picture, EncodeOptions{}).size();
  for (const std::size_t room : {std::size_t{0}, std::size_t{10}, std::size_t{40}, whole / 2, whole - 1}) {
    FailingSink sink(room);
    const consoleart::Status encoded = encode_png(*picture.get_data(), EncodeOptions{}, sink);
    EXPECT_EQ(said(encoded), std::strerror(ENOSPC)) << room;
    EXPECT_EQ(encoded.reason().why, consoleart::Why::output) << room;
  }
}

}  // namespace
}  // namespace glyph2png
