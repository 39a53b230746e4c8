// glyphshow's command line: the files, --help and --version.
#include "command_line.hpp"

#include <cstring>

#include "project_version.hpp"
#include "viewer.hpp"

namespace glyphshow {

CommandLine read_command_line(int argc, char* const argv[]) {
  CommandLine line;
  bool words_end = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (!words_end && std::strcmp(argument, "--") == 0) {
      words_end = true;
    } else if (!words_end && std::strcmp(argument, "--help") == 0) {
      return {CommandLine::Action::help, {}};
    } else if (!words_end && std::strcmp(argument, "--version") == 0) {
      return {CommandLine::Action::version, {}};
    } else {
      line.files.push_back(argument);
    }
  }
  if (line.files.empty()) line.action = CommandLine::Action::usage;
  return line;
}

std::string help_text() {
  return usage_text() +
         "Shows each console-art FILE in a window of its size, titled with its name: libtcod's .asc,\n"
         ".apf and .xp, the art scene's .ans, .bin, .xb, .adf, .idf, .pcb and .tnd. A key release or a\n"
         "mouse press moves on to the next FILE, the wheel scrolls a picture taller than the screen,\n"
         "and closing the window ends the viewer.\n"
         "  --help      show this text and end\n"
         "  --version   show the version and end\n"
         "  --          every argument after it is a FILE\n";
}

std::string version_text() { return std::string("glyphshow ") + project_version + "\n"; }

}  // namespace glyphshow
