// The committed sample pictures are what the generator draws, in both formats, and load safely.
#include <gtest/gtest.h>
#include <libtcod.hpp>

#include "pictures.hpp"
#include "trial_load.hpp"
#include "test_files.hpp"
#include "read_art.hpp"

namespace consoleart {
namespace {

TEST(Examples, EachSampleLoadsAsDrawnInBothFormats) {
  for (const examplegen::Picture& picture : examplegen::pictures()) {
    TCODConsole drawn(picture.columns, picture.rows);
    picture.draw(drawn);
    for (const char* extension : {".asc", ".apf"}) {
      const std::string file = testing::example_path(picture.name + extension);
      SCOPED_TRACE(file);
      tcod::ConsolePtr loaded{TCOD_console_new(1, 1)};
      ASSERT_TRUE(testing::load_file(*loaded, file.c_str(), format_for(file)));
      ASSERT_EQ(loaded->w, picture.columns);
      ASSERT_EQ(loaded->h, picture.rows);
      int differing = 0;
      for (int y = 0; y < picture.rows; ++y) {
        for (int x = 0; x < picture.columns; ++x) {
          const TCOD_ConsoleTile& want = drawn.get_data()->at(x, y);
          const TCOD_ConsoleTile& got = loaded->at(x, y);
          const bool same = want.ch == got.ch && want.fg.r == got.fg.r && want.fg.g == got.fg.g &&
                            want.fg.b == got.fg.b && want.bg.r == got.bg.r && want.bg.g == got.bg.g &&
                            want.bg.b == got.bg.b;
          differing += same ? 0 : 1;
        }
      }
      EXPECT_EQ(differing, 0) << "cells differ from the drawing; regenerate with the glyphshow_examples target";
    }
  }
}

}  // namespace
}  // namespace consoleart
