// Frame timing, and input handled against a real context.
#include <climits>
#include <cstdio>

#include <gtest/gtest.h>

#include "frame_loop.hpp"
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
  void drain() { drain_events(field, *context->context); }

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

FrostField* field_at_exit = nullptr;
std::unique_ptr<TestContext>* context_at_exit = nullptr;
// As the program does at exit: report, then release the context.
void at_exit() {
  std::fprintf(stderr, "seeds at exit: %zu\n", field_at_exit->seeds.size());
  context_at_exit->reset();
}

TEST_F(Input, PressThenQuitInOneQueueHandlesThePressThenExitsWithZero) {
  EXPECT_EXIT(
      {
        field_at_exit = &field;
        context_at_exit = &context;
        std::atexit(at_exit);
        push(button(10, 10, SDL_BUTTON_LEFT));
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        push(quit);
        push(button(20, 20, SDL_BUTTON_LEFT));
        drain();
        std::fprintf(stderr, "still running\n");
      },
      testing::ExitedWithCode(0), "^seeds at exit: 1\n$");
}

}  // namespace
