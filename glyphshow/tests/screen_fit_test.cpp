// The fit of a picture's window to the usable screen, as a table of picture and screen sizes.
#include <string>

#include <gtest/gtest.h>

#include "screen_fit.hpp"

namespace glyphshow {
namespace {

TEST(ScreenFit, APictureThatFitsKeepsItsSizeAndALargerOneShrinksWithItsAspect) {
  struct Case {
    PixelSize natural;
    PixelSize usable;
    PixelSize window;
  };
  const Case cases[] = {
      // Fits: the natural 8 px a cell, to the last pixel.
      {{320, 112}, {1280, 1024}, {320, 112}},
      {{1280, 1024}, {1280, 1024}, {1280, 1024}},
      {{8, 8}, {1280, 1024}, {8, 8}},
      // 300 x 200 cells on a 1280 x 1024 screen: the width binds.
      {{2400, 1600}, {1280, 1024}, {1280, 853}},
      // The same under a window manager's panel and title bar: the height binds.
      {{2400, 1600}, {1280, 700}, {1050, 700}},
      // One side too long only.
      {{1281, 8}, {1280, 1024}, {1280, 7}},
      {{8, 1025}, {1280, 1024}, {7, 1024}},
      // Exactly twice the area, square and not.
      {{2560, 2048}, {1280, 1024}, {1280, 1024}},
      {{16384, 16384}, {1280, 1024}, {1024, 1024}},
      // A thin picture keeps at least one pixel across.
      {{16384, 8}, {1280, 1024}, {1280, 1}},
      {{8, 16384}, {1280, 1024}, {1, 1024}},
      // Nothing known about the screen: any window.
      {{2400, 1600}, {0, 0}, {2400, 1600}},
      {{2400, 1600}, {-1, 1024}, {2400, 1600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.natural.width) + " x " + std::to_string(c.natural.height) + " in " +
                 std::to_string(c.usable.width) + " x " + std::to_string(c.usable.height));
    const PixelSize window = fit_window(c.natural, c.usable);
    EXPECT_EQ(window.width, c.window.width);
    EXPECT_EQ(window.height, c.window.height);
    if (c.usable.width > 0 && c.usable.height > 0) {
      EXPECT_LE(window.width, c.usable.width);
      EXPECT_LE(window.height, c.usable.height);
    }
  }
}

}  // namespace
}  // namespace glyphshow
