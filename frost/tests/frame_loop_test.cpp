// The frame's phases, its timing, and input handled against a real context.
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "frame.hpp"
#include "frost_palette.hpp"
#include "test_support.hpp"

namespace {

TEST(FrameTime, ElapsedSecondsAcrossWrapAndBackwards) {
  const struct {
    std::uint32_t last, now;
    float seconds;
  } cases[] = {
      {0, 16, 16 / 1000.0f},
      {1000, 1000, 0.0f},
      {4294967290u, 10, 16 / 1000.0f},
      {10, 4294967290u, 0.0f},           // reads as -16 ms
      {0, 0x80000000u, 0.0f},            // reads as the most negative difference
      {0, 0x7fffffffu, 2147483647 / 1000.0f},
      {500, 4500, 4.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(elapsed_seconds_between(c.last, c.now), c.seconds) << c.last << " -> " << c.now;
  }
}

class Input : public testing::Test {
 protected:
  void SetUp() override {
    context = std::make_unique<TestContext>(80, 50);
    // Pixel positions convert through the viewport of the last presentation, as in a frame.
    const tcod::ConsolePtr console{TCOD_console_new(80, 50)};
    tcod::check_throw_error(TCOD_context_present(context->context.get(), console.get(), nullptr));
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override { context.reset(); }

  static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
  static SDL_Event button(int x, int y, Uint8 which) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.x = x;
    e.button.y = y;
    e.button.button = which;
    e.button.state = SDL_PRESSED;
    return e;
  }
  static SDL_Event motion(int x, int y, Uint32 state) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = state;
    return e;
  }
  static SDL_Event key(SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.state = SDL_PRESSED;
    return e;
  }
  // Handles the queue, in which no quit event is expected.
  void drain() { EXPECT_TRUE(drain_events(field, *context->context)); }

  std::unique_ptr<TestContext> context;
  FrostField field{160, 100};
};

// Pixel (12 * 8 + 3, 7 * 8 + 5) lies in console cell (12, 7) of the 640 x 400 window.
TEST_F(Input, LeftPressPlantsInTheCellUnderThePointerOtherButtonsDoNot) {
  push(button(12 * 8 + 3, 7 * 8 + 5, SDL_BUTTON_LEFT));
  drain();
  ASSERT_EQ(field.seeds.size(), 1u);
  EXPECT_EQ(field.seeds[0].origin_x, 24);
  EXPECT_EQ(field.seeds[0].origin_y, 14);
  EXPECT_EQ(field.density_at(24, 14), 1.0f);

  for (Uint8 other : {Uint8{SDL_BUTTON_MIDDLE}, Uint8{SDL_BUTTON_RIGHT}, Uint8{SDL_BUTTON_X1}, Uint8{SDL_BUTTON_X2}}) {
    push(button(100, 100, other));
  }
  drain();
  EXPECT_EQ(field.seeds.size(), 1u);
}

TEST_F(Input, MotionPlantsOnlyWithTheLeftButtonHeldOncePerEvent) {
  push(motion(5, 5, 0));
  push(motion(6, 5, SDL_BUTTON_RMASK));
  drain();
  EXPECT_TRUE(field.seeds.empty());

  push(motion(8 * 40 + 1, 8 * 20 + 1, SDL_BUTTON_LMASK));
  push(motion(8 * 40 + 6, 8 * 20 + 6, SDL_BUTTON_LMASK | SDL_BUTTON_RMASK));  // same cell again
  push(motion(8 * 79 + 7, 8 * 49 + 7, SDL_BUTTON_LMASK));
  drain();
  ASSERT_EQ(field.seeds.size(), 3u);
  EXPECT_EQ(field.seeds[0].origin_x, 80);
  EXPECT_EQ(field.seeds[0].origin_y, 40);
  EXPECT_EQ(field.seeds[1].origin_x, 80);
  EXPECT_EQ(field.seeds[1].origin_y, 40);
  EXPECT_EQ(field.seeds[2].origin_x, 158);
  EXPECT_EQ(field.seeds[2].origin_y, 98);
}

TEST_F(Input, BackspaceWipesEveryTimeOtherKeysDoNothing) {
  field.add_seed(20, 20);
  push(key(SDLK_a));
  push(key(SDLK_DELETE));
  drain();
  EXPECT_EQ(field.density_at(20, 20), 1.0f);
  for (int repeat = 0; repeat < 2; ++repeat) {
    push(key(SDLK_BACKSPACE));
    drain();
    EXPECT_EQ(field.density_at(20, 20), 0.0f);
    EXPECT_EQ(field.seeds.size(), 1u);
    field.set_density(20, 20, 1.0f);
  }
}

// A position outside the drawn console is still doubled and planted; nothing freezes.
TEST_F(Input, PressOutsideTheConsoleStillPlants) {
  push(button(-30, 900, SDL_BUTTON_LEFT));
  drain();
  ASSERT_EQ(field.seeds.size(), 1u);
  int frozen = 0;
  for (float d : field.grid) frozen += d != 0.0f;
  EXPECT_EQ(frozen, 0);
}

// Whole frames on a real context, console and clock.
class Frame : public Input {
 protected:
  void SetUp() override {
    Input::SetUp();
    fill_frost_palette();  // as the program does before its first frame
  }
  bool play() { return play_frame(field, *console, *context->context, last_ticks); }

