// glyphshow: shows each console-art file named on the command line, one window after another.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <SDL.h>  // where SDL brings its own main wrapper, that wrapper calls this main

#include "command_line.hpp"
#include "slideshow.hpp"
#include "viewer.hpp"

namespace {

// Prints text on standard output and returns status, or 1 with one line when it cannot be written
// (a closed pipe, a full disk), which is then no success.
int answer(const std::string& text, int status) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "glyphshow: write error: %s\n", std::strerror(errno));
    return 1;
  }
  return status;
}

}  // namespace

int main(int argc, char* argv[]) {
  const glyphshow::CommandLine line = glyphshow::read_command_line(argc, argv);
  switch (line.action) {
    case glyphshow::CommandLine::Action::usage: return answer(glyphshow::usage_text(), 1);
    case glyphshow::CommandLine::Action::help: return answer(glyphshow::help_text(), 0);
    case glyphshow::CommandLine::Action::version: return answer(glyphshow::version_text(), 0);
    case glyphshow::CommandLine::Action::misuse:
      std::fprintf(stderr, "glyphshow: %s\n", line.misuse.c_str());
      return 1;
    case glyphshow::CommandLine::Action::show: break;
  }
  return glyphshow::show_each(line.files, line.aspect);
}
