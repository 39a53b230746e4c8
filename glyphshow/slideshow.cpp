// The run: a video session and a first window, then each file read, decided on and shown in turn.
#include "slideshow.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include <libtcod.hpp>

#include "builtin_font.hpp"
#include "canvas_view.hpp"
#include "event_wait.hpp"
#include "quoting.hpp"
#include "read_art.hpp"
#include "read_pack.hpp"
#include "root_window.hpp"
#include "video_session.hpp"
#include "viewer.hpp"

namespace glyphshow {
namespace {

// The window that is open before the first picture replaces it.
constexpr int first_window_columns = 80;
constexpr int first_window_rows = 50;
constexpr const char* first_window_title = "glyphshow";

// One line on standard error about a file: its name quoted where it holds control characters (a
// newline, an escape), and no control character from the words, so one line drives no terminal.
void say(const char* file, const std::string& words) {
  std::fprintf(stderr, "glyphshow: %s: %s\n", consoleart::quoted(file).c_str(), consoleart::one_line(words).c_str());
}

}  // namespace

int show_each(const std::vector<const char*>& files, consoleart::scene::AspectChoice aspect) {
  // Setup
  set_viewer_hints();
  const VideoSession video;
  if (!video.failure().empty()) {
    std::fprintf(stderr, "glyphshow: %s\n", video.failure().c_str());
    return 1;
  }
  // Console art of libtcod's formats is drawn in the built-in 8 x 8 glyphs; a scene picture's
  // window brings its own tileset, and the next window goes back to this one.
  const tcod::TilesetPtr console_font = builtin_font::make_tileset();
  open_root(first_window_columns, first_window_rows, first_window_title, console_font.get());
  const WindowLimits limits = window_limits();
  EventWatch events;
  tcod::ConsolePtr picture{TCOD_console_new(1, 1)};  // what a first file that does not load shows
  // The scene picture shown last, when it was the last picture shown: a file that does not load
  // shows it again.
  std::shared_ptr<const consoleart::scene::Canvas> canvas;
  bool every_picture_shown = true;

  // One picture: a FILE's, or a pack's member's, read; false once the window is closed.
  const auto show_art = [&](const char* file, consoleart::Art art) {
    // A window closed while the file was read or loaded ends the run before the file's own window
    // opens, and before anything is said about the file.
    if (events.close_requested()) return false;
    consoleart::LoadResult& result = art.result;
    const Decision decision = decide(result, consoleart::default_load_limits, limits);
    if (!decision.message.empty()) say(file, decision.message);
    for (const std::string& line : art.warnings()) say(file, line);
    if (decision.step == Step::skip) {
      every_picture_shown = false;
      return true;
    }
    if (art.canvas != nullptr) canvas = std::move(art.canvas);
    if (decision.step == Step::show_loaded && result.picture != nullptr) canvas.reset();
    // A scene picture brings its own cells and tileset.
    if (canvas != nullptr) {
      const CanvasShown shown = show_canvas(*canvas, file, events, limits, aspect);
      if (!shown.failure.empty()) {
        say(file, "not shown: " + shown.failure);
        every_picture_shown = false;
        return true;
      }
      return shown.end != WaitEnd::window_closed;
    }
    if (decision.step == Step::show_loaded) picture = std::move(result.picture);
    std::string failure = recreate_root(picture->w, picture->h, file, console_font.get());
    if (failure.empty()) failure = show(*picture);
    if (!failure.empty()) {
      say(file, "not shown: " + failure);
      every_picture_shown = false;
      return true;
    }
    // Closing the window ends the run at once, with what it has earned so far.
    return events.wait_for_key_release_or_button_press() != WaitEnd::window_closed;
  };

  // Main loop: one picture per argument, in order; a pack's art members in turn, FILE_ID first,
  // each titled PACK/MEMBER as if named one by one.
  for (const char* file : files) {
    // The window shown meanwhile stays drawn, and can be closed, however long the file takes.
    const consoleart::InputWatch while_waiting{events.display_descriptor(), [&events] { return events.still_open(); }};
    if (consoleart::names_a_pack(file)) {
      consoleart::Pack pack = consoleart::read_pack(file, consoleart::default_load_limits.largest_file_bytes,
                                                    consoleart::default_pack_limits, while_waiting);
      if (events.close_requested()) break;
      const std::string prefix = std::string{file} + "/";
      for (const consoleart::RefusedMember& refused : pack.refused) say((prefix + refused.name).c_str(), refused.why.text);
      if (pack.failure) say(file, pack.failure.text);
      if (!pack.warning.empty()) say(file, pack.warning);
      const bool refused = std::any_of(pack.refused.begin(), pack.refused.end(),
                                       [](const consoleart::RefusedMember& member) { return !member.passed_over; });
      if (pack.failure || !pack.warning.empty() || refused || pack.art.empty()) every_picture_shown = false;
      if (pack.art.empty() && !pack.failure) say(file, "no member of the pack is art");
      bool open = true;
      for (const consoleart::ArtMember& member : pack.art) {
        const std::string title = prefix + member.name;
        open = show_art(title.c_str(), consoleart::read_art(picture, member.input, consoleart::choose(member.path),
                                                            window_cells(limits)));
        if (!open) break;
      }
      if (!open) break;
      continue;
    }
    if (!show_art(file, consoleart::read_art(picture, file, consoleart::choose(file), window_cells(limits),
                                             consoleart::default_load_limits, while_waiting))) {
      break;
    }
  }

  // Cleanup: the last picture goes with this scope; the last window stays open until the process
  // ends.
  return every_picture_shown ? 0 : 1;
}

}  // namespace glyphshow
