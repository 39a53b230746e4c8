// window_recreation [--without-session] [COUNT]: milliseconds per re-creation of glyphshow's window, on the display in DISPLAY.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <SDL.h>

#include "root_window.hpp"
#include "video_session.hpp"

int main(int argc, char* argv[]) {
  const bool with_session = !(argc > 1 && std::strcmp(argv[1], "--without-session") == 0);
  const int count = argc > (with_session ? 1 : 2) ? std::atoi(argv[argc - 1]) : 40;
  // Held, as the viewer holds it; without it every re-creation opens a new display connection.
  std::unique_ptr<glyphshow::VideoSession> session;
  if (with_session) session = std::make_unique<glyphshow::VideoSession>();
  glyphshow::open_root(80, 50, "window_recreation");
  std::vector<double> milliseconds;
  for (int i = 0; i < count; ++i) {
    const auto start = std::chrono::steady_clock::now();
    glyphshow::recreate_root(i % 2 ? 40 : 19, i % 2 ? 14 : 5, "window_recreation");
    milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  std::printf("%s the viewer's video session, %d re-creations: min %.1f ms, median %.1f ms, max %.1f ms\n",
              with_session ? "with" : "without", count, milliseconds.front(), milliseconds[milliseconds.size() / 2],
              milliseconds.back());
  return 0;
}
