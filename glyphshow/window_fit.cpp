// The window's fit and frame: the window manager's frame as stated or as built, and the window placed inside the usable screen.
#include "window_fit.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(GLYPHSHOW_WITH_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

#include "classic_tcod.hpp"
#include "screen_fit.hpp"

namespace glyphshow {
namespace {

// The window manager's frame around a window (zero without one).
struct Borders {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  bool none() const { return top + left + bottom + right <= 0; }
};

// The frame as the window manager states it (_NET_FRAME_EXTENTS, read by SDL).
Borders stated_borders(SDL_Window* window) {
  Borders stated;
  if (SDL_GetWindowBordersSize(window, &stated.top, &stated.left, &stated.bottom, &stated.right) != 0) return {};
  return stated;
}

#if defined(GLYPHSHOW_WITH_X11) && defined(SDL_VIDEO_DRIVER_X11)
// The window's questions about windows that may go meanwhile (a frame the window manager drops)
// answer with an X error, which Xlib's own handler would end the viewer on; here it only fails.
bool x_failed = false;
int note_x_error(Display*, XErrorEvent*) {
  x_failed = true;
  return 0;
}

// The frame as the window manager has built it: a window manager that states no frame (twm)
// still reparents the window into one of its own, a child of the root window. The frame's sides
// are how far that window's outer edge, its border included, lies from the picture's window.
Borders built_borders(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return {};
  Display* display = info.info.x11.display;
  const Window client = info.info.x11.window;
  XSync(display, False);
  x_failed = false;
  const auto previous_handler = XSetErrorHandler(note_x_error);
  Window top = client;
  Window root = 0;
  for (;;) {
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, top, &root, &parent, &children, &count) == 0) break;
    if (children != nullptr) XFree(children);
    if (parent == 0 || parent == root) break;
    top = parent;
  }
  Borders built;
  if (top != client) {
    Window ignored_root = 0;
    Window ignored_child = 0;
    int client_x = 0;
    int client_y = 0;
    int frame_x = 0;
    int frame_y = 0;
    int unused = 0;
    unsigned int client_width = 0;
    unsigned int client_height = 0;
    unsigned int frame_width = 0;
    unsigned int frame_height = 0;
    unsigned int frame_border = 0;
    unsigned int unused_border = 0;
    unsigned int depth = 0;
    const bool answered =
        XGetGeometry(display, client, &ignored_root, &unused, &unused, &client_width, &client_height, &unused_border,
                     &depth) != 0 &&
        XGetGeometry(display, top, &ignored_root, &frame_x, &frame_y, &frame_width, &frame_height, &frame_border,
                     &depth) != 0 &&
        XTranslateCoordinates(display, client, root, 0, 0, &client_x, &client_y, &ignored_child) != 0;
    XSync(display, False);
    if (answered && !x_failed) {
      const int outer_width = static_cast<int>(frame_width + 2 * frame_border);
      const int outer_height = static_cast<int>(frame_height + 2 * frame_border);
      built.left = client_x - frame_x;
      built.top = client_y - frame_y;
      built.right = frame_x + outer_width - (client_x + static_cast<int>(client_width));
      built.bottom = frame_y + outer_height - (client_y + static_cast<int>(client_height));
      if (built.left < 0 || built.top < 0 || built.right < 0 || built.bottom < 0) built = {};
    }
  }
  XSync(display, False);
  XSetErrorHandler(previous_handler);
  return built;
}

// Whether the window manager states the frames it puts around windows (_NET_FRAME_EXTENTS among
// what it supports); one that does places a frame where SDL 2.26 asks a window to go.
bool manager_states_frames(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return true;
  Display* display = info.info.x11.display;
  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
  const Atom frame_extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long left_over = 0;
  unsigned char* value = nullptr;
  bool states = false;
  if (XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM, &type, &format,
                         &count, &left_over, &value) == Success &&
      value != nullptr && type == XA_ATOM && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(value);
    for (unsigned long i = 0; i < count && !states; ++i) states = atoms[i] == frame_extents;
  }
  if (value != nullptr) XFree(value);
  return states;
}
#else
Borders built_borders(SDL_Window*) { return {}; }
bool manager_states_frames(SDL_Window*) { return true; }
#endif

// What is known of the frame: the stated one, else the built one, else the one known before.
Borders borders_of(SDL_Window* window, Borders known) {
  if (window == nullptr) return known;
  if (const Borders stated = stated_borders(window); !stated.none()) return stated;
  if (const Borders built = built_borders(window); !built.none()) return built;
  return known;
}

Borders last_known_borders;

// The usable bounds of the window's display; false when SDL knows none.
bool usable_bounds(SDL_Window* window, SDL_Rect& usable) {
  const int display = SDL_GetWindowDisplayIndex(window);
  return display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0;
}

PixelSize inside_frame(const SDL_Rect& usable, const Borders& frame) {
  return {usable.w - frame.left - frame.right, usable.h - frame.top - frame.bottom};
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
  last_known_borders = borders_of(window, last_known_borders);
  const Borders frame = last_known_borders;
  const classic::CellSize cell = classic::cell_size();
  const PixelSize natural{columns * cell.width_pixels, rows * cell.height_pixels};
  SDL_Rect usable{};
  if (!usable_bounds(window, usable)) return;
  const PixelSize area = inside_frame(usable, frame);
  const PixelSize fitted = fit_window(natural, area);
  if (fitted == natural) return;
  SDL_SetWindowSize(window, fitted.width, fitted.height);
  // SDL 2.26 asks the window manager to put the frame's outer corner where the window is to go,
  // and one that states its frame does so; one that states none (twm) keeps the window itself
  // there, as later SDL asks every window manager to, its frame around it.
  SDL_version linked{};
  SDL_GetVersion(&linked);
  const bool asks_for_frame = SDL_VERSIONNUM(linked.major, linked.minor, linked.patch) < SDL_VERSIONNUM(2, 28, 0);
  const bool places_frame = asks_for_frame && manager_states_frames(window);
  const int x = usable.x + (area.width - fitted.width) / 2 + (places_frame ? 0 : frame.left);
  const int y = usable.y + (area.height - fitted.height) / 2 + (places_frame ? 0 : frame.top);
  SDL_SetWindowPosition(window, x, y);
}

}  // namespace glyphshow
