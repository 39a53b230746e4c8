// The box-filtered rows of --max-width and --thumbnails against means worked out from the full rows.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libtcod.hpp>

#include "builtin_font.hpp"
#include "canvas_draw.hpp"
#include "draw.hpp"
#include "shrink.hpp"

namespace glyph2png {
namespace {

namespace scene = consoleart::scene;

// Every pixel of a source's rows as RGBA, decoded here from the PNG forms the rows come in.
std::vector<std::uint8_t> rgba_of(const RowSource& rows) {
  const PngLayout& layout = rows.layout();
  const auto width = static_cast<std::size_t>(layout.width);
  std::vector<std::uint8_t> row(rows.row_bytes());
  std::vector<std::uint8_t> out;
  out.reserve(width * static_cast<std::size_t>(layout.height) * 4);
  for (int y = 0; y < layout.height; ++y) {
    rows.draw(static_cast<std::size_t>(y), 1, row.data());
    for (std::size_t x = 0; x < width; ++x) {
      switch (layout.colour) {
        case PngColour::rgb:
          out.insert(out.end(), {row[1 + 3 * x], row[2 + 3 * x], row[3 + 3 * x], 255});
          break;
        case PngColour::rgba:
          out.insert(out.end(), &row[1 + 4 * x], &row[5 + 4 * x]);
          break;
        case PngColour::palette: {
          const int depth = layout.bit_depth;
          const int per_byte = 8 / depth;
          const int shift = 8 - depth * (1 + static_cast<int>(x % static_cast<std::size_t>(per_byte)));
          const int index = (row[1 + x / static_cast<std::size_t>(per_byte)] >> shift) & ((1 << depth) - 1);
          const std::uint8_t* entry = &rows.palette()[static_cast<std::size_t>(index) * 3];
          const bool clear = rows.transparent_entry() && index == 0;
          out.insert(out.end(), {entry[0], entry[1], entry[2], static_cast<std::uint8_t>(clear ? 0 : 255)});
          break;
        }
      }
    }
  }
  return out;
}

double to_linear(double byte) {
  const double s = byte / 255.0;
  return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}
double to_srgb_byte(double linear) {
  const double s = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return std::round(s * 255.0);
}

// Each shrunk pixel against the mean of its block of the full picture, in linear light: no
// channel more than 1 away. looked: how many channels were looked at.
void expect_box_means(const RowSource& full, const ShrunkRows& shrunk, Tall tall, std::size_t& looked) {
  const std::vector<std::uint8_t> source = rgba_of(full);
  const std::vector<std::uint8_t> small = rgba_of(shrunk);
  const auto W = static_cast<std::size_t>(full.layout().width);
  const auto w = static_cast<std::size_t>(shrunk.layout().width);
  const auto h = static_cast<std::size_t>(shrunk.layout().height);
  const ShrunkSize size = shrunk_size(full.layout().width, full.layout().height, shrunk.layout().width, tall);
  const auto H = static_cast<std::size_t>(size.source_rows);
  const bool alpha = shrunk.layout().colour == PngColour::rgba;
  looked = 0;
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      double sums[4] = {0, 0, 0, 0};
      double pixels = 0;
      for (std::size_t sy = y * H / h; sy < (y + 1) * H / h; ++sy) {
        for (std::size_t sx = x * W / w; sx < (x + 1) * W / w; ++sx) {
          const std::uint8_t* p = &source[(sy * W + sx) * 4];
          const double a = p[3] / 255.0;
          for (int c = 0; c < 3; ++c) sums[c] += to_linear(p[c]) * a;
          sums[3] += a;
          pixels += 1;
        }
      }
      const std::uint8_t* got = &small[(y * w + x) * 4];
      for (int c = 0; c < 3; ++c) {
        if (alpha && sums[3] == 0) continue;
        const double expected = to_srgb_byte(sums[c] / sums[3]);
        ASSERT_LE(std::abs(expected - got[c]), 1.0) << "pixel " << x << ", " << y << " channel " << c;
        ++looked;
      }
      if (alpha) {
        ASSERT_LE(std::abs(std::round(sums[3] / pixels * 255.0) - got[3]), 1.0) << "alpha of " << x << ", " << y;
      } else {
        EXPECT_EQ(got[3], 255);
      }
    }
  }
}

