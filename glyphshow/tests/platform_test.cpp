// The platform's answers: none for a window that no window system holds, and X11's button presses.
#include <gtest/gtest.h>

#include <SDL.h>
// After GoogleTest: under X11 this brings Xlib, whose macros (Status, None, Bool) it would meet.
#include <SDL_syswm.h>

#include "platform.hpp"

namespace glyphshow {
namespace {

// SDL's video subsystem on the driver the test runs under (SDL's dummy driver), with one hidden
// window on it.
class DummyWindow {
 public:
  DummyWindow() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    started_ = true;
    window_ = SDL_CreateWindow("platform_test", 0, 0, 64, 32, SDL_WINDOW_HIDDEN);
  }
  ~DummyWindow() {
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  DummyWindow(const DummyWindow&) = delete;
  DummyWindow& operator=(const DummyWindow&) = delete;
  SDL_Window* get() const { return window_; }

 private:
  bool started_ = false;
  SDL_Window* window_ = nullptr;
};

TEST(Platform, AWindowOfNoWindowSystemHasNoFrameNorConnection) {
  const DummyWindow dummy;
  ASSERT_NE(dummy.get(), nullptr) << SDL_GetError();
  ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
  const struct {
    const char* name;
    SDL_Window* window;
  } cases[] = {
      {"no window", nullptr},
      {"a window of SDL's dummy driver", dummy.get()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(platform::built_frame(c.window).none());
    // A frame nobody can read is taken as placed where SDL asks it to be.
    EXPECT_TRUE(platform::manager_states_frames(c.window));
    EXPECT_EQ(platform::display_descriptor(c.window), -1);
    // Without a connection the wait returns at once, leaving the caller to wait on SDL.
    EXPECT_FALSE(platform::wait_on_display(c.window));
  }
}

TEST(Platform, FrameExtentsAreNoneOnlyWithoutAnySide) {
  const struct {
    platform::FrameExtents extents;
    bool none;
  } cases[] = {
      {{0, 0, 0, 0}, true},
      {{1, 0, 0, 0}, false},
      {{0, 0, 0, 1}, false},
      {{22, 1, 1, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.extents.top << " " << c.extents.left << " " << c.extents.bottom << " "
                                    << c.extents.right);
    EXPECT_EQ(c.extents.none(), c.none);
  }
}

#if defined(SDL_VIDEO_DRIVER_X11)
// Whether the platform reads X11's own messages at all: the platform without X11 counts none.
#if defined(GLYPHSHOW_PLATFORM_X11)
constexpr bool reads_x11_messages = true;
#else
constexpr bool reads_x11_messages = false;
#endif

TEST(Platform, AnX11ButtonPressCountsUnlessItIsAWheelStep) {
  const struct {
    const char* name;
    SDL_SYSWM_TYPE subsystem;
    int type;
    unsigned int button;
    bool press;
  } cases[] = {
      {"left button", SDL_SYSWM_X11, ButtonPress, 1, true},
      {"middle button", SDL_SYSWM_X11, ButtonPress, 2, true},
      {"right button", SDL_SYSWM_X11, ButtonPress, 3, true},
      {"wheel up", SDL_SYSWM_X11, ButtonPress, 4, false},
      {"wheel down", SDL_SYSWM_X11, ButtonPress, 5, false},
      {"wheel left", SDL_SYSWM_X11, ButtonPress, 6, false},
      {"wheel right", SDL_SYSWM_X11, ButtonPress, 7, false},
      {"back button", SDL_SYSWM_X11, ButtonPress, 8, true},
      {"forward button", SDL_SYSWM_X11, ButtonPress, 9, true},
      {"a release", SDL_SYSWM_X11, ButtonRelease, 1, false},
      {"a key", SDL_SYSWM_X11, KeyPress, 1, false},
      {"a message of no known window system", SDL_SYSWM_UNKNOWN, ButtonPress, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SDL_SysWMmsg message{};
    SDL_VERSION(&message.version);
    message.subsystem = c.subsystem;
    message.msg.x11.event.xbutton.type = c.type;
    message.msg.x11.event.xbutton.button = c.button;
    EXPECT_EQ(platform::is_button_press(message), reads_x11_messages && c.press);
  }
}
#endif

}  // namespace
}  // namespace glyphshow
