// The progress line on a terminal: how many FILEs are done, and the one being converted.
#pragma once

#include <cstddef>
#include <string>

namespace glyph2png {

class Progress {
 public:
  // Shows nothing unless enabled (standard error a terminal, several files, not quiet); writes to
  // the descriptor fd.
  Progress(std::size_t total, bool enabled, int fd);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // The line for the file being converted, done files before it.
  void show(std::size_t done, const std::string& file);
  // A pack's members counted too, once it is read: the total grows by them (less the pack).
  void grow(std::size_t more) { total_ += more; }
  // Takes the line off the screen, for a message or for the end; the next show draws it again.
  // An ending signal takes it off too (see handle_ending_signals).
  void clear();

 private:
  std::size_t total_;
  bool enabled_;
  int fd_;
  bool shown_ = false;
};

// Whether a progress line belongs on fd: a terminal, with more than one file and no -q.
bool progress_wanted(int fd, std::size_t files, bool quiet);

}  // namespace glyph2png