// A canvas of random glyphs, in 16 colours of its palette or in any 24-bit ones.
scene::Canvas random_canvas(int width, int height, bool any_colour, unsigned seed) {
  std::mt19937 random(seed);
  scene::Canvas canvas;
  canvas.width = width;
  canvas.height = height;
  canvas.cells.resize(static_cast<std::size_t>(width) * height);
  for (scene::Cell& cell : canvas.cells) {
    cell.glyph = static_cast<std::uint16_t>(random() % 256);
    if (any_colour) {
      cell.fg = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
      cell.bg = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
    } else {
      cell.fg = canvas.palette[random() % 16];
      cell.bg = canvas.palette[random() % 8];
    }
  }
  return canvas;
}

TEST(Shrink, SizesAreTheWidthAndTheHeightInProportionRounded) {
  struct Case {
    int width, height, most;
    Tall tall;
    ShrunkSize expected;
  };
  const Case cases[] = {
      {640, 400, 320, Tall::whole, {320, 200, 400}},
      {641, 400, 320, Tall::whole, {320, 200, 400}},     // 199.69 rounds up
      {720, 400, 320, Tall::whole, {320, 178, 400}},     // 177.78
      {640, 401, 320, Tall::whole, {320, 201, 401}},     // 200.5: halves up
      {100, 3, 7, Tall::whole, {7, 1, 3}},               // 0.21, but never no row
      {300, 200, 320, Tall::whole, {300, 200, 200}},     // narrower already: as it is
      {640, 5120, 320, Tall::whole, {320, 2560, 5120}},  // whole: every row
      {640, 5120, 320, Tall::top, {320, 640, 1280}},     // the top, twice as tall as wide
      {640, 1280, 320, Tall::top, {320, 640, 1280}},     // just that tall: whole
      {300, 1000, 320, Tall::top, {300, 600, 600}},      // narrow and tall: its top at full size
      {640, 838848, 320, Tall::whole, {320, 419424, 838848}},
      {0, 10, 320, Tall::whole, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at most " + std::to_string(c.most));
    const ShrunkSize size = shrunk_size(c.width, c.height, c.most, c.tall);
    EXPECT_EQ(size.width, c.expected.width);
    EXPECT_EQ(size.height, c.expected.height);
    EXPECT_EQ(size.source_rows, c.expected.source_rows);
  }
}

TEST(Shrink, LinearLightRoundsBackToTheNearestByte) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const auto b = static_cast<std::uint8_t>(byte);
    EXPECT_NEAR(linear_light(b), to_linear(byte), 1e-12);
    EXPECT_EQ(srgb_byte(linear_light(b)), b);
    EXPECT_EQ(srgb_byte(to_linear(byte - 0.49)), byte == 0 ? 0 : b);
    EXPECT_EQ(srgb_byte(to_linear(byte + 0.49)), b);
  }
  // Black and white pixels half and half are 188 in sRGB, not 128: the light a viewer sees.
  EXPECT_EQ(srgb_byte((linear_light(0) + linear_light(255)) / 2), 188);
}

