// glyphcat's command line: the files, the colours, the width, and how cells are read.
#pragma once

#include <string>
#include <vector>

#include "colours.hpp"

namespace glyphcat {

inline constexpr const char* usage_text =
    "usage: glyphcat [--colors=16|256|24bit] [--width=N] [-o FILE] [-t TYPE] [-c N] [-i] [--layer N] [--] FILE...\n"
    "Writes each console-art FILE (libtcod's .asc, .apf, .xp; the art scene's .ans, .bin, .xb, .adf, .idf,\n"
    ".pcb, .tnd) to standard output as UTF-8 text with colours, for a terminal or less -R; FILE - reads\n"
    "standard input. A pack (zip, LHA, RAR) gives each member that is art in turn, FILE_ID.ANS/.DIZ first.\n"
    "      --colors=COLORS   16, 256 or 24bit, each colour the nearest of the set (default: 24bit when\n"
    "                        COLORTERM is truecolor or 24bit, else 256 when TERM names 256 colours, else 16)\n"
    "      --width=N         cut pictures wider than N columns, 0 for no cut (default: the terminal's width\n"
    "                        when standard output is a terminal, else no cut)\n"
    "  -o, --output=FILE     write the text into FILE (replaced whole), - for standard output\n"
    "  -t, --type=TYPE       read every FILE as TYPE, one of those listed below (default: from its name)\n"
    "  -c, --columns=N       art scene: N columns, from 1 to 4096 (default: SAUCE's, else the format's)\n"
    "  -i, --ice             art scene: iCE colours, 16 backgrounds and no blink (default: SAUCE's flag)\n"
    "      --layer=N         write layer N alone of each .xp FILE (1 is the bottom)\n"
    "  -h, --help            show this text and end\n"
    "      --version         show the version and end\n"
    "  --                    end of the options: every argument after it is a FILE\n";

inline constexpr const char* try_help_line = "Try 'glyphcat --help' for more information.\n";

// The widest picture -c may ask for, and --width.
inline constexpr int largest_columns = 4096;
inline constexpr int largest_width = 65535;

struct Options {
  enum class Action { write, show_usage, show_version, misuse };
  Action action = Action::write;
  std::string problem;       // misuse: what is wrong, in one line
  bool depth_given = false;  // --colors was given; else depth_from_environment decides
  Depth depth = Depth::sixteen;
  int width = -1;            // -1: the terminal's when standard output is one; 0: no cut
  std::string output = "-";  // "-": standard output
  std::string type;          // empty: from the name; else a name of consoleart::every_format
  int columns = 0;
  bool ice = false;
  int layer = 0;
  std::vector<std::string> files;
};

// The usage: usage_text, then the line that lists every format's name.
std::string usage();
// "glyphcat " and the project's version.
std::string version();
// "glyphcat: PROBLEM" and the line that points to --help.
std::string misuse_text(const std::string& problem);

// Reads the arguments after the program's name, options and FILEs in any order, as getopt_long does.
Options parse_options(const std::vector<std::string>& arguments);

// The colours a terminal takes by its environment: 24bit when COLORTERM (null: unset) is
// "truecolor" or "24bit", else 256 when TERM names 256 colours ("xterm-256color"), else 16.
Depth depth_from_environment(const char* colorterm, const char* term);

}  // namespace glyphcat
