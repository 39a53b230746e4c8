// How a VGA screen showed a picture: the legacy stretch's rows and height, the blink's timing and cells.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "display.hpp"

namespace {

namespace scene = consoleart::scene;

scene::Canvas canvas_with(std::uint8_t data_type, std::uint8_t file_type, std::uint8_t flags, bool present = true) {
  scene::Canvas canvas;
  canvas.width = 2;
  canvas.height = 1;
  canvas.cells.resize(2);
  canvas.sauce.present = present;
  canvas.sauce.data_type = data_type;
  canvas.sauce.file_type = file_type;
  canvas.sauce.flags = flags;
  return canvas;
}

TEST(SceneDisplay, TheAspectFollowsTheChoiceElseSaucesArBits) {
  constexpr std::uint8_t legacy_bits = 1 << 3;
  constexpr std::uint8_t square_bits = 2 << 3;
  const struct {
    const char* name;
    scene::Canvas canvas;
    scene::AspectChoice choice;
    bool legacy;
  } cases[] = {
      {"ANSI, AR 01", canvas_with(1, 1, legacy_bits), scene::AspectChoice::automatic, true},
      {"ANSI, AR 10", canvas_with(1, 1, square_bits), scene::AspectChoice::automatic, false},
      {"ANSI, AR 00", canvas_with(1, 1, 0), scene::AspectChoice::automatic, false},
      {"BinaryText, AR 01", canvas_with(5, 80, legacy_bits), scene::AspectChoice::automatic, true},
      {"no record", canvas_with(1, 1, legacy_bits, false), scene::AspectChoice::automatic, false},
      {"XBin's type: no TFlags", canvas_with(6, 0, legacy_bits), scene::AspectChoice::automatic, false},
      {"square asked, AR 01", canvas_with(1, 1, legacy_bits), scene::AspectChoice::square, false},
      {"legacy asked, no record", canvas_with(1, 1, 0, false), scene::AspectChoice::legacy, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scene::legacy_aspect(c.canvas, c.choice), c.legacy);
  }
}

// 640 x 400 and 720 x 400 fill a 4:3 screen: each stretched to the height 4:3 asks of its width.
TEST(SceneDisplay, TheStretchFillsAFourByThreeScreen) {
  const struct {
    int cell_width;
    std::int64_t screen_width;
  } cases[] = {{8, 640}, {9, 720}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell_width);
    const scene::Stretch stretch = scene::legacy_stretch(c.cell_width);
    EXPECT_EQ(scene::stretched_height(400, stretch) * 4, c.screen_width * 3);
  }
  EXPECT_EQ(scene::stretched_height(400, scene::square_pixels), 400);
}

TEST(SceneDisplay, TheStretchedHeightIsRoundedUp) {
  const struct {
    std::int64_t source;
    int cell_width;
    std::int64_t stretched;
  } cases[] = {
      {1, 8, 2},  {5, 8, 6},  {6, 8, 8},   {16, 8, 20}, {32, 8, 39},
      {1, 9, 2},  {16, 9, 22}, {20, 9, 27}, {21, 9, 29}, {0, 8, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + " rows, cells " + std::to_string(c.cell_width) + " wide");
    EXPECT_EQ(scene::stretched_height(c.source, scene::legacy_stretch(c.cell_width)), c.stretched);
  }
}

// Every source row is shown, in order, once or twice; the pattern is the one the comment names.
TEST(SceneDisplay, SourceRowsRepeatByAFixedPattern) {
  const struct {
    int cell_width;
    std::vector<std::int64_t> doubled;  // the rows of one period drawn twice
    std::int64_t period;
  } cases[] = {
      {8, {0}, 5},
      {9, {0, 2, 5, 8, 11, 14, 17}, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell_width);
    const scene::Stretch stretch = scene::legacy_stretch(c.cell_width);
    constexpr std::int64_t source_height = 400;
    std::vector<int> shown(source_height, 0);
    const std::int64_t height = scene::stretched_height(source_height, stretch);
    std::int64_t last = -1;
    for (std::int64_t y = 0; y < height; ++y) {
      const std::int64_t row = scene::source_row(y, stretch);
      ASSERT_LT(row, source_height);
      EXPECT_TRUE(row == last || row == last + 1) << "output row " << y;
      last = row;
      ++shown[static_cast<std::size_t>(row)];
    }
    EXPECT_EQ(last, source_height - 1);
    for (std::int64_t row = 0; row < source_height; ++row) {
      bool doubled = false;
      for (const std::int64_t d : c.doubled) doubled = doubled || row % c.period == d;
      EXPECT_EQ(shown[static_cast<std::size_t>(row)], doubled ? 2 : 1) << "source row " << row;
    }
  }
}

TEST(SceneDisplay, SquarePixelsShowEveryRowOnce) {
  for (std::int64_t y = 0; y < 100; ++y) EXPECT_EQ(scene::source_row(y, scene::square_pixels), y);
}

TEST(SceneDisplay, TheBlinkIsSixteenOfSeventyRetracesEachHalf) {
  EXPECT_EQ(scene::blink_phase_frames, 16);
  EXPECT_EQ(scene::vga_refresh_hz, 70);
  // 16 / 70 s = 228.57 ms; a whole blink, 32 retraces, is 2.1875 a second.
  EXPECT_EQ(scene::blink_phase_ms, 229);
  EXPECT_EQ(2 * scene::blink_phase_frames, 32);
}

TEST(SceneDisplay, CellsBlinkOnlyWithoutIce) {
  const struct {
    const char* name;
    bool blink_cell;
    bool ice;
    bool blinks;
  } cases[] = {
      {"a blinking cell", true, false, true},
      {"a blinking cell under iCE", true, true, false},
      {"no blinking cell", false, false, false},
      {"no blinking cell, iCE", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scene::Canvas canvas = canvas_with(1, 1, 0);
    canvas.cells[1].blink = c.blink_cell;
    canvas.ice = c.ice;
    EXPECT_EQ(scene::has_blinking_cells(canvas), c.blinks);
  }
}

}  // namespace
