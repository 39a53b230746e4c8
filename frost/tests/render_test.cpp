// Painting through the palette and drawing at double resolution.
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "frost_field.hpp"
#include "frost_palette.hpp"
#include "plain_growth.hpp"
#include "tcod_compat.hpp"
#include "test_support.hpp"

namespace {

class Render : public testing::Test {
 protected:
  static TCOD_ColorRGB entry(int index) { return compat::to_rgb(frost_palette()[index]); }
  static bool same(TCOD_ColorRGB a, TCOD_ColorRGB b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

  FrostField field{160, 100};
  tcod::ConsolePtr console{TCOD_console_new(80, 50)};
};

// Nothing asks for the palette to be filled first: its first reader finds it complete.
TEST(Palette, KeyColoursAndGradientWithoutBeingFilledFirst) {
  const std::array<TCODColor, frost_palette_size>& palette = frost_palette();
  EXPECT_EQ(palette[0], TCODColor(0, 0, 0));
  EXPECT_EQ(palette[60], TCODColor(0, 0, 127));
  EXPECT_EQ(palette[200], TCODColor(127, 127, 255));
  EXPECT_EQ(palette[255], TCODColor(191, 191, 255));
  EXPECT_EQ(palette[30], TCODColor::lerp(TCODColor(0, 0, 0), TCODColor(0, 0, 127), 30.0f / 60.0f));
  for (int i = 0; i < frost_palette_size; ++i) {
    const TCOD_ColorRGB rgb = frost_palette_rgb()[i];
    ASSERT_TRUE(rgb.r == palette[i].r && rgb.g == palette[i].g && rgb.b == palette[i].b) << i;
  }
}

// A first painting, with no fill call anywhere, paints frozen cells pale, not black.
TEST(Palette, FirstRenderPaintsFromAFilledPalette) {
  FrostField field{160, 100};
  field.add_seed(20, 20);
  const tcod::ConsolePtr console{TCOD_console_new(80, 50)};
  field.render(*console);
  const TCOD_ColorRGB c = field.image[{20, 20}];
  EXPECT_TRUE(c.r == 191 && c.g == 191 && c.b == 255);
}

TEST(Palette, IndexOfEveryDensityIsDefined) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float density;
    int index;
  } cases[] = {
      {0.0f, 0}, {-0.0f, 0}, {-1.0f, 0}, {-0.001f, 0}, {0.001f, 0}, {0.0039f, 0}, {0.004f, 1},
      {0.5f, 127}, {0.8f, 204}, {0.999f, 254}, {1.0f, 255}, {1.0001f, 255}, {1.5f, 255}, {4.0e9f, 255},
      {inf, 255}, {-inf, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {-std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::max(), 255}, {std::numeric_limits<float>::lowest(), 0},
      {std::numeric_limits<float>::denorm_min(), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(palette_index(c.density), c.index) << "density " << c.density;
  }
}

// Which pixels a seed repaints: its 21 x 21 window clipped to the grid.
TEST_F(Render, PaintsEachSeedWindowClippedToTheGrid) {
  const struct {
    int x, y;
    int x0, x1, y0, y1;  // painted columns x0..x1-1, rows y0..y1-1; empty when x0 == x1
  } cases[] = {
      {0, 0, 0, 11, 0, 11},          {158, 98, 148, 160, 88, 100}, {-5, 50, 0, 6, 40, 61},
      {80, 50, 70, 91, 40, 61},      {-30, -30, 0, 0, 0, 0},       {200, 5, 0, 0, 0, 0},
      {-10, 50, 0, 1, 40, 61},       {-11, 50, 0, 0, 0, 0},        {80, 109, 70, 91, 99, 100},
      {80, 110, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "seed at " << c.x << "," << c.y);
    field.clear();
    std::fill(field.grid.begin(), field.grid.end(), 1.0f);
    field.seeds = {FrostSeed{c.x, c.y, 0, 0, 0, 0, 0, 0.0f}};
    field.render(*console);
    for (int y = 0; y < field.height; ++y) {
      for (int x = 0; x < field.width; ++x) {
        const bool painted = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        ASSERT_TRUE(same(field.image[{x, y}], painted ? entry(255) : entry(0))) << x << "," << y;
      }
    }
  }
}

TEST_F(Render, PaintsDensitiesThroughThePaletteAndLeavesTheRestAlone) {
  const float inf = std::numeric_limits<float>::infinity();
  // Density x 255 truncated and limited to 0..255; NaN paints as no frost.
  const struct {
    float density;
    int index;
  } cases[] = {{0.0f, 0}, {0.5f, 127}, {0.8f, 204}, {1.0f, 255}, {1.7f, 255}, {-0.3f, 0},
               {inf, 255}, {-inf, 0}, {std::nanf(""), 0}, {0.999f, 254}, {0.004f, 1}};
  field.seeds = {FrostSeed{40, 50, 0, 0, 0, 0, 0, 0.0f}};
  int column = 34;
  for (const auto& c : cases) field.set_density(column++, 50, c.density);
  field.image[{100, 50}] = TCOD_ColorRGB{9, 9, 9};  // outside every window: kept as it was
  field.render(*console);
  column = 34;
  for (const auto& c : cases) {
    EXPECT_TRUE(same(field.image[{column++, 50}], entry(c.index))) << "density " << c.density;
  }
  EXPECT_TRUE(same(field.image[{100, 50}], TCOD_ColorRGB{9, 9, 9}));
}

TEST_F(Render, OverlappingSeedsGiveTheSamePictureInEitherOrder) {
  std::mt19937 random{7};
  std::uniform_real_distribution<float> density{-0.2f, 1.4f};
  for (float& d : field.grid) d = density(random);
  const FrostSeed a{50, 40, 0, 0, 0, 0, 0, 0.0f};
  const FrostSeed b{58, 47, 0, 0, 0, 0, 0, 0.0f};
  field.seeds = {a, b};
  field.render(*console);
  const tcod::Matrix<TCOD_ColorRGB, 2> forward = field.image;
  std::fill(field.image.begin(), field.image.end(), TCOD_ColorRGB{0, 0, 0});
  field.seeds = {b, a};
  field.render(*console);
  for (int y = 0; y < field.height; ++y) {
    for (int x = 0; x < field.width; ++x) ASSERT_TRUE(same(forward[{x, y}], field.image[{x, y}])) << x << "," << y;
  }
}

TEST_F(Render, DroppedSeedsFrostStaysUntilClear) {
  field.add_seed(30, 30);
  field.render(*console);
  EXPECT_TRUE(same(field.image[{30, 30}], entry(255)));
  field.seeds.clear();
  field.set_density(30, 30, 0.0f);
  field.render(*console);
  EXPECT_TRUE(same(field.image[{30, 30}], entry(255)));
  field.clear();
  field.render(*console);
  EXPECT_TRUE(same(field.image[{30, 30}], entry(0)));
}

// Console cell (cx, cy) shows image pixels 2cx..2cx+1 by 2cy..2cy+1, each in its own quadrant.
TEST_F(Render, ASeedPlantedFromACellIsDrawnInThatCellsUpperLeftQuadrant) {
  const TCOD_ColorRGB frozen = entry(255);
  const struct {
    int cx, cy;
  } cells[] = {{10, 7}, {0, 0}, {79, 49}, {79, 0}, {0, 49}};
  for (const auto& c : cells) {
    SCOPED_TRACE(testing::Message() << "cell " << c.cx << "," << c.cy);
    field.clear();
    field.seeds.clear();
    field.add_seed(2 * c.cx, 2 * c.cy);
    field.render(*console);
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < 80; ++x) {
        const int ch = TCOD_console_get_char(console.get(), x, y);
        const TCOD_ColorRGB fg = TCOD_console_get_char_foreground(console.get(), x, y);
        const TCOD_ColorRGB bg = TCOD_console_get_char_background(console.get(), x, y);
        if (x == c.cx && y == c.cy) {
          EXPECT_EQ(ch, 0x2598);
          EXPECT_TRUE(same(fg, frozen));
          EXPECT_TRUE(same(bg, entry(0)));
        } else {
          // Nothing lit: whatever glyph, both colours black.
          ASSERT_TRUE(same(bg, entry(0)) && (ch == ' ' || same(fg, entry(0)))) << x << "," << y;
        }
      }
    }
  }
}

