// glyphshow's command line: the files to show, or --help or --version to answer instead.
#pragma once

#include <string>
#include <vector>

namespace glyphshow {

struct CommandLine {
  enum class Action { show, usage, help, version };
  Action action = Action::show;
  std::vector<const char*> files;
};

// Every argument is a file to show, in order, but --help and --version, which are answered
// instead of any file; the first "--" ends them, and every argument after it is a file (a file
// named --help is shown as `glyphshow -- --help`). No file at all: the usage.
CommandLine read_command_line(int argc, char* const argv[]);

// What --help prints: the usage, then what the viewer does and how to move on.
std::string help_text();

// What --version prints.
std::string version_text();

}  // namespace glyphshow