  // Whether console cell (cx, cy) shows anything but black.
  bool lit(int cx, int cy) const {
    const TCOD_ColorRGB black{0, 0, 0};
    const auto same = [](TCOD_ColorRGB a, TCOD_ColorRGB b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    const bool glyph = TCOD_console_get_char(console.get(), cx, cy) != ' ';
    return !same(TCOD_console_get_char_background(console.get(), cx, cy), black) ||
           (glyph && !same(TCOD_console_get_char_foreground(console.get(), cx, cy), black));
  }
  int lit_cells() const {
    int count = 0;
    for (int cy = 0; cy < 50; ++cy) {
      for (int cx = 0; cx < 80; ++cx) count += lit(cx, cy);
    }
    return count;
  }

  tcod::ConsolePtr console{TCOD_console_new(80, 50)};
  std::uint32_t last_ticks = SDL_GetTicks();
};

// Drawing comes before input and growth: a seed planted in one frame shows in the next.
TEST_F(Frame, WhatAFramePlantsShowsInTheNextFrame) {
  push(button(12 * 8 + 3, 7 * 8 + 5, SDL_BUTTON_LEFT));
  const std::uint32_t before = SDL_GetTicks();
  ASSERT_TRUE(play());
  ASSERT_EQ(field.seeds.size(), 1u) << "the press was not handled in the frame";
  EXPECT_EQ(field.density_at(24, 14), 1.0f);
  EXPECT_EQ(lit_cells(), 0) << "the seed was drawn in the frame that planted it";
  EXPECT_GE(last_ticks, before) << "the clock did not move on";

  ASSERT_TRUE(play());
  EXPECT_TRUE(lit(12, 7)) << "the seed planted a frame ago is not drawn";
}

// A quit ends the frame at once: the press before it is handled, the one after it stays
// queued, and neither the clock nor the seeds move on.
TEST_F(Frame, PressThenQuitInOneQueueHandlesThePressThenStops) {
  push(button(10, 10, SDL_BUTTON_LEFT));
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  push(button(20 * 8, 20 * 8, SDL_BUTTON_LEFT));
  last_ticks = SDL_GetTicks() - 500;  // half a second of growth, if the frame went on
  const std::uint32_t clock = last_ticks;

  EXPECT_FALSE(play());
  ASSERT_EQ(field.seeds.size(), 1u);
  FrostField planted{160, 100};
  planted.add_seed(2, 2);
  EXPECT_EQ(std::memcmp(&field.seeds[0], &planted.seeds[0], sizeof(FrostSeed)), 0) << "the seed grew";
  EXPECT_TRUE(std::equal(field.grid.begin(), field.grid.end(), planted.grid.begin())) << "the grid changed";
  EXPECT_EQ(last_ticks, clock) << "the time was measured";

  SDL_Event next{};
  while (SDL_PollEvent(&next) && next.type != SDL_MOUSEBUTTONDOWN) {
  }
  ASSERT_EQ(next.type, SDL_MOUSEBUTTONDOWN) << "the press after the quit was taken from the queue";
  EXPECT_EQ(next.button.x, 20 * 8);
}

}  // namespace
