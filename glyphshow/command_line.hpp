// glyphshow's command line: the files to show and their aspect, or --help or --version instead.
#pragma once

#include <string>
#include <vector>

#include "display.hpp"

namespace glyphshow {

struct CommandLine {
  enum class Action { show, usage, help, version, misuse };
  Action action = Action::show;
  std::vector<const char*> files;
  consoleart::scene::AspectChoice aspect = consoleart::scene::AspectChoice::automatic;
  std::string misuse;  // with Action::misuse: one line saying what is wrong
};

// Every argument is a file to show, in order, but --help and --version, which are answered
// instead of any file, and --aspect=square or --aspect=legacy, which applies to every file (the
// last one given counts); the first "--" ends them, and every argument after it is a file (a file
// named --help is shown as `glyphshow -- --help`). No file at all: the usage. An --aspect of another
// value, or none, is a misuse.
CommandLine read_command_line(int argc, char* const argv[]);

// What --help prints: the usage, then what the viewer does and how to move on.
std::string help_text();

// What --version prints.
std::string version_text();

}  // namespace glyphshow
