// glyphcat against ansilove on ANSI files as the editors write them, a call each: median wall time.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "versus_ansilove.hpp"

namespace {

namespace fs = std::filesystem;
using namespace versus_ansilove;

struct AnsiSize {
  int rows;
  int runs;             // of each program; odd, for a plain median
  double most_ratio;    // glyphcat's time over ansilove's that the size may take
};
// glyphcat puts a picture in a terminal in at most half the time ansilove takes to make its PNG,
// and a tall one (where both programs' own work outweighs starting them) in a fifth.
constexpr AnsiSize sizes[] = {{25, 31, 0.5}, {100, 21, 1.0}, {1000, 7, 1.0}, {3000, 7, 0.2}};
constexpr unsigned random_seed = 33;

}  // namespace

int main(int argc, char* argv[]) {
  const std::string glyphcat = argc > 1 ? argv[1] : GLYPHCAT_PATH;
  const std::string ansilove = find_ansilove();
  if (ansilove.empty()) {
    std::puts("glyphcat_vs_ansilove: skipped: no ansilove on the search path (Debian's package ansilove)");
    return 0;
  }
  std::string pattern = (fs::temp_directory_path() / "glyphcat-vs-ansilove-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("glyphcat_vs_ansilove: mkdtemp");
    return 1;
  }
  const fs::path folder = pattern;
  std::printf("glyphcat: %s\nansilove: %s\n\n", glyphcat.c_str(), ansilove.c_str());
  std::printf("%-10s %5s %10s %10s %7s %7s %12s %12s\n", "cells", "runs", "cat ms", "ansi ms", "time", "at most",
              "cat bytes", "ansi bytes");
  int status = 0;
  for (const AnsiSize& size : sizes) {
    const std::string name = "80x" + std::to_string(size.rows);
    const fs::path ans = folder / (name + ".ans");
    const fs::path ours = folder / (name + ".txt");
    const fs::path theirs = folder / (name + ".png");
    write_file(ans, editor_ansi(80, size.rows, random_seed + static_cast<unsigned>(size.rows)));
    // Each writes a file: glyphcat its 24-bit text, ansilove its PNG.
    const std::vector<std::string> ours_argv{glyphcat, "--colors=24bit", "-o", ours.string(), ans.string()};
    const std::vector<std::string> theirs_argv{ansilove, "-q", "-o", theirs.string(), ans.string()};
    const Comparison timed = compare(ours_argv, {theirs_argv}, size.runs);
    if (!timed.ok) {
      std::printf("%-10s a run failed\n", name.c_str());
      status = 1;
      continue;
    }
    const double ours_ms = median(timed.ours_seconds) * 1000;
    const double theirs_ms = median(timed.theirs_seconds) * 1000;
    const double ratio = ours_ms / theirs_ms;
    const bool within = ratio <= size.most_ratio;
    std::printf("%-10s %5d %10.2f %10.2f %6.2fx %6.2fx %12ju %12ju%s\n", name.c_str(), size.runs, ours_ms, theirs_ms,
                ratio, size.most_ratio, bytes_of(ours), bytes_of(theirs), within ? "" : "  too slow");
    std::fflush(stdout);
    if (!within) status = 1;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return status;
}
