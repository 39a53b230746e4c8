// glyph2png's command line: the files, where each PNG goes, the scale and how cells are read.
#pragma once

#include <string>
#include <vector>

#include "display.hpp"
#include "scene.hpp"

namespace glyph2png {

inline constexpr int smallest_scale = 1;
inline constexpr int largest_scale = 8;

inline constexpr const char* usage_text =
    "usage: glyph2png [-s N] [-f FONT] [-o OUT.png | -d DIR] [-t TYPE] [-c N] [-i] [-b 8|9] [--layer N]\n"
    "                 [--wrap=dos|terminal] [--aspect=square|legacy] [--still] [--transparent]\n"
    "                 [--max-width=N] [--thumbnails=N] [--gallery] [-q] [--] FILE...\n"
    "       glyph2png --sauce FILE...\n"
    "Writes each console-art FILE (libtcod's .asc, .apf, .xp; the art scene's .ans, .bin, .xb, .adf, .idf,\n"
    ".pcb, .tnd) as FILE.png beside it, a cell as large as the font's; FILE - reads standard input.\n"
    "A FILE that is a pack (.zip, .lha, .lzh, .rar) writes each art member as pack/MEMBER.png beside it.\n"
    "  -f, --font=FONT       draw with FONT: 8x8 (the built-in glyphs, the default), 8x14, 8x16, a built-in\n"
    "                        font by its SAUCE name (\"IBM VGA 866\", \"IBM EGA\"), or a PNG tileset of 16 x 16\n"
    "                        CP437 tiles (./8x8 for a file of that name); the art scene's files are drawn\n"
    "                        with their own font, else the one SAUCE names, else VGA's 8 x 16, unless FONT is given\n"
    "                        (FONT may also be a console font: PSF1 or PSF2, .psf or .psf.gz, or raw DOS,\n"
    "                        .f08, .f14 or .f16; at most 8 pixels wide, its 256 or 512 glyphs by code)\n"
    "  -o, --output=OUT.png  write to OUT.png instead, - for standard output (one FILE only)\n"
    "  -d, --output-dir=DIR  write each FILE.png into the folder DIR instead of beside FILE\n"
    "  -s, --scale=N         scale every pixel by N, from 1 to 8 (default 1)\n"
    "  -t, --type=TYPE       read every FILE as TYPE, one of those listed below (default: from its name)\n"
    "  -c, --columns=N       art scene: N columns, from 1 to 4096 (default: SAUCE's, else the format's)\n"
    "  -i, --ice             art scene: iCE colours, 16 backgrounds and no blink (default: SAUCE's flag)\n"
    "  -b, --bits=8|9        art scene: cells 8 or 9 pixels wide (default: SAUCE's flag, else 8)\n"
    "      --wrap=WRAP       art scene: a glyph in the last column wraps as on DOS (dos: the cursor goes on\n"
    "                        at once) or as in a terminal (terminal: the next glyph wraps, a CR or LF\n"
    "                        first cancels it); default: terminal for UTF-8 or xterm-colour ANSI, else dos\n"
    "      --aspect=ASPECT   art scene: square pixels (square) or a 4:3 screen's taller ones (legacy: the\n"
    "                        height 6/5 for 8-pixel cells, 27/20 for 9, whole rows repeated);\n"
    "                        default: SAUCE's aspect flag, else square\n"
    "      --still           art scene: one still picture even when cells blink (default: blinking cells\n"
    "                        make an animated PNG of two frames, as a VGA blinks them)\n"
    "      --sauce           print each FILE's SAUCE record, one field a line, and draw nothing\n"
    "      --layer=N         draw layer N alone of each .xp FILE (1 is the bottom)\n"
    "      --transparent     leave cells that are transparent in every layer transparent\n"
    "      --max-width=N     draw every picture at most N pixels wide, its height in proportion, each pixel\n"
    "                        the mean of its block (N from 1 to 16384)\n"
    "      --thumbnails=N    also write NAME.thumb.png beside each NAME.png, at most N pixels wide (the top\n"
    "                        of a picture more than twice as tall as wide)\n"
    "      --gallery         also write index.html into the output folder (-d DIR, else the FILEs' own\n"
    "                        folder): each thumbnail (320 wide unless --thumbnails) linked to its PNG; a\n"
    "                        FILE that is a folder stands for the art files and packs in it; a pack\n"
    "                        gets its own page, pack/index.html, of its members\n"
    "  -q, --quiet           show no progress line while converting several FILEs\n"
    "  -h, --help            show this text and end\n"
    "      --version         show the version and end\n"
    "  --                    end of the options: every argument after it is a FILE\n";

// The built-in font, when none is named.
inline constexpr const char* default_font = "8x8";

// The words -t takes, in the order the usage lists them: consoleart's names of libtcod's formats,
// then of the art scene's.

// The usage: usage_text, then the line that lists every format's name.
std::string usage();

// The --version line: "glyph2png " and the project's version.
std::string version();

// What a usage mistake prints on standard error: "glyph2png: PROBLEM" and the line that points
// to --help, as GNU programs say it.
inline constexpr const char* try_help_line = "Try 'glyph2png --help' for more information.\n";
std::string misuse_text(const std::string& problem);

// The widest PNG --max-width and --thumbnails may ask for, and a gallery's thumbnails when
// --thumbnails gives none: two to a row of the usual 640-pixel picture's width.
inline constexpr int largest_width_pixels = 16384;
inline constexpr int default_thumbnail_pixels = 320;

// The widest picture -c may ask for.
inline constexpr int largest_columns = 4096;

struct Options {
  enum class Action { convert, show_usage, show_version, misuse };
  Action action = Action::convert;
  std::string problem;  // misuse: what is wrong, in one line (names in it quoted where they need it)
  std::string output;   // empty: each FILE's own name plus ".png"; "-": standard output
  std::string output_dir;  // empty: beside each FILE; else the folder each FILE.png goes into
  std::string font = default_font;
  int scale = 1;
  bool font_given = false;  // -f was given: it draws the art scene's files too
  std::string type;     // empty: from the name; else a name of consoleart::every_format
  int columns = 0;      // art scene: 0, SAUCE's or the format's width; else -c
  bool ice = false;     // art scene: -i
  int bits = 0;         // art scene: 0, SAUCE's cell width; else -b, 8 or 9
  consoleart::scene::Wrap wrap = consoleart::scene::Wrap::automatic;  // art scene: --wrap
  consoleart::scene::AspectChoice aspect = consoleart::scene::AspectChoice::automatic;  // art scene: --aspect
  bool still = false;   // art scene: --still
  bool sauce = false;   // --sauce: print the records, draw nothing
  bool transparent = false;
  int layer = 0;        // 0: every layer of a .xp FILE; else that one alone
  bool quiet = false;
  int max_width = 0;    // --max-width: 0, as the cells draw it; else the widest PNG in pixels
  int thumbnails = 0;   // --thumbnails: 0, none (a gallery's default_thumbnail_pixels); else their widest
  bool gallery = false;  // --gallery
  std::vector<std::string> files;
};

// Reads the arguments after the program's name, options and FILEs in any order, as getopt_long does.
Options parse_options(const std::vector<std::string>& arguments);

}  // namespace glyph2png
