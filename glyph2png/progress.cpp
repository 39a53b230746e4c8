// The progress line, each update overwriting the last in place.
#include "progress.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include "byte_sink.hpp"
#include "quoting.hpp"
#include "signals.hpp"

namespace glyph2png {
namespace {

// A terminal that does not say its width is taken as this wide.
constexpr std::size_t default_columns = 80;

std::size_t columns_of(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return default_columns;
}

}  // namespace

bool progress_wanted(int fd, std::size_t files, bool quiet) { return !quiet && files > 1 && isatty(fd) == 1; }

Progress::Progress(std::size_t total, bool enabled, int fd) : total_(total), enabled_(enabled), fd_(fd) {}

Progress::~Progress() { clear(); }

void Progress::show(std::size_t done, const std::string& file) {
  if (!enabled_) return;
  std::string line = "glyph2png: " + std::to_string(done) + " of " + std::to_string(total_) + " done: " + consoleart::quoted(file);
  // One column short of the width, so that the terminal never wraps the line onto another; cut
  // before a whole character.
  std::size_t room = columns_of(fd_) - 1;
  if (line.size() > room) {
    while (room > 0 && (static_cast<unsigned char>(line[room]) & 0xC0) == 0x80) --room;
    line.resize(room);
  }
  // Noted before it is drawn: a signal that comes meanwhile clears what there is of it.
  note_progress_line(fd_);
  shown_ = true;
  const std::string drawn = line_wipe + line;
  // A progress line that cannot be drawn is no failure of the conversions it tells of.
  (void)FdSink(fd_).write(drawn.data(), drawn.size());
}

void Progress::clear() {
  if (!shown_) return;
  (void)FdSink(fd_).write(line_wipe, sizeof line_wipe - 1);
  note_progress_line(-1);
  shown_ = false;
}

}  // namespace glyph2png
