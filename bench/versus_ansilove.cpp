// Timing programs side by side with ansilove: a run each, medians, the editors' ANSI files.
#include "versus_ansilove.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>

extern char** environ;

namespace versus_ansilove {

namespace fs = std::filesystem;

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
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {0, 0, false};
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return {took.count(), usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

Comparison compare(const std::vector<std::string>& ours, const std::vector<std::vector<std::string>>& theirs,
                   int runs) {
  Comparison timed;
  for (int i = 0; i < runs; ++i) {
    const Run a = run(ours);
    timed.ok = timed.ok && a.ok;
    timed.ours_seconds.push_back(a.seconds);
    timed.ours_peak = std::max(timed.ours_peak, a.peak_kib);
    double seconds = 0;
    for (const std::vector<std::string>& argv : theirs) {
      const Run b = run(argv);
      timed.ok = timed.ok && b.ok;
      seconds += b.seconds;
      timed.theirs_peak = std::max(timed.theirs_peak, b.peak_kib);
    }
    timed.theirs_seconds.push_back(seconds);
  }
  return timed;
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

std::string editor_ansi(int columns, int rows, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> chance(0, 1);
  static constexpr unsigned char glyphs[] = {0xb0, 0xb1, 0xb2, 0xdb, 0xdc, 0xdf, 0xc4, 0xcd, 'A', '.'};
  std::string out;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns;) {
      if (chance(random) < 0.15 && x < columns - 1) {
        const int n = std::min(1 + static_cast<int>(random() % 6), columns - 1 - x);
        out += "\x1b[" + std::to_string(n) + "C";
        x += n;
        continue;
      }
      out += "\x1b[" + std::to_string(random() % 2) + ";" + std::to_string(30 + random() % 8) + ";" +
             std::to_string(40 + random() % 8) + "m";
      out += static_cast<char>(glyphs[random() % sizeof glyphs]);
      ++x;
    }
  }
  const auto field = [](std::string text, std::size_t size) {
    text.resize(size, ' ');
    return text;
  };
  out += "\x1a";
  out += "SAUCE00" + field("bench", 35) + field("glyph2png", 20) + field("bench", 20) + "20250101";
  out += std::string(4, '\0');
  out += "\x01\x01";
  out += static_cast<char>(columns & 0xff);
  out += static_cast<char>(columns >> 8);
  out += static_cast<char>(rows & 0xff);
  out += static_cast<char>(rows >> 8);
  out += std::string(6, '\0');
  out += std::string(22, '\0');
  return out;
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace versus_ansilove
