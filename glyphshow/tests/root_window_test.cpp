// The window under SDL's dummy driver: each re-created root console is the new one's, and drawn.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>
#include <libtcod.hpp>

#include "root_window.hpp"
#include "test_files.hpp"
#include "viewer.hpp"

namespace glyphshow {
namespace {

TCOD_ConsoleTile root_tile(int x, int y) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const TCODColor fg = TCODConsole::root->getCharForeground(x, y);
  const TCODColor bg = TCODConsole::root->getCharBackground(x, y);
  return {TCODConsole::root->getChar(x, y), {fg.r, fg.g, fg.b, 255}, {bg.r, bg.g, bg.b, 255}};
#pragma GCC diagnostic pop
}

class RootWindow : public ::testing::Test {
 protected:
  void SetUp() override { open_root(80, 50, "glyphshow"); }
  // Closes the last window, as the viewer never does, so that each test starts with none.
  void TearDown() override {
    delete TCODConsole::root;
    TCODConsole::root = nullptr;
  }
};

TEST_F(RootWindow, EachRecreatedRootIsTheNewWindowsConsole) {
  struct Size {
    int columns;
    int rows;
  };
  for (const Size size : {Size{3, 2}, Size{1, 1}, Size{40, 14}, Size{40, 14}}) {
    ASSERT_EQ(recreate_root(size.columns, size.rows, "picture"), "");
    ASSERT_NE(TCODConsole::root, nullptr);
    EXPECT_EQ(TCODConsole::root->getWidth(), size.columns);
    EXPECT_EQ(TCODConsole::root->getHeight(), size.rows);
  }
}

TEST_F(RootWindow, ShowCopiesTheWholePictureWithItsColours) {
  // As loaded, every background has alpha 0; shown, each cell has the file's colours.
  tcod::ConsolePtr picture{TCOD_console_new(1, 1)};
  ASSERT_TRUE(consoleart::testing::load_file(*picture, consoleart::testing::example_path("charset.asc").c_str(), consoleart::Format::asc).loaded);
  const std::vector<TCOD_ConsoleTile> loaded(picture->begin(), picture->end());
  ASSERT_EQ(recreate_root(picture->w, picture->h, "charset.asc"), "");
  ASSERT_EQ(show(*picture), "");
  for (int y = 0; y < picture->h; ++y) {
    for (int x = 0; x < picture->w; ++x) {
      SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
      TCOD_ConsoleTile want = picture->at(x, y);
      want.fg.a = 255;
      want.bg.a = 255;
      EXPECT_EQ(root_tile(x, y), want);
    }
  }
  // The loaded console itself stays as libtcod left it.
  EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), picture->begin()));
}

}  // namespace
}  // namespace glyphshow
