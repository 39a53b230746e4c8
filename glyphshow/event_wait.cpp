// The event wait: what SDL queues, watched as it arrives, and the wait for a key, button or close.
#include "event_wait.hpp"

#include <libtcod.hpp>

#include "classic_tcod.hpp"
#include "platform.hpp"

namespace glyphshow {
namespace {

// The kind of event that libtcod is asked about: a key release ends the wait. Button presses are
// counted by the watch alone, since libtcod reports a turn of the wheel as a mouse press too.
constexpr int awaited_events = TCOD_EVENT_KEY_RELEASE;

}  // namespace

EventWatch::EventWatch() : window_messages_(SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE)) {
  SDL_AddEventWatch(&EventWatch::see, this);
}

EventWatch::~EventWatch() {
  SDL_DelEventWatch(&EventWatch::see, this);
  SDL_EventState(SDL_SYSWMEVENT, window_messages_);
}

int EventWatch::see(void* self, SDL_Event* event) {
  auto& watch = *static_cast<EventWatch*>(self);
  switch (event->type) {
    case SDL_MOUSEBUTTONDOWN:
      watch.pressed_ = true;
      break;
    case SDL_MOUSEWHEEL: {
      // Away from the user is up, towards the picture's top, unless the system turns it round.
      const int notches = event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event->wheel.y : event->wheel.y;
      watch.wheel_notches_ += notches;
      break;
    }
    case SDL_SYSWMEVENT:
      if (platform::is_button_press(*event->syswm.msg)) watch.pressed_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event->window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          watch.exposed_ = true;
          break;
        case SDL_WINDOWEVENT_CLOSE:  // SDL's word for WM_DELETE_WINDOW
          watch.close_requested_ = true;
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return 0;
}

bool EventWatch::close_requested() {
  SDL_PumpEvents();
  return close_requested_;
}

int EventWatch::display_descriptor() const { return platform::display_descriptor(classic::sdl_window()); }

bool EventWatch::still_open() {
  if (close_requested()) return false;
  if (exposed_.exchange(false)) classic::flush();
  return true;
}

WaitEnd EventWatch::wait_for_key_release_or_button_press(const WheelTurned& on_wheel, const WaitTicks& ticks) {
  // What is queued when the wait begins is taken in and discarded, as libtcod's flushing wait
  // does; a window exposed meanwhile is still drawn again below, and a close asked for meanwhile
  // still ends the wait.
  classic::check_for_event(0);
  pressed_ = false;
  wheel_notches_ = 0;
  const bool ticking = ticks.period_ms > 0 && ticks.on_tick;
  const std::uint64_t start_ms = SDL_GetTicks64();
  std::uint64_t ticks_seen = 0;
  for (;;) {
    if (close_requested_) return WaitEnd::window_closed;
    // libtcod takes in what is queued now and tells a key release (never a key press, nor a key's
    // autorepeat) from everything else; the watch has seen every button press among it.
    const int seen = classic::check_for_event(awaited_events);
    if (close_requested_) return WaitEnd::window_closed;
    if ((seen & awaited_events) != 0 || pressed_) return WaitEnd::next_picture;
    if (const int notches = wheel_notches_.exchange(0); notches != 0 && on_wheel) {
      on_wheel(notches);
      continue;  // as after drawing
    }
    if (exposed_.exchange(false)) {
      classic::flush();
      continue;  // drawing may have read events from the display: take them in first
    }
    int longest_ms = -1;  // for ever
    if (ticking) {
      const TickCount count = count_ticks(SDL_GetTicks64() - start_ms, ticks.period_ms);
      if (count.ticks != ticks_seen) {
        ticks_seen = count.ticks;
        ticks.on_tick(ticks_seen);
        continue;  // as after drawing
      }
      longest_ms = static_cast<int>(count.ms_to_next);
    }
    // Blocks until the display has something for the viewer, or the next tick is due: on its
    // connection where the platform has one, else until SDL queues the next event, which it
    // leaves there.
    if (!platform::wait_on_display(classic::sdl_window(), longest_ms)) {
      if (longest_ms < 0) {
        SDL_WaitEvent(nullptr);
      } else {
        SDL_WaitEventTimeout(nullptr, longest_ms);
      }
    }
  }
}

}  // namespace glyphshow
