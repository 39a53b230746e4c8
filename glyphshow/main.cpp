// glyphshow: shows each console-art file named on the command line, one window after another.
#include <cstdio>
#include <vector>

#include <SDL.h>  // where SDL brings its own main wrapper, that wrapper calls this main

#include "slideshow.hpp"
#include "viewer.hpp"

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fputs(glyphshow::usage_text().c_str(), stdout);
    return 1;
  }
  return glyphshow::show_each(std::vector<const char*>(argv + 1, argv + argc));
}
