// glyph2png's command line, read with the C library's getopt_long.
#include "options.hpp"

#include <getopt.h>

#include <string>

#include "art_format.hpp"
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

bool known_type(const std::string& type) {
  for (const std::string& name : type_names()) {
    if (type == name) return true;
  }
  return false;
}

bool scene_type(const std::string& type) {
  return !type.empty() && !consoleart::format_named(type).has_value();
}

std::string joined(const std::vector<std::string>& words, const std::string& last_separator) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    out += (i == 0 ? "" : i + 1 == words.size() ? last_separator : ", ") + words[i];
  }
  return out;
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
enum LongOnly : int { transparent_option = 256, version_option, layer_option, sauce_option };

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
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
};

// The leading ':' makes getopt_long tell a missing value from an unknown option, and print nothing.
constexpr const char* short_options = ":hqio:d:f:s:t:c:b:";

}  // namespace

const std::vector<std::string>& type_names() {
  namespace scene = consoleart::scene;
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const consoleart::Format format : {consoleart::Format::asc, consoleart::Format::apf, consoleart::Format::xp}) {
      out.emplace_back(consoleart::name_of(format));
    }
    for (int f = static_cast<int>(scene::Format::unknown) + 1; f <= static_cast<int>(scene::Format::tundra); ++f) {
      out.emplace_back(scene::name_of(static_cast<scene::Format>(f)));
    }
    return out;
  }();
  return names;
}

std::string usage() { return std::string{usage_text} + "TYPE is " + joined(type_names(), " or ") + ".\n"; }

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
          return misuse("-s/--scale takes a whole number from 1 to 8, not '" + value + "'");
        }
        break;
      case 't':
        if (!known_type(value)) return misuse("-t/--type takes " + joined(type_names(), " or ") + ", not '" + value + "'");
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
        if (value.empty()) return misuse("-f/--font needs 8x8, 8x16 or a tileset file");
        options.font = value;
        options.font_given = true;
        break;
      case 'c':
        if (!parse_number(value, 1, largest_columns, options.columns)) {
          return misuse("-c/--columns takes a whole number from 1 to " + std::to_string(largest_columns) + ", not '" +
                        value + "'");
        }
        break;
      case 'i':
        options.ice = true;
        break;
      case 'b':
        if (value != "8" && value != "9") return misuse("-b/--bits takes 8 or 9, not '" + value + "'");
        options.bits = value[0] - '0';
        break;
      case sauce_option:
        options.sauce = true;
        break;
      case layer_option:
        if (!parse_layer(value, options.layer)) {
          return misuse("--layer takes a layer's number, a whole number from 1, not '" + value + "'");
        }
        break;
      case 'q':
        options.quiet = true;
        break;
      case ':':
        return misuse(std::string{argv[optind - 1]} + " needs a value");
      default:
        if (optopt != 0) return misuse(std::string{"unknown option -"} + static_cast<char>(optopt));
        return misuse("unknown option " + std::string{argv[optind - 1]});
    }
  }
  for (int i = optind; i < argc; ++i) options.files.emplace_back(argv[i]);
  if (options.files.empty()) return misuse("no FILE given");
  if (!options.output.empty() && options.files.size() > 1) return misuse("-o/--output takes one FILE only");
  if (!options.output.empty() && !options.output_dir.empty()) return misuse("-o/--output and -d/--output-dir exclude each other");
  const bool scene_options = options.columns > 0 || options.ice || options.bits > 0;
  if (scene_options && !options.type.empty() && !scene_type(options.type)) {
    return misuse("-c, -i and -b are for the art scene's formats, not " + options.type);
  }
  // A tileset's cells are its tiles' size: no ninth column to add.
  if (options.bits > 0 && options.font != "8x8" && options.font != "8x16") {
    return misuse("-b/--bits is for 8-pixel fonts, not the tileset " + options.font);
  }
  // Only REXPaint's pictures have layers: every FILE must be one, by its name or by -t xp.
  if (options.layer > 0 && options.type != "xp") {
    for (const std::string& file : options.files) {
      if (!ends_with(file, ".xp")) return misuse("--layer is for .xp files, and " + file + " is none (-t xp reads it as one)");
    }
  }
  return options;
}

}  // namespace glyph2png