TEST_F(Render, WithoutSeedsTheWholeBlackImageIsStillDrawn) {
  TCOD_console_set_char_background(console.get(), 3, 3, TCOD_ColorRGB{200, 0, 0}, TCOD_BKGND_SET);
  field.render(*console);
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 80; ++x) ASSERT_TRUE(same(TCOD_console_get_char_background(console.get(), x, y), entry(0)));
  }
}

}  // namespace

namespace {

// Where two consoles differ, or nothing: glyph, foreground and background of every cell.
testing::AssertionResult same_console(const TCOD_Console* drawn, const TCOD_Console* expected) {
  for (int y = 0; y < TCOD_console_get_height(expected); ++y) {
    for (int x = 0; x < TCOD_console_get_width(expected); ++x) {
      const int a = TCOD_console_get_char(drawn, x, y);
      const int b = TCOD_console_get_char(expected, x, y);
      const TCOD_ColorRGB fa = TCOD_console_get_char_foreground(drawn, x, y);
      const TCOD_ColorRGB fb = TCOD_console_get_char_foreground(expected, x, y);
      const TCOD_ColorRGB ba = TCOD_console_get_char_background(drawn, x, y);
      const TCOD_ColorRGB bb = TCOD_console_get_char_background(expected, x, y);
      const auto rgb = [](TCOD_ColorRGB c) { return testing::Message() << int{c.r} << "/" << int{c.g} << "/" << int{c.b}; };
      if (a != b || fa.r != fb.r || fa.g != fb.g || fa.b != fb.b || ba.r != bb.r || ba.g != bb.g || ba.b != bb.b) {
        return testing::AssertionFailure() << "cell " << x << "," << y << ": glyph " << a << " on " << rgb(ba) << " in "
                                           << rgb(fa) << ", the whole-image blit gives glyph " << b << " on " << rgb(bb)
                                           << " in " << rgb(fb);
      }
    }
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult same_image(const FrostField& drawn, const FrostField& expected) {
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      const TCOD_ColorRGB a = drawn.image[{x, y}];
      const TCOD_ColorRGB b = expected.image[{x, y}];
      if (a.r != b.r || a.g != b.g || a.b != b.b) return testing::AssertionFailure() << "pixel " << x << "," << y;
    }
  }
  return testing::AssertionSuccess();
}

// Drawing only what changed leaves the console exactly as repainting every window and blitting
// the whole image does, frame after frame: seeds inside, at the edges and outside, overlapping
// piles, wipes, dropped seeds, pixels changed behind the field's back (a few, or most), a second
// console, and a console drawn on by someone else.
void expect_console_is_the_whole_image_blit(int width, int height) {
  SCOPED_TRACE(testing::Message() << width << " x " << height << " field");
  const int columns = (width + 1) / 2;
  const int rows = (height + 1) / 2;
  FixedRandomStream stream{31};
  std::mt19937 random{8};
  std::uniform_int_distribution<int> x{-25, width + 25};
  std::uniform_int_distribution<int> y{-25, height + 25};
  std::uniform_int_distribution<int> percent{0, 99};
  const float frames[] = {0.016f, 0.0f, 0.001f, 0.033f, 4.0f};
  std::uniform_int_distribution<int> frame{0, 4};

  FrostField field{width, height};
  FrostField plain{width, height};
  const tcod::ConsolePtr consoles[] = {tcod::ConsolePtr{TCOD_console_new(columns, rows)},
                                       tcod::ConsolePtr{TCOD_console_new(columns, rows)}};
  // What the whole-image blit of every frame leaves on each console. For a block of one colour
  // libtcod's blit keeps the cell's foreground colour, so a console's past shows in it.
  const tcod::ConsolePtr expected[] = {tcod::ConsolePtr{TCOD_console_new(columns, rows)},
                                       tcod::ConsolePtr{TCOD_console_new(columns, rows)}};
  int in_use = 0;
  for (int i = 0; i < 600; ++i) {
    SCOPED_TRACE(testing::Message() << "frame " << i);
    const int event = percent(random);
    if (event < 30) {
      for (int n = percent(random) % 8; n >= 0; --n) field.add_seed(x(random), y(random));
    } else if (event < 33) {
      field.clear();
    } else if (event < 36) {
      field.image[{std::abs(x(random)) % width, std::abs(y(random)) % height}] = TCOD_ColorRGB{1, 2, 3};  // not through render
    } else if (event < 38) {
      // The other console, which shows what it showed when it was last drawn: drawn whole.
      in_use = 1 - in_use;
    } else if (event < 40) {
      // Someone else draws on the console, and says so.
      TCOD_console_clear(consoles[in_use].get());
      TCOD_console_clear(expected[in_use].get());
      forget_drawn_console(field);
    } else if (event < 42) {
      // Most cells change at once.
      for (TCOD_ColorRGB& c : field.image) c = TCOD_ColorRGB{static_cast<uint8_t>(percent(random)), 0, 9};
    }
    field.update(frames[frame(random)]);
    if (field.seeds.size() > 60) field.seeds.erase(field.seeds.begin(), field.seeds.begin() + 30);  // dropped
    plain.seeds = field.seeds;
    plain.grid = field.grid;
    plain.image = field.image;  // the image as the frame found it, changes behind the field's back included

    field.render(*consoles[in_use]);
    plain_render(plain, *expected[in_use]);
    ASSERT_TRUE(same_image(field, plain));
    ASSERT_TRUE(same_console(consoles[in_use].get(), expected[in_use].get()));
  }
}

TEST(RenderEquivalence, ConsoleIsTheWholeImageBlitAfterEveryFrame) {
  ASSERT_NO_FATAL_FAILURE(expect_console_is_the_whole_image_blit(160, 100));
  // Another size. (With an odd size libtcod's blit reads past the image for the half cells.)
  expect_console_is_the_whole_image_blit(30, 18);
}

}  // namespace
