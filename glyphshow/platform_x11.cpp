// The viewer's platform under X11: frames read through Xlib, the X connection watched and its loss.
#include "platform.hpp"

#include <poll.h>
#include <unistd.h>

#include <csignal>

#include <SDL_syswm.h>

#if !defined(SDL_VIDEO_DRIVER_X11)
#error "platform_x11.cpp needs an SDL with its X11 video driver; build platform_none.cpp instead"
#endif

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace glyphshow::platform {
namespace {

// How long a wait on the display's connection lasts at most before the queue is looked at again;
// Xlib may hold events already read that the connection no longer signals.
constexpr int display_wait_milliseconds = 100;

// The X display and window under an SDL window; false under another driver or with no window.
bool x11_info(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
}

// The window's questions about windows that may go meanwhile (a frame the window manager drops)
// answer with an X error, which Xlib's own handler would end the viewer on; here it only fails.
bool x_failed = false;
int note_x_error(Display*, XErrorEvent*) {
  x_failed = true;
  return 0;
}

[[noreturn]] int on_display_lost(Display*) {
  static constexpr char message[] = "glyphshow: lost the connection to the X display\n";
  // Nothing of the window can be released without its display, and exit handlers that try would
  // wait on it: the process ends here.
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
  _exit(1);
}

}  // namespace

namespace {

// The frame a window manager has put the window in: the top-level window that holds it, and how far
// its outer edge lies from the window's; framed false when the window is a top-level one itself.
struct FrameGeometry {
  bool framed = false;
  int x = 0;  // the frame's outer corner on the screen, its border included
  int y = 0;
  FrameExtents sides;
};

FrameGeometry frame_geometry(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11_info(window, info)) return {};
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
  FrameGeometry built;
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
      FrameExtents& sides = built.sides;
      sides.left = client_x - frame_x;
      sides.top = client_y - frame_y;
      sides.right = frame_x + outer_width - (client_x + static_cast<int>(client_width));
      sides.bottom = frame_y + outer_height - (client_y + static_cast<int>(client_height));
      if (sides.left >= 0 && sides.top >= 0 && sides.right >= 0 && sides.bottom >= 0) {
        built.framed = true;
        built.x = frame_x;
        built.y = frame_y;
      } else {
        built = {};
      }
    }
  }
  XSync(display, False);
  XSetErrorHandler(previous_handler);
  return built;
}

}  // namespace

// A window manager that states no frame (twm) still reparents the window into one of its own, a
// child of the root window. The frame's sides are how far that window's outer edge, its border
// included, lies from the picture's window.
FrameExtents built_frame(SDL_Window* window) { return frame_geometry(window).sides; }

bool frame_corner(SDL_Window* window, int& x, int& y) {
  const FrameGeometry frame = frame_geometry(window);
  x = frame.x;
  y = frame.y;
  return frame.framed;
}

// A window manager states its frames when _NET_FRAME_EXTENTS is among what it supports.
bool manager_states_frames(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11_info(window, info)) return true;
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

int display_descriptor(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11_info(window, info)) return -1;
  return ConnectionNumber(info.info.x11.display);
}

// Under X the wait is one on the window's connection: SDL's own wait would wake itself through a
// second connection, with a message to the window that the first may already have closed, and
// Xlib ends a program on that error.
bool wait_on_display(SDL_Window* window, int longest_ms) {
  const int connection = display_descriptor(window);
  if (connection < 0) return false;
  pollfd watched{connection, POLLIN, 0};
  ::poll(&watched, 1, longest_ms >= 0 && longest_ms < display_wait_milliseconds ? longest_ms : display_wait_milliseconds);
  return true;
}

// X numbers the wheel's steps as buttons 4 to 7; they are no presses.
bool is_button_press(const SDL_SysWMmsg& message) {
  if (message.subsystem == SDL_SYSWM_X11 && message.msg.x11.event.type == ButtonPress) {
    const unsigned int button = message.msg.x11.event.xbutton.button;
    return button < 4 || button > 7;
  }
  return false;
}

// Whether Xlib first reads the end of a broken connection or first writes to it is a race; a
// write would end the viewer by SIGPIPE before anything is said. Ignored, the write fails with
// EPIPE and Xlib reports the loss through on_display_lost.
void end_on_display_loss(std::string_view video_driver) {
  if (video_driver != "x11") return;
  XSetIOErrorHandler(on_display_lost);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace glyphshow::platform
