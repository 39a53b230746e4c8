// Windows in the built-in font: 8 x 8 pixel cells, and the largest picture that gets a window.
#include <gtest/gtest.h>

#include "builtin_font.hpp"
#include "root_window.hpp"
#include "viewer.hpp"

namespace glyphshow {
namespace {

// With the built-in font installed, as the viewer does it, windows have 8 x 8 pixel cells and the
// largest picture that gets a window follows from them.
TEST(BuiltinFontWindow, CellsAreEightPixelsAndTheWindowFitFollows) {
  builtin_font::install_as_default();
  open_root(80, 50, "glyphshow");
  const WindowLimits limits = window_limits();
  EXPECT_EQ(limits.cell_width_pixels, 8);
  EXPECT_EQ(limits.cell_height_pixels, 8);
  // The whole picture is drawn into one texture of 8 pixels a cell, at most 8192 pixels a side;
  // the dummy driver's software renderer states no smaller texture limit.
  ASSERT_EQ(limits.largest_side_pixels, 8192);
  const struct {
    int columns, rows;
    bool fits;
  } cases[] = {{1024, 1024, true}, {1025, 1, false}, {1, 1025, false}, {80, 50, true}, {1024, 3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
    EXPECT_EQ(consoleart::fits(window_cells(limits), c.columns, c.rows), c.fits);
  }
}

}  // namespace
}  // namespace glyphshow
