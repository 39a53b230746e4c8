// glyph2png's command line: the files to convert, where each PNG goes, the scale and how cells are read.
#pragma once

#include <string>
#include <vector>

namespace glyph2png {

inline constexpr int smallest_scale = 1;
inline constexpr int largest_scale = 8;

inline constexpr const char* version_text = "glyph2png 1.2\n";

inline constexpr const char* usage_text =
    "usage: glyph2png [-s N] [-f FONT] [-o OUT.png | -d DIR] [-t TYPE] [--layer N] [--transparent] [-q] [--] FILE...\n"
    "Writes each console-art FILE (.asc, .apf or .xp) as FILE.png beside it, a cell as large as the font's;\n"
    "FILE - reads standard input.\n"
    "  -f, --font=FONT       draw with FONT: 8x8 (the built-in glyphs, the default), 8x16, or a PNG tileset\n"
    "                        of 16 x 16 CP437 tiles (./8x8 for a file of that name)\n"
    "  -o, --output=OUT.png  write to OUT.png instead, - for standard output (one FILE only)\n"
    "  -d, --output-dir=DIR  write each FILE.png into the folder DIR instead of beside FILE\n"
    "  -s, --scale=N         scale every pixel by N, from 1 to 8 (default 1)\n"
    "  -t, --type=TYPE       read every FILE as TYPE: asc, apf or xp (default: from its name)\n"
    "      --layer=N         draw layer N alone of each .xp FILE (1 is the bottom)\n"
    "      --transparent     leave cells that are transparent in every layer transparent\n"
    "  -q, --quiet           show no progress line while converting several FILEs\n"
    "  -h, --help            show this text and end\n"
    "      --version         show the version and end\n"
    "  --                    end of the options: every argument after it is a FILE\n";

// The built-in font, when none is named.
inline constexpr const char* default_font = "8x8";

struct Options {
  enum class Action { convert, show_usage, show_version, misuse };
  Action action = Action::convert;
  std::string problem;  // misuse: what is wrong, for the line before the usage
  std::string output;   // empty: each FILE's own name plus ".png"; "-": standard output
  std::string output_dir;  // empty: beside each FILE; else the folder each FILE.png goes into
  std::string font = default_font;
  int scale = 1;
  std::string type;     // empty: from the name; else one of asc, apf, xp
  bool transparent = false;
  int layer = 0;        // 0: every layer of a .xp FILE; else that one alone
  bool quiet = false;
  std::vector<std::string> files;
};

// Reads the arguments after the program's name, options and FILEs in any order, as getopt_long does.
Options parse_options(const std::vector<std::string>& arguments);

}  // namespace glyph2png
