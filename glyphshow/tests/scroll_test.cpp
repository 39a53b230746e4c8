// Scrolling a tall picture: the rows a window holds for a picture and screen, the view's stops.
#include <algorithm>
#include <cstdint>

#include <gtest/gtest.h>

#include "scroll.hpp"

namespace glyphshow {
namespace {

TEST(Scroll, RowsInViewFollowTheUsableHeightAtThePicturesScale) {
  struct Case {
    const char* what;
    int columns, rows;
    PixelSize cell, usable;
    int largest_side;
    int view_rows;
  };
  const Case cases[] = {
      {"fits whole", 80, 25, {8, 16}, {1280, 1024}, 8192, 25},
      {"exactly the screen", 80, 64, {8, 16}, {1280, 1024}, 8192, 64},
      {"one row more than the screen", 80, 65, {8, 16}, {1280, 1024}, 8192, 64},
      {"3000 rows", 80, 3000, {8, 16}, {1280, 1024}, 8192, 64},
      {"a part-row of screen left over", 80, 3000, {8, 16}, {1280, 1000}, 8192, 62},
      {"9-pixel cells", 80, 3000, {9, 16}, {1280, 1024}, 8192, 64},
      {"a font 14 high", 80, 3000, {8, 14}, {1280, 1024}, 8192, 73},
      // 320 columns of 8 px shrink to half: rows are 8 px high on screen.
      {"twice too wide", 320, 3000, {8, 16}, {1280, 1024}, 8192, 128},
      {"twice too wide and short", 320, 100, {8, 16}, {1280, 1024}, 8192, 100},
      // 161 columns: 1288 px into 1280, rows 15.9 px high: 1024 * 1288 / (1280 * 16) = 64.4.
      {"a little too wide", 161, 3000, {8, 16}, {1280, 1024}, 8192, 64},
      {"unknown screen: the largest side bounds", 80, 3000, {8, 16}, {0, 0}, 8192, 512},
      {"the largest side below the screen", 80, 3000, {8, 16}, {1280, 1024}, 512, 32},
      {"a screen lower than one row still shows one", 80, 3000, {8, 16}, {1280, 10}, 8192, 1},
      {"a one-pixel font", 80, 3000, {8, 1}, {1280, 1024}, 8192, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rows_in_view(c.columns, c.rows, c.cell, c.usable, c.largest_side), c.view_rows);
  }
}

TEST(Scroll, TheWheelMovesThreeRowsANotchAndStopsAtTopAndBottom) {
  // 100 rows, 64 in view: the top row goes from 0 to 36.
  struct Step {
    int notches;
    int top;
    bool moved;
  };
  const Step steps[] = {
      {1, 0, false},    // up at the top: stays
      {-1, 3, true},    // one notch down
      {-2, 9, true},    // two at once
      {1, 6, true},     // back up
      {-10, 36, true},  // 36 is the last top row: 6 + 30 clamps there
      {-1, 36, false},  // down at the bottom: stays
      {12, 0, true},    // far up clamps at 0
      {-1000000000, 36, true},
      {1000000000, 0, true},
  };
  ScrollView view(100, 64);
  EXPECT_EQ(view.top(), 0);
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << step.notches << " notches to " << step.top);
    EXPECT_EQ(view.scroll(step.notches), step.moved);
    EXPECT_EQ(view.top(), step.top);
  }
}

TEST(Scroll, APictureThatFitsNeverMoves) {
  for (const int rows : {1, 25, 64}) {
    SCOPED_TRACE(rows);
    ScrollView view(rows, rows);
    EXPECT_FALSE(view.scroll(-1));
    EXPECT_FALSE(view.scroll(1));
    EXPECT_EQ(view.top(), 0);
  }
  // More rows in view than the picture has are as many as it has.
  ScrollView view(10, 64);
  EXPECT_EQ(view.view_rows(), 10);
  EXPECT_FALSE(view.scroll(-5));
}

// A stretched picture's view stops at cell rows' first drawn rows, three cell rows a notch, and at
// the bottom where its last drawn row is the view's last.
TEST(Scroll, AStretchedViewMovesByCellRowsAndStopsWithTheLastDrawnRow) {
  namespace scene = consoleart::scene;
  struct Case {
    const char* what;
    int rows, cell_height;
    scene::Stretch stretch;
    int view_rows;
  };
  const Case cases[] = {
      {"6:5, 16 high, a screen of 1024", 2000, 16, scene::legacy_stretch(8), 1024},
      {"27:20, 16 high", 2000, 16, scene::legacy_stretch(9), 1000},
      {"6:5, 14 high, a view one row short", 30, 14, scene::legacy_stretch(8), 503},
      {"6:5, fits whole", 25, 16, scene::legacy_stretch(8), 480},
      {"27:20, a font one row high", 500, 1, scene::legacy_stretch(9), 7},
      {"square pixels", 100, 16, scene::square_pixels, 64 * 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StretchedScrollView view(c.rows, c.cell_height, c.stretch, c.view_rows);
    const std::int64_t drawn = scene::stretched_height(std::int64_t{c.rows} * c.cell_height, c.stretch);
    EXPECT_EQ(view.drawn_rows(), drawn);
    const int view_rows = static_cast<int>(std::min<std::int64_t>(c.view_rows, drawn));
    EXPECT_EQ(view.view_rows(), view_rows);
    const std::int64_t bottom = drawn - view_rows;
    EXPECT_EQ(view.top(), 0);
    // Down a notch at a time: each stop the first drawn row of the cell row three further, until
    // the bottom, where it stays.
    for (int notch = 1;; ++notch) {
      const std::int64_t want = std::min(scene::stretched_height(std::int64_t{notch} * 3 * c.cell_height, c.stretch), bottom);
      const bool moved = view.scroll(-1);
      ASSERT_EQ(view.top(), want) << "notch " << notch;
      if (!moved) {
        ASSERT_EQ(view.top(), bottom);
        break;
      }
      // The source row at the top is a cell row's first pixel row, except at the bottom stop.
      if (want != bottom) {
        ASSERT_EQ(scene::source_row(view.top(), c.stretch) % c.cell_height, 0);
      }
      ASSERT_LE(notch, c.rows);
    }
    EXPECT_FALSE(view.scroll(-1));
    EXPECT_TRUE(view.scroll(1000000000) || bottom == 0);
    EXPECT_EQ(view.top(), 0);
    EXPECT_TRUE(view.scroll(-1000000000) || bottom == 0);
    EXPECT_EQ(view.top(), bottom);
  }
}

}  // namespace
}  // namespace glyphshow
