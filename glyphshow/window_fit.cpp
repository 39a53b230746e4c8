// The window's fit: its frame as stated or as built, and the window placed in the usable screen.
#include "window_fit.hpp"

#include <SDL.h>

#include "classic_tcod.hpp"
#include "platform.hpp"
#include "screen_fit.hpp"

namespace glyphshow {
namespace {

// The window manager's frame around a window (zero without one).
using Borders = platform::FrameExtents;

// The frame as the window manager states it (_NET_FRAME_EXTENTS, read by SDL).
Borders stated_borders(SDL_Window* window) {
  Borders stated;
  if (SDL_GetWindowBordersSize(window, &stated.top, &stated.left, &stated.bottom, &stated.right) != 0) return {};
  return stated;
}

// What is known of a window's frame, and whether it is the window's own or the one known before
// (the window manager has not framed this window yet, or frames none).
struct KnownFrame {
  Borders borders;
  bool own = false;
};

// The stated frame, else the built one, else the one known before.
KnownFrame frame_of(SDL_Window* window, Borders known) {
  if (window == nullptr) return {known, false};
  if (const Borders stated = stated_borders(window); !stated.none()) return {stated, true};
  // A window manager that states no frame (twm) still builds one.
  if (const Borders built = platform::built_frame(window); !built.none()) return {built, true};
  return {known, false};
}

Borders borders_of(SDL_Window* window, Borders known) { return frame_of(window, known).borders; }

Borders last_known_borders;

// The usable bounds of the window's display; false when SDL knows none.
bool usable_bounds(SDL_Window* window, SDL_Rect& usable) {
  const int display = SDL_GetWindowDisplayIndex(window);
  return display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0;
}

PixelSize inside_frame(const SDL_Rect& usable, const Borders& frame) {
  return {usable.w - frame.left - frame.right, usable.h - frame.top - frame.bottom};
}

// How long a window manager may take to put a moved window's frame where it goes, and how often
// the viewer looks meanwhile.
constexpr Uint32 frame_placed_within_ms = 300;
constexpr Uint32 frame_looked_at_every_ms = 10;

// Asks SDL for the window at (x, y), then moves it once more by what its frame's outer corner is
// off from (frame_x, frame_y) once the window manager has placed the frame. Managers take the place
// asked for differently (the frame's corner, less its border, under twm; the window's own under
// later SDL), and one frames a new window only after the viewer asked: only where the frame lands
// tells. A window in no frame is left where SDL put it.
void place_frame_at(SDL_Window* window, int x, int y, int frame_x, int frame_y) {
  int before_x = 0;
  int before_y = 0;
  const bool framed_before = platform::frame_corner(window, before_x, before_y);
  SDL_SetWindowPosition(window, x, y);
  int at_x = 0;
  int at_y = 0;
  bool framed = false;
  const Uint32 start = SDL_GetTicks();
  for (;;) {
    framed = platform::frame_corner(window, at_x, at_y);
    const bool moved = framed && (!framed_before || at_x != before_x || at_y != before_y);
    if (moved || SDL_GetTicks() - start >= frame_placed_within_ms) break;
    SDL_Delay(frame_looked_at_every_ms);
  }
  if (framed && (at_x != frame_x || at_y != frame_y)) {
    SDL_SetWindowPosition(window, x + frame_x - at_x, y + frame_y - at_y);
  }
}

}  // namespace

void note_frame_of_closing_window() { last_known_borders = borders_of(classic::sdl_window(), last_known_borders); }

PixelSize usable_area() {
  SDL_Window* window = classic::sdl_window();
  if (window == nullptr) return {0, 0};
  last_known_borders = borders_of(window, last_known_borders);
  SDL_Rect usable{};
  if (!usable_bounds(window, usable)) return {0, 0};
  return inside_frame(usable, last_known_borders);
}

void fit_to_screen(int columns, int rows) {
  SDL_Window* window = classic::sdl_window();
  if (window == nullptr) return;
  // Until the window manager has put this window in its frame, the frame of the window before
  // stands for it.
  const KnownFrame known = frame_of(window, last_known_borders);
  const bool framed = known.own;
  last_known_borders = known.borders;
  const Borders frame = last_known_borders;
  const classic::CellSize cell = classic::cell_size();
  const PixelSize natural{columns * cell.width_pixels, rows * cell.height_pixels};
  SDL_Rect usable{};
  if (!usable_bounds(window, usable)) return;
  const PixelSize area = inside_frame(usable, frame);
  const PixelSize fitted = fit_window(natural, area);
  // SDL 2.26 asks the window manager to put the frame's outer corner where the window is to go,
  // and one that states its frame does so; one that states none (twm) keeps the window itself
  // there, as later SDL asks every window manager to, its frame around it. A window not framed
  // yet is moved before the window manager takes it in, and it then puts the frame's corner
  // where the window was (ICCCM's north-west gravity), whatever it states.
  SDL_version linked{};
  SDL_GetVersion(&linked);
  const bool asks_for_frame = SDL_VERSIONNUM(linked.major, linked.minor, linked.patch) < SDL_VERSIONNUM(2, 28, 0);
  const bool places_frame = (asks_for_frame && platform::manager_states_frames(window)) || !framed;
  if (fitted == natural) {
    // SDL centred the window on the whole screen, its frame not counted: a window that fits only
    // with its frame (a picture that scrolls is as tall as the usable screen allows) may have its
    // frame run off the screen there, and is then placed as a shrunk one is.
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    const int frame_left = places_frame ? x : x - frame.left;
    const int frame_top = places_frame ? y : y - frame.top;
    const bool inside = frame_left >= usable.x && frame_top >= usable.y &&
                        frame_left + frame.left + natural.width + frame.right <= usable.x + usable.w &&
                        frame_top + frame.top + natural.height + frame.bottom <= usable.y + usable.h;
    if (inside) return;
  } else {
    SDL_SetWindowSize(window, fitted.width, fitted.height);
  }
  const int frame_x = usable.x + (area.width - fitted.width) / 2;
  const int frame_y = usable.y + (area.height - fitted.height) / 2;
  const int x = frame_x + (places_frame ? 0 : frame.left);
  const int y = frame_y + (places_frame ? 0 : frame.top);
  // With no frame seen on any window there is none to wait for (no window manager, or one that
  // frames nothing): the window goes where it is asked.
  if (frame.none()) {
    SDL_SetWindowPosition(window, x, y);
  } else {
    place_frame_at(window, x, y, frame_x, frame_y);
  }
}

}  // namespace glyphshow
