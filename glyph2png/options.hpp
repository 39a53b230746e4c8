// glyph2png's command line: the files to convert, where each PNG goes, and the scale.
#pragma once

#include <string>
#include <vector>

namespace glyph2png {

inline constexpr int smallest_scale = 1;
inline constexpr int largest_scale = 8;

inline constexpr const char* usage_text =
    "usage: glyph2png [-s N] [-o OUT.png] [-t asc|apf|xp] [--transparent] [--] FILE...\n"
    "Writes each console-art FILE (.asc, .apf or .xp) as FILE.png beside it, 8 x 8 pixels a cell.\n"
    "  -o OUT.png  write to OUT.png instead (one FILE only)\n"
    "  -s N        scale every pixel by N, from 1 to 8 (default 1)\n"
    "  -t TYPE, --type TYPE\n"
    "              read every FILE as asc, apf or xp, whatever its name says\n"
    "  --transparent\n"
    "              write the cells of an .xp picture that are transparent in every layer\n"
    "              as transparent pixels (an RGBA PNG) instead of black\n"
    "  -h          show this text\n"
    "  --          end of the options: every argument after it is a FILE\n";

struct Options {
  enum class Action { convert, show_usage, misuse };
  Action action = Action::convert;
  std::string problem;  // misuse: what is wrong, for the line before the usage
  std::string output;   // empty: each FILE's own name plus ".png"
  int scale = 1;
  std::string type;          // empty: from the name
  bool transparent = false;  // cells transparent in every layer as alpha 0
  std::vector<std::string> files;
};

Options parse_options(const std::vector<std::string>& arguments);

// Where the PNG of file goes.
std::string output_path(const Options& options, const std::string& file);

}  // namespace glyph2png
