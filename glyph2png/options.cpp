// glyph2png's command line, read with the C library's getopt_long.
#include "options.hpp"

#include <getopt.h>

#include <string>

#include "art_format.hpp"
#include "font_file_glyphs.hpp"
#include "glyphs.hpp"
#include "project_version.hpp"
#include "quoting.hpp"
#include "scene.hpp"

namespace glyph2png {
namespace {

Options misuse(const std::string& problem) {
  Options options;
  options.action = Options::Action::misuse;
  options.problem = problem;
  return options;
}

// A whole number from smallest_scale to largest_scale, in plain digits.
bool parse_scale(const std::string& text, int& scale) {
  if (text.size() != 1) return false;
  const int value = text[0] - '0';
  if (value < smallest_scale || value > largest_scale) return false;
  scale = value;
  return true;
}

bool scene_type(const std::string& type) {
  const std::optional<consoleart::Format> format = consoleart::format_named(type);
  return format && consoleart::is_scene(*format);
}

// A whole number from smallest to largest, in at most so many plain digits.
bool parse_number(const std::string& text, int smallest, int largest, int& number) {
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const int value = std::stoi(text);
  if (value < smallest || value > largest) return false;
  number = value;
  return true;
}

// A layer number: a whole number from 1, in at most so many plain digits.
constexpr std::size_t layer_digits = 9;
bool parse_layer(const std::string& text, int& layer) {
  if (text.empty() || text.size() > layer_digits || text[0] == '0') return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  layer = std::stoi(text);
  return true;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Values of the long options that have no short form.
enum LongOnly : int {
  transparent_option = 256,
  version_option,
  layer_option,
  sauce_option,
  wrap_option,
  max_width_option,
  thumbnails_option,
  gallery_option,
  aspect_option,
  still_option,
};

constexpr option long_options[] = {
    {"output", required_argument, nullptr, 'o'},
    {"output-dir", required_argument, nullptr, 'd'},
    {"font", required_argument, nullptr, 'f'},
    {"layer", required_argument, nullptr, layer_option},
    {"quiet", no_argument, nullptr, 'q'},
    {"scale", required_argument, nullptr, 's'},
    {"type", required_argument, nullptr, 't'},
    {"transparent", no_argument, nullptr, transparent_option},
    {"columns", required_argument, nullptr, 'c'},
    {"ice", no_argument, nullptr, 'i'},
    {"bits", required_argument, nullptr, 'b'},
    {"sauce", no_argument, nullptr, sauce_option},
    {"wrap", required_argument, nullptr, wrap_option},
    {"aspect", required_argument, nullptr, aspect_option},
    {"still", no_argument, nullptr, still_option},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, version_option},
    {"max-width", required_argument, nullptr, max_width_option},
    {"thumbnails", required_argument, nullptr, thumbnails_option},
    {"gallery", no_argument, nullptr, gallery_option},
    {nullptr, 0, nullptr, 0},
};

// The leading ':' makes getopt_long tell a missing value from an unknown option, and print nothing.
constexpr const char* short_options = ":hqio:d:f:s:t:c:b:";

}  // namespace

std::string usage() { return std::string{usage_text} + "TYPE is " + consoleart::format_names() + ".\n"; }

std::string version() { return std::string{"glyph2png "} + project_version + "\n"; }

std::string misuse_text(const std::string& problem) { return "glyph2png: " + problem + "\n" + try_help_line; }

Options parse_options(const std::vector<std::string>& arguments) {
  std::vector<std::string> words{"glyph2png"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  Options options;
  opterr = 0;
  optind = 0;  // 0, not 1: glibc starts over completely, as each call here reads a new command line
  while (true) {
    const int option = getopt_long(argc, argv.data(), short_options, long_options, nullptr);
    if (option == -1) break;
    const std::string value = optarg != nullptr ? optarg : "";
    switch (option) {
      case 'h':
        options.action = Options::Action::show_usage;
        return options;
      case version_option:
        options.action = Options::Action::show_version;
        return options;
      case 'o':
        if (value.empty()) return misuse("-o/--output needs a file name");
        options.output = value;
        break;
      case 's':
        if (!parse_scale(value, options.scale)) {
          return misuse("-s/--scale takes a whole number from 1 to 8, not " + consoleart::quoted_value(value));
        }
        break;
      case 't':
        if (!consoleart::format_named(value)) {
          return misuse("-t/--type takes " + consoleart::format_names() + ", not " + consoleart::quoted_value(value));
        }
        options.type = value;
        break;
      case transparent_option:
        options.transparent = true;
        break;
      case 'd':
        if (value.empty()) return misuse("-d/--output-dir needs a folder");
        options.output_dir = value;
        break;
      case 'f':
        if (value.empty()) return misuse("-f/--font needs 8x8, 8x14, 8x16, a font's SAUCE name or a tileset file");
        options.font = value;
        options.font_given = true;
        break;
      case 'c':
        if (!parse_number(value, 1, largest_columns, options.columns)) {
          return misuse("-c/--columns takes a whole number from 1 to " + std::to_string(largest_columns) + ", not " +
                        consoleart::quoted_value(value));
        }
        break;
      case 'i':
        options.ice = true;
        break;
      case 'b':
        if (value != "8" && value != "9") return misuse("-b/--bits takes 8 or 9, not " + consoleart::quoted_value(value));
        options.bits = value[0] - '0';
        break;
      case sauce_option:
        options.sauce = true;
        break;
      case wrap_option:
        if (value == "dos") options.wrap = consoleart::scene::Wrap::dos;
        else if (value == "terminal") options.wrap = consoleart::scene::Wrap::terminal;
        else return misuse("--wrap takes dos or terminal, not " + consoleart::quoted_value(value));
        break;
      case aspect_option:
        if (value == "square") options.aspect = consoleart::scene::AspectChoice::square;
        else if (value == "legacy") options.aspect = consoleart::scene::AspectChoice::legacy;
        else return misuse("--aspect takes square or legacy, not " + consoleart::quoted_value(value));
        break;
      case still_option:
        options.still = true;
        break;
      case layer_option:
        if (!parse_layer(value, options.layer)) {
          return misuse("--layer takes a layer's number, a whole number from 1, not " + consoleart::quoted_value(value));
        }
        break;
      case 'q':
        options.quiet = true;
        break;
      case max_width_option:
      case thumbnails_option:
        if (!parse_number(value, 1, largest_width_pixels, option == max_width_option ? options.max_width : options.thumbnails)) {
          return misuse(std::string{option == max_width_option ? "--max-width" : "--thumbnails"} +
                        " takes a width in pixels, a whole number from 1 to " + std::to_string(largest_width_pixels) +
                        ", not " + consoleart::quoted_value(value));
        }
        break;
      case gallery_option:
        options.gallery = true;
        break;
      case ':':
        return misuse(consoleart::quoted(argv[optind - 1]) + " needs a value");
      default:
        if (optopt != 0) return misuse("unknown option " + consoleart::quoted(std::string{"-"} + static_cast<char>(optopt)));
        return misuse("unknown option " + consoleart::quoted(argv[optind - 1]));
    }
  }
  for (int i = optind; i < argc; ++i) options.files.emplace_back(argv[i]);
  if (options.files.empty()) return misuse("no FILE given");
  if (!options.output.empty() && options.files.size() > 1) return misuse("-o/--output takes one FILE only");
  if (!options.output.empty() && !options.output_dir.empty()) return misuse("-o/--output and -d/--output-dir exclude each other");
  // Thumbnails and a gallery are files of their own beside each PNG: none beside standard output,
  // and one -o name cannot be every picture a gallery shows. --sauce draws nothing to size.
  if (options.sauce && (options.max_width > 0 || options.thumbnails > 0 || options.gallery)) {
    return misuse("--sauce draws nothing: --max-width, --thumbnails and --gallery cannot go with it");
  }
  if (options.output == "-" && options.thumbnails > 0) {
    return misuse("--thumbnails writes a file beside each PNG, and standard output has no folder: name a file with -o");
  }
  if (options.gallery && !options.output.empty()) {
    return misuse("--gallery writes each picture under its own name: -o/--output cannot go with it (use -d DIR)");
  }
  if (options.gallery) {
    for (const std::string& file : options.files) {
      if (file == "-") return misuse("--gallery links each picture by its name, and standard input has none");
    }
  }
  const bool scene_options = options.columns > 0 || options.ice || options.bits > 0 ||
                             options.wrap != consoleart::scene::Wrap::automatic;
  if (scene_options && !options.type.empty() && !scene_type(options.type)) {
    return misuse("-c, -i, -b and --wrap are for the art scene's formats, not " + options.type);
  }
  if ((options.aspect != consoleart::scene::AspectChoice::automatic || options.still) && !options.type.empty() &&
      !scene_type(options.type)) {
    return misuse("--aspect and --still are for the art scene's formats, not " + options.type);
  }
  // A tileset's cells are its tiles' size: no ninth column to add. A console font's glyphs are 8
  // pixels wide, as the built-in ones.
  if (options.bits > 0 && !names_builtin_font(options.font) && !is_font_file(options.font)) {
    return misuse("-b/--bits is for 8-pixel fonts, not the tileset " + consoleart::quoted(options.font));
  }
  // Only REXPaint's pictures have layers: every FILE must be one, by its name or by -t xp.
  if (options.layer > 0 && options.type != "xp") {
    for (const std::string& file : options.files) {
      if (!ends_with(file, ".xp")) {
        return misuse("--layer is for .xp files, and " + consoleart::quoted(file) + " is none (-t xp reads it as one)");
      }
    }
  }
  return options;
}

}  // namespace glyph2png
