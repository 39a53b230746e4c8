// The classic root-console calls, each one where libtcod marks it deprecated (1.24: all, 1.18: the wait) silenced on its own.
#include "root_window.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <sstream>

#include <SDL.h>
#include <SDL_syswm.h>
#include <libtcod.hpp>

#include "screen_fit.hpp"

namespace glyphshow {
namespace {

// The whole picture is drawn at the font's size into one texture, whatever the window's size, so
// memory and time grow with it: a side of 8192 pixels (1024 cells of the 8 x 8 font) is on screen
// in about 1.8 s with a peak of 0.7 GB under SDL's software renderer, where 16384 pixels took 19 s
// and 6.8 GB and did not start under a 4 GB address space. SDL itself refuses 16384 and more.
constexpr int largest_picture_side_pixels = 8192;

}  // namespace

bool shows_no_window(std::string_view video_driver) { return video_driver == "offscreen" || video_driver == "dummy"; }

namespace {

// SDL_VIDEODRIVER holds one driver's name, or several separated by commas.
bool names_driver(const char* asked_for, std::string_view driver) {
  if (asked_for == nullptr) return false;
  std::string_view list{asked_for};
  for (;;) {
    const std::size_t comma = list.find(',');
    if (list.substr(0, comma) == driver) return true;
    if (comma == std::string_view::npos) return false;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace

namespace {

// Starts SDL's video subsystem with standard error silenced: trying drivers that cannot start,
// SDL's libraries write their own complaints there (libwayland: "XDG_RUNTIME_DIR is invalid"),
// and the viewer reports its failure in one line of its own.
int init_video_quietly() {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null_fd >= 0) dup2(null_fd, STDERR_FILENO);
  const int result = SDL_InitSubSystem(SDL_INIT_VIDEO);
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  if (null_fd >= 0) close(null_fd);
  return result;
}

}  // namespace

VideoSession::VideoSession() {
  if (init_video_quietly() != 0) {
    failure_ = std::string{"no window can be opened: "} + SDL_GetError();
    return;
  }
  started_ = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked_for = SDL_GetHint(SDL_HINT_VIDEODRIVER);  // SDL_VIDEODRIVER, when set
  // With no display SDL settles on a driver that draws nowhere; only a user who names that
  // driver gets it.
  if (driver != nullptr && shows_no_window(driver) && !names_driver(asked_for, driver)) {
    failure_ = std::string{"no display could be opened (SDL chose its "} + driver +
               " video driver, which shows no window); set DISPLAY, or SDL_VIDEODRIVER to choose a driver";
  }
}

VideoSession::~VideoSession() {
  if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void open_root(int columns, int rows, const char* title) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  TCODConsole::initRoot(columns, rows, title, false, TCOD_RENDERER_SDL);
#pragma GCC diagnostic pop
  // initRoot sets TCODConsole::root only on its first call; once that object has been deleted the
  // pointer stays null while the new root console is live. libtcod's calls take a null console to
  // mean the root console, so an object around null stands for it, and deleting it before the next
  // window does what deleting the first root object does.
  if (TCODConsole::root == nullptr) TCODConsole::root = new TCODConsole(static_cast<TCOD_Console*>(nullptr));
}

namespace {

// libtcod's error text, which spans lines and may open with the library's own source position,
// as one line for standard error.
std::string one_line(const char* text) {
  std::istringstream lines{text};
  std::string line;
  std::string joined;
  while (std::getline(lines, line)) {
    if (line.empty() || line.rfind("libtcod ", 0) == 0) continue;
    while (!line.empty() && (line.back() == ':' || line.back() == ' ')) line.pop_back();
    if (!joined.empty()) joined += ": ";
    joined += line;
  }
  return joined.empty() ? std::string{"libtcod gave no reason"} : joined;
}

// The window manager's frame around a window, where it has said (zero without one).
struct Borders {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

// A new window has its frame only once the window manager has put it there; until then the frame
// of the window before stands for it.
Borders borders_of(SDL_Window* window, Borders known) {
  Borders now;
  if (window != nullptr && SDL_GetWindowBordersSize(window, &now.top, &now.left, &now.bottom, &now.right) == 0 &&
      now.top + now.left + now.bottom + now.right > 0) {
    return now;
  }
  return known;
}

Borders last_known_borders;

SDL_Window* current_window() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return TCOD_sys_get_sdl_window();
#pragma GCC diagnostic pop
}

// A window whose picture at the font's size would not fit the usable screen (the work area where
// the window manager states one, less its frame) is made smaller, aspect kept, and centred there;
// libtcod stretches the console over whatever size the window has.
void fit_to_screen(int columns, int rows) {
  SDL_Window* window = current_window();
  if (window == nullptr) return;
  last_known_borders = borders_of(window, last_known_borders);
  const Borders frame = last_known_borders;
  int cell_width = 0;
  int cell_height = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  TCODSystem::getCharSize(&cell_width, &cell_height);
#pragma GCC diagnostic pop
  const PixelSize natural{columns * cell_width, rows * cell_height};
  const int display = SDL_GetWindowDisplayIndex(window);
  SDL_Rect usable{};
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) return;
  const PixelSize area{usable.w - frame.left - frame.right, usable.h - frame.top - frame.bottom};
  const PixelSize fitted = fit_window(natural, area);
  if (fitted == natural) return;
  SDL_SetWindowSize(window, fitted.width, fitted.height);
  // SDL 2.26 asks the window manager to put the frame's outer corner where the window is to go;
  // later SDL places the window itself there, its frame around it.
  SDL_version linked{};
  SDL_GetVersion(&linked);
  const bool places_frame = SDL_VERSIONNUM(linked.major, linked.minor, linked.patch) < SDL_VERSIONNUM(2, 28, 0);
  const int x = usable.x + (area.width - fitted.width) / 2 + (places_frame ? 0 : frame.left);
  const int y = usable.y + (area.height - fitted.height) / 2 + (places_frame ? 0 : frame.top);
  SDL_SetWindowPosition(window, x, y);
}

}  // namespace

std::string recreate_root(int columns, int rows, const char* title) {
  // What the display sent to the window that closes now must reach SDL first: a button released
  // there while a slow file loaded would otherwise be lost with the window, and SDL, still
  // counting the button as held, would not see the next press as one.
  SDL_PumpEvents();
  last_known_borders = borders_of(current_window(), last_known_borders);
  delete TCODConsole::root;
  TCODConsole::root = nullptr;
  try {
    open_root(columns, rows, title);
  } catch (const std::exception& error) {
    // No window or renderer for this picture (out of memory, a driver's refusal); libtcod has
    // left no root console, and the next picture opens its window afresh.
    return "no window could be made for it: " + one_line(error.what());
  }
  fit_to_screen(columns, rows);
  return {};
}

WindowLimits window_limits() {
  WindowLimits limits{0, 0, largest_picture_side_pixels};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  TCODSystem::getCharSize(&limits.cell_width_pixels, &limits.cell_height_pixels);
  SDL_Renderer* renderer = TCOD_sys_get_sdl_renderer();
#pragma GCC diagnostic pop
  // The console is drawn through one texture of the whole picture; a renderer that states a
  // largest texture (OpenGL: 16384 or less; the software renderer states none) bounds it.
  SDL_RendererInfo info{};
  if (renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0) {
    for (const int largest_texture_side : {info.max_texture_width, info.max_texture_height}) {
      if (largest_texture_side > 0) {
        limits.largest_side_pixels = std::min(limits.largest_side_pixels, largest_texture_side);
      }
    }
  }
  return limits;
}

namespace {

void present() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  TCODConsole::flush();
#pragma GCC diagnostic pop
}

}  // namespace

std::string show(const TCODConsole& picture) {
  // libtcod's loaders leave every background with alpha 0, and blit composites each cell by its
  // own alpha, so a picture copied as loaded would lose all its background colours. The formats
  // hold no alpha: the cells are shown opaque, from a copy, and the loaded console stays as it is.
  TCODConsole opaque(picture.getWidth(), picture.getHeight());
  const TCOD_Console& from = *picture.get_data();
  TCOD_Console& to = *opaque.get_data();
  for (int y = 0; y < from.h; ++y) {
    for (int x = 0; x < from.w; ++x) {
      TCOD_ConsoleTile tile = from.at(x, y);
      tile.fg.a = 255;
      tile.bg.a = 255;
      to.at(x, y) = tile;
    }
  }
  try {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // Width and height 0 copy the whole source console.
    TCODConsole::blit(&opaque, 0, 0, 0, 0, TCODConsole::root, 0, 0, 1.0f, 1.0f);
#pragma GCC diagnostic pop
    present();
  } catch (const std::exception& error) {
    return "it could not be drawn: " + one_line(error.what());
  }
  return {};
}

namespace {

// Looks at every event as SDL queues it, before anyone takes it from the queue. libtcod's wait
// drains the whole queue and keeps only the kind of the last event it took, stopping early only
// for a key: a button press followed in the same batch by its release (or by any other event) is
// lost to it. Noting presses here, as they arrive, counts every one. Under X the display's own
// button presses are noted as well: SDL drops a press that it takes for a button already held
// (its release went to a window closed meanwhile) or that comes within 10 ms of the focus.
// Exposures are noted so that the picture can be shown again: nothing else redraws the window.
class EventWatch {
 public:
  EventWatch() : window_messages_(SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE)) {
    SDL_AddEventWatch(&EventWatch::see, this);
  }
  ~EventWatch() {
    SDL_DelEventWatch(&EventWatch::see, this);
    SDL_EventState(SDL_SYSWMEVENT, window_messages_);
  }
  EventWatch(const EventWatch&) = delete;
  EventWatch& operator=(const EventWatch&) = delete;

