// glyph2png's command line: the files to convert, where each PNG goes, the scale and how cells are read.
#pragma once

#include <string>
#include <vector>

namespace glyph2png {

inline constexpr int smallest_scale = 1;
inline constexpr int largest_scale = 8;

inline constexpr const char* version_text = "glyph2png 1.1\n";

inline constexpr const char* usage_text =
    "usage: glyph2png [-s N] [-o OUT.png] [-t TYPE] [--transparent] [--] FILE...\n"
    "Writes each console-art FILE (.asc, .apf or .xp) as FILE.png beside it, 8 x 8 pixels a cell;\n"
    "FILE - reads standard input.\n"
    "  -o, --output=OUT.png  write to OUT.png instead, - for standard output (one FILE only)\n"
    "  -s, --scale=N         scale every pixel by N, from 1 to 8 (default 1)\n"
    "  -t, --type=TYPE       read every FILE as TYPE: asc, apf or xp (default: from its name)\n"
    "      --transparent     leave cells that are transparent in every layer transparent\n"
    "  -h, --help            show this text and end\n"
    "      --version         show the version and end\n"
    "  --                    end of the options: every argument after it is a FILE\n";

struct Options {
  enum class Action { convert, show_usage, show_version, misuse };
  Action action = Action::convert;
  std::string problem;  // misuse: what is wrong, for the line before the usage
  std::string output;   // empty: each FILE's own name plus ".png"; "-": standard output
  int scale = 1;
  std::string type;     // empty: from the name; else one of asc, apf, xp
  bool transparent = false;
  std::vector<std::string> files;
};

// Reads the arguments after the program's name, options and FILEs in any order, as getopt_long does.
Options parse_options(const std::vector<std::string>& arguments);

}  // namespace glyph2png
