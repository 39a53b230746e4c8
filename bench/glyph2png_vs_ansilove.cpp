// glyph2png against ansilove on the same random CP437 cells: median wall time, PNG bytes and peak memory, side by side.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <libtcod.hpp>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The 16 colours of the VGA text mode, in attribute order.
constexpr std::array<TCOD_ColorRGB, 16> vga_colours{{{0x00, 0x00, 0x00}, {0x00, 0x00, 0xaa}, {0x00, 0xaa, 0x00},
                                                     {0x00, 0xaa, 0xaa}, {0xaa, 0x00, 0x00}, {0xaa, 0x00, 0xaa},
                                                     {0xaa, 0x55, 0x00}, {0xaa, 0xaa, 0xaa}, {0x55, 0x55, 0x55},
                                                     {0x55, 0x55, 0xff}, {0x55, 0xff, 0x55}, {0x55, 0xff, 0xff},
                                                     {0xff, 0x55, 0x55}, {0xff, 0x55, 0xff}, {0xff, 0xff, 0x55},
                                                     {0xff, 0xff, 0xff}}};

struct Size {
  int columns;
  int rows;
  int runs;  // of each program; odd, for a plain median
};
constexpr Size sizes[] = {{80, 25, 31}, {160, 100, 21}, {1000, 1000, 5}};

constexpr unsigned random_seed = 18;

struct Run {
  double seconds;
  long peak_kib;
  bool ok;
};

// Runs argv with standard output and error on /dev/null; wall time and the peak resident size of
// the program and every child it waited for.
Run run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {0, 0, false};
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return {took.count(), usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::uintmax_t bytes_of(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

// The same random cells twice: an .apf written by libtcod for glyph2png, and a text-mode dump
// (code, attribute) for ansilove, the attribute's low nibble the foreground, the high one the
// background (all 16, shown as such with ansilove's iCE colours).
void write_pictures(const Size& size, const fs::path& apf, const fs::path& bin) {
  std::mt19937 random(random_seed);
  std::uniform_int_distribution<int> code_of(0, 255);
  std::uniform_int_distribution<int> colour_of(0, 15);
  TCODConsole console(size.columns, size.rows);
  std::vector<char> text;
  text.reserve(static_cast<std::size_t>(size.columns) * size.rows * 2);
  for (int y = 0; y < size.rows; ++y) {
    for (int x = 0; x < size.columns; ++x) {
      const int code = code_of(random);
      const int fg = colour_of(random);
      const int bg = colour_of(random);
      const TCOD_ColorRGB f = vga_colours[fg];
      const TCOD_ColorRGB b = vga_colours[bg];
      console.get_data()->at(x, y) = {code, {f.r, f.g, f.b, 255}, {b.r, b.g, b.b, 255}};
      text.push_back(static_cast<char>(code));
      text.push_back(static_cast<char>(fg | bg << 4));
    }
  }
  if (!console.saveApf(apf.c_str())) throw std::runtime_error("cannot write " + apf.string());
  std::ofstream out(bin, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("cannot write " + bin.string());
}

// The first ansilove on the search path, or an empty text.
std::string find_ansilove() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / "ansilove";
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string glyph2png = argc > 1 ? argv[1] : GLYPH2PNG_PATH;
  const std::string ansilove = find_ansilove();
  if (ansilove.empty()) {
    std::puts("glyph2png_vs_ansilove: skipped: no ansilove on the search path (Debian's package ansilove)");
    return 0;
  }
  std::string pattern = (fs::temp_directory_path() / "glyph2png-vs-ansilove-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("glyph2png_vs_ansilove: mkdtemp");
    return 1;
  }
  const fs::path folder = pattern;
  std::printf("glyph2png: %s\nansilove:  %s\n\n", glyph2png.c_str(), ansilove.c_str());
  std::printf("%-11s %5s %10s %10s %6s %12s %12s %6s %8s %8s\n", "cells", "runs", "g2p ms", "ansi ms", "time",
              "g2p bytes", "ansi bytes", "bytes", "g2p MB", "ansi MB");
  int status = 0;
  for (const Size& size : sizes) {
    const std::string name = std::to_string(size.columns) + "x" + std::to_string(size.rows);
    const fs::path apf = folder / (name + ".apf");
    const fs::path bin = folder / (name + ".bin");
    const fs::path ours = folder / (name + "-glyph2png.png");
    const fs::path theirs = folder / (name + "-ansilove.png");
    write_pictures(size, apf, bin);
    const std::vector<std::string> ours_argv{glyph2png, "-o", ours.string(), apf.string()};
    const std::vector<std::string> theirs_argv{ansilove, "-q",        "-i", "-t", "bin", "-c", std::to_string(size.columns),
                                               "-f",     "80x50", "-o", theirs.string(), bin.string()};
    std::vector<double> ours_seconds, theirs_seconds;
    long ours_peak = 0, theirs_peak = 0;
    bool ok = true;
    // One run of each in turn, so that a slow spell of the machine falls on both alike.
    for (int i = 0; i < size.runs; ++i) {
      const Run a = run(ours_argv);
      const Run b = run(theirs_argv);
      ok = ok && a.ok && b.ok;
      ours_seconds.push_back(a.seconds);
      theirs_seconds.push_back(b.seconds);
      ours_peak = std::max(ours_peak, a.peak_kib);
      theirs_peak = std::max(theirs_peak, b.peak_kib);
    }
    if (!ok) {
      std::printf("%-11s a run failed\n", name.c_str());
      status = 1;
      continue;
    }
    const double ours_ms = median(ours_seconds) * 1000;
    const double theirs_ms = median(theirs_seconds) * 1000;
    const std::uintmax_t ours_bytes = bytes_of(ours);
    const std::uintmax_t theirs_bytes = bytes_of(theirs);
    std::printf("%-11s %5d %10.1f %10.1f %5.2fx %12ju %12ju %5.2fx %8.1f %8.1f\n", name.c_str(), size.runs, ours_ms,
                theirs_ms, ours_ms / theirs_ms, ours_bytes, theirs_bytes,
                static_cast<double>(ours_bytes) / static_cast<double>(theirs_bytes), ours_peak / 1024.0,
                theirs_peak / 1024.0);
    std::fflush(stdout);
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return status;
}