  // Forgets the presses seen so far: they were queued before the wait began.
  void forget_presses() { pressed_ = false; }
  bool pressed() const { return pressed_; }
  // Whether the window needs drawing again since the last call.
  bool take_exposure() { return exposed_.exchange(false); }

 private:
  static int see(void* self, SDL_Event* event) {
    auto& watch = *static_cast<EventWatch*>(self);
    switch (event->type) {
      case SDL_MOUSEBUTTONDOWN:
        watch.pressed_ = true;
        break;
      case SDL_SYSWMEVENT:
        if (is_display_button_press(*event->syswm.msg)) watch.pressed_ = true;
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
          default:
            break;
        }
        break;
      default:
        break;
    }
    return 0;
  }

  // X numbers the wheel's steps as buttons 4 to 7; they are no presses.
  static bool is_display_button_press([[maybe_unused]] const SDL_SysWMmsg& message) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (message.subsystem == SDL_SYSWM_X11 && message.msg.x11.event.type == ButtonPress) {
      const unsigned int button = message.msg.x11.event.xbutton.button;
      return button < 4 || button > 7;
    }
#endif
    return false;
  }

  const Uint8 window_messages_;  // whether SDL passed on the display's own events before
  std::atomic<bool> pressed_{false};
  std::atomic<bool> exposed_{false};
};

