// Timing a program against ansilove: runs side by side, their medians, and the editors' ANSI files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace versus_ansilove {

struct Run {
  double seconds;
  long peak_kib;
  bool ok;
};

// Runs argv (a name without a slash looked up on the search path) with standard output and error
// on /dev/null; wall time and the peak resident size of
// the program and every child it waited for.
Run run(const std::vector<std::string>& argv);

// Both sides timed, one run of ours and then one of theirs (every command of theirs, their times
// added), runs times, so that a slow spell of the machine falls on both alike.
struct Comparison {
  std::vector<double> ours_seconds, theirs_seconds;
  long ours_peak = 0, theirs_peak = 0;
  bool ok = true;
};
Comparison compare(const std::vector<std::string>& ours, const std::vector<std::vector<std::string>>& theirs,
                   int runs);

double median(std::vector<double> values);

// A file's size in bytes, 0 when there is none.
std::uintmax_t bytes_of(const std::filesystem::path& path);

// The first ansilove on the search path, or an empty text.
std::string find_ansilove();

// ANSI art as the editors write it: SGR before every cell, runs of blank cells skipped with CUF
// (ESC[nC), full lines left to wrap, and a SAUCE record.
std::string editor_ansi(int columns, int rows, unsigned seed);

void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace versus_ansilove