TEST(Shrink, EachPixelIsItsBlocksMeanInLinearLight) {
  struct Case {
    const char* name;
    int columns, rows;
    bool any_colour;
    int cell_width;
    int most;
    Tall tall;
    PngColour expected;
  };
  const Case cases[] = {
      {"16 colours, half width", 20, 6, false, 8, 80, Tall::whole, PngColour::rgb},
      {"16 colours, an odd width", 23, 7, false, 9, 61, Tall::whole, PngColour::rgb},
      {"24-bit colours, a third", 15, 5, true, 8, 40, Tall::whole, PngColour::rgb},
      {"a tall picture's top", 10, 40, false, 8, 24, Tall::top, PngColour::rgb},
      {"one pixel wide", 9, 3, true, 9, 1, Tall::whole, PngColour::rgb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const scene::Canvas canvas = random_canvas(c.columns, c.rows, c.any_colour, 7);
    CanvasLook look;
    look.cell_width = c.cell_width;
    const CanvasRows full(canvas, look);
    const ShrunkRows shrunk(full, c.most, c.tall);
    EXPECT_EQ(shrunk.layout().colour, c.expected);
    EXPECT_EQ(shrunk.layout().bit_depth, 8);
    const ShrunkSize size = shrunk_size(full.layout().width, full.layout().height, c.most, c.tall);
    EXPECT_EQ(shrunk.layout().width, size.width);
    EXPECT_EQ(shrunk.layout().height, size.height);
    std::size_t looked = 0;
    expect_box_means(full, shrunk, c.tall, looked);
    EXPECT_GT(looked, 0u);
  }
}

TEST(Shrink, TransparentCellsAverageIntoAlpha) {
  // libtcod consoles with every third cell transparent: RGBA out, colours weighted by alpha, from
  // an indexed source with a transparent entry (few colours) and from an RGBA one (many).
  struct Case {
    int columns, rows;
    PngColour source;
  };
  const Case cases[] = {{12, 5, PngColour::palette}, {24, 20, PngColour::rgba}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    TCODConsole picture(c.columns, c.rows);
    TCOD_Console& cells = *picture.get_data();
    std::mt19937 random(3);
    std::vector<std::uint8_t> transparent(static_cast<std::size_t>(cells.w) * cells.h);
    for (int i = 0; i < cells.elements; ++i) {
      cells.tiles[i] = {static_cast<int>(random() % 256),
                        {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()), 40, 255},
                        {static_cast<std::uint8_t>(random() % 4 * 60), 10, static_cast<std::uint8_t>(random()), 255}};
      transparent[static_cast<std::size_t>(i)] = i % 3 == 0 ? 1 : 0;
    }
    const PngRows full(cells, 2, transparent, builtin_8x8());
    ASSERT_EQ(full.layout().colour, c.source);
    const ShrunkRows shrunk(full, 50);
    EXPECT_EQ(shrunk.layout().colour, PngColour::rgba);
    std::size_t looked = 0;
    expect_box_means(full, shrunk, Tall::whole, looked);
    EXPECT_GT(looked, 0u);
  }
}

TEST(Shrink, AnyBandOfRowsDrawsAsTheWholeDoes) {
  const scene::Canvas canvas = random_canvas(30, 9, true, 11);
  const CanvasRows full(canvas, CanvasLook{});
  const ShrunkRows shrunk(full, 100);
  const std::size_t row = shrunk.row_bytes();
  const auto height = static_cast<std::size_t>(shrunk.layout().height);
  std::vector<std::uint8_t> whole(row * height);
  shrunk.draw(0, height, whole.data());
  for (const std::size_t band : {std::size_t{1}, std::size_t{3}, std::size_t{7}}) {
    SCOPED_TRACE(band);
    std::vector<std::uint8_t> banded(row * height);
    for (std::size_t first = 0; first < height; first += band) {
      shrunk.draw(first, std::min(band, height - first), &banded[first * row]);
    }
    EXPECT_EQ(banded, whole);
  }
}

TEST(Shrink, APictureNoWiderIsPassedOnAsItIs) {
  const scene::Canvas canvas = random_canvas(10, 4, false, 5);
  const CanvasRows full(canvas, CanvasLook{});
  const ShrunkRows same(full, full.layout().width);
  EXPECT_EQ(same.layout().colour, full.layout().colour);
  EXPECT_EQ(same.layout().bit_depth, full.layout().bit_depth);
  EXPECT_EQ(same.row_bytes(), full.row_bytes());
  EXPECT_EQ(same.palette(), full.palette());
  const auto height = static_cast<std::size_t>(full.layout().height);
  std::vector<std::uint8_t> a(full.row_bytes() * height);
  std::vector<std::uint8_t> b(a.size());
  full.draw(0, height, a.data());
  same.draw(0, height, b.data());
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace glyph2png