// The kinds of event that end the wait.
constexpr int awaited_events = TCOD_EVENT_KEY_RELEASE | TCOD_EVENT_MOUSE_PRESS;

// How long a wait on the display's connection lasts at most before the queue is looked at again;
// Xlib may hold events already read that the connection no longer signals.
constexpr int display_wait_milliseconds = 100;

// Blocks until the display has something for the viewer. Under X this is a wait on its connection:
// SDL's own wait would wake itself through a second connection, with a message to the window
// that the first may already have closed, and Xlib ends a program on that error.
void wait_for_display() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  SDL_Window* window = current_window();
#if defined(SDL_VIDEO_DRIVER_X11)
  if (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    pollfd connection{ConnectionNumber(info.info.x11.display), POLLIN, 0};
    ::poll(&connection, 1, display_wait_milliseconds);
    return;
  }
#endif
  SDL_WaitEvent(nullptr);  // blocks until the next event is queued, and leaves it there
}

}  // namespace

void wait_for_key_release_or_button_press() {
  EventWatch watch;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // What is queued when the wait begins is taken in and discarded, as libtcod's flushing wait
  // does; a window exposed meanwhile is still drawn again below.
  TCODSystem::checkForEvent(0, nullptr, nullptr);
  watch.forget_presses();
  for (;;) {
    // libtcod takes in what is queued now and tells a key release (never a key press, nor a key's
    // autorepeat) from everything else; the watch has seen every button press among it.
    const int seen = TCODSystem::checkForEvent(awaited_events, nullptr, nullptr);
    if ((seen & awaited_events) != 0 || watch.pressed()) break;
    if (watch.take_exposure()) {
      present();
      continue;  // drawing may have read events from the display: take them in first
    }
    wait_for_display();
  }
#pragma GCC diagnostic pop
}

}  // namespace glyphshow
