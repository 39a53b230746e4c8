// glyphshow's command line: the files, --help and --version.
#include "command_line.hpp"

#include <cstring>

#include "project_version.hpp"
#include "quoting.hpp"
#include "viewer.hpp"

namespace glyphshow {

namespace {

using consoleart::scene::AspectChoice;

constexpr const char* aspect_word = "--aspect";
constexpr const char* aspect_prefix = "--aspect=";

// A command line answered instead of shown: no file.
CommandLine answer(CommandLine::Action action) {
  CommandLine line;
  line.action = action;
  return line;
}

}  // namespace

CommandLine read_command_line(int argc, char* const argv[]) {
  CommandLine line;
  std::string misuse;  // the first one; --help and --version are still answered after it
  bool words_end = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (!words_end && std::strcmp(argument, "--") == 0) {
      words_end = true;
    } else if (!words_end && std::strcmp(argument, "--help") == 0) {
      return answer(CommandLine::Action::help);
    } else if (!words_end && std::strcmp(argument, "--version") == 0) {
      return answer(CommandLine::Action::version);
    } else if (!words_end && (std::strcmp(argument, aspect_word) == 0 ||
                              std::strncmp(argument, aspect_prefix, std::strlen(aspect_prefix)) == 0)) {
      const char* value = argument + std::strlen(aspect_word);
      if (std::strcmp(value, "=square") == 0) {
        line.aspect = AspectChoice::square;
      } else if (std::strcmp(value, "=legacy") == 0) {
        line.aspect = AspectChoice::legacy;
      } else if (misuse.empty()) {
        misuse = *value == '\0' ? std::string{"--aspect needs a value: --aspect=square or --aspect=legacy"}
                                : "--aspect takes square or legacy, not " + consoleart::quoted_value(value + 1);
      }
    } else {
      line.files.push_back(argument);
    }
  }
  if (!misuse.empty()) {
    CommandLine refused = answer(CommandLine::Action::misuse);
    refused.misuse = misuse;
    return refused;
  }
  if (line.files.empty()) line.action = CommandLine::Action::usage;
  return line;
}

std::string help_text() {
  return usage_text() +
         "Shows each console-art FILE in a window of its size, titled with its name: libtcod's .asc,\n"
         ".apf and .xp, the art scene's .ans, .bin, .xb, .adf, .idf, .pcb and .tnd. A key release or a\n"
         "mouse press moves on to the next FILE, the wheel scrolls a picture taller than the screen,\n"
         "and closing the window ends the viewer. Glyphs of blinking cells blink (not in iCE colours).\n"
         "  --aspect=square|legacy\n"
         "              draw every art scene picture in square pixels, or stretched as a 4:3\n"
         "              screen of the VGA's 400 rows showed it (6:5 for 8-pixel cells, 27:20 for\n"
         "              9); without it, as each file's SAUCE record asks (square without one)\n"
         "  --help      show this text and end\n"
         "  --version   show the version and end\n"
         "  --          every argument after it is a FILE\n";
}

std::string version_text() { return std::string("glyphshow ") + project_version + "\n"; }

}  // namespace glyphshow
