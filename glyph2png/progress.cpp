// The progress line, each update overwriting the last in place.
#include "progress.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include "byte_sink.hpp"

namespace glyph2png {
namespace {

// Back to the line's start and clear to its end (ECMA-48 EL).
constexpr char wipe[] = "\r\033[K";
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
  std::string line = "glyph2png: " + std::to_string(done) + " of " + std::to_string(total_) + " done: " + file;
  // One column short of the width, so that the terminal never wraps the line onto another.
  const std::size_t room = columns_of(fd_) - 1;
  if (line.size() > room) line.resize(room);
  FdSink(fd_).write((wipe + line).data(), sizeof wipe - 1 + line.size());
  shown_ = true;
}

void Progress::clear() {
  if (!shown_) return;
  FdSink(fd_).write(wipe, sizeof wipe - 1);
  shown_ = false;
}

}  // namespace glyph2png
