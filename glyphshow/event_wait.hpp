// The wait for the next picture: every event SDL queues, watched as it arrives, and the wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include <SDL.h>

namespace glyphshow {

// How many whole periods of period_ms lie in elapsed_ms, and how long until the next one ends.
struct TickCount {
  std::uint64_t ticks;
  std::uint64_t ms_to_next;
};
inline TickCount count_ticks(std::uint64_t elapsed_ms, int period_ms) {
  const auto period = static_cast<std::uint64_t>(period_ms);
  return {elapsed_ms / period, period - elapsed_ms % period};
}

// A clock for a wait: on_tick(n) once n periods of period_ms have passed; none with a period of 0.
struct WaitTicks {
  int period_ms = 0;
  std::function<void(std::uint64_t ticks)> on_tick;
};

// What ended a wait.
enum class WaitEnd {
  next_picture,   // a key was released or a mouse button pressed
  window_closed,  // the window manager asked the window to close
};

// Looks at every event as SDL queues it, before anyone takes it from the queue, from construction
// to destruction. libtcod's wait drains the whole queue and keeps only the kind of the last event
// it took, stopping early only for a key: a button press followed in the same batch by its
// release (or by any other event) is lost to it. Noting presses here, as they arrive, counts
// every one. The window system's own button presses are noted as well (platform::is_button_press):
// under X, SDL drops a press that it takes for a button already held (its release went to a window
// closed meanwhile) or that comes within 10 ms of the focus. Exposures are noted so that the
// picture can be shown again: nothing else redraws the window. A request to close a window (its
// close button, the window manager's close key, WM_DELETE_WINDOW), which libtcod does not look at,
// is kept until the viewer ends.
// The wheel's notches are counted as they arrive; they are no presses.
class EventWatch {
 public:
  EventWatch();
  ~EventWatch();
  EventWatch(const EventWatch&) = delete;
  EventWatch& operator=(const EventWatch&) = delete;

  // Whether a window of the viewer has been asked to close, once what the display has sent so far
  // is taken in.
  bool close_requested();

  // The descriptor that the display's events arrive on (under X, its connection), or -1 where there
  // is none.
  int display_descriptor() const;

  // For a wait on something else (a file still being read): takes in what the display has sent,
  // shows the picture again if its window was uncovered, and says whether no window has been asked
  // to close.
  bool still_open();

  // Blocks until a key is released or a mouse button pressed, or a window is asked to close; a
  // key or button that was queued before does not count, a request to close does. Meanwhile the
  // picture is shown again whenever the window is uncovered, restored or resized, and the wheel's
  // notches turned since the wait began go to on_wheel (positive away from the user), when given.
  // With ticks given (a period above 0), on_tick(n) is called once n whole periods have passed
  // since the wait began, n = 1, 2, ...; the wait sleeps no longer than the next one is due, and a
  // period it missed while busy (drawing, a slow display) is skipped, so n may jump. Without, the
  // wait wakes for nothing but the display.
  using WheelTurned = std::function<void(int notches)>;
  WaitEnd wait_for_key_release_or_button_press(const WheelTurned& on_wheel = {}, const WaitTicks& ticks = {});

 private:
  static int see(void* self, SDL_Event* event);

  const Uint8 window_messages_;  // whether SDL passed on the display's own events before
  std::atomic<bool> pressed_{false};
  std::atomic<bool> exposed_{false};
  std::atomic<int> wheel_notches_{0};
  std::atomic<bool> close_requested_{false};
};

}  // namespace glyphshow
