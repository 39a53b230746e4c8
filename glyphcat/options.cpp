// glyphcat's command line, read with the C library's getopt_long.
#include "options.hpp"

#include <getopt.h>

#include <cstring>
#include <optional>

#include "art_format.hpp"
#include "project_version.hpp"
#include "quoting.hpp"

namespace glyphcat {
namespace {

Options misuse(const std::string& problem) {
  Options options;
  options.action = Options::Action::misuse;
  options.problem = problem;
  return options;
}

// A whole number from smallest to largest, in at most so many plain digits.
constexpr std::size_t most_digits = 9;
bool parse_number(const std::string& text, int smallest, int largest, int& number) {
  if (text.empty() || text.size() > most_digits) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const int value = std::stoi(text);
  if (value < smallest || value > largest) return false;
  number = value;
  return true;
}

bool scene_type(const std::string& type) {
  const std::optional<consoleart::Format> format = consoleart::format_named(type);
  return format && consoleart::is_scene(*format);
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Values of the long options that have no short form.
enum LongOnly : int { version_option = 256, layer_option, colors_option, width_option };

constexpr option long_options[] = {
    {"colors", required_argument, nullptr, colors_option},
    {"width", required_argument, nullptr, width_option},
    {"output", required_argument, nullptr, 'o'},
    {"type", required_argument, nullptr, 't'},
    {"columns", required_argument, nullptr, 'c'},
    {"ice", no_argument, nullptr, 'i'},
    {"layer", required_argument, nullptr, layer_option},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
};

// The leading ':' makes getopt_long tell a missing value from an unknown option, and print nothing.
constexpr const char* short_options = ":hio:t:c:";

}  // namespace

std::string usage() { return std::string{usage_text} + "TYPE is " + consoleart::format_names() + ".\n"; }

std::string version() { return std::string{"glyphcat "} + project_version + "\n"; }

std::string misuse_text(const std::string& problem) { return "glyphcat: " + problem + "\n" + try_help_line; }

Depth depth_from_environment(const char* colorterm, const char* term) {
  if (colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return Depth::direct;
  }
  if (term != nullptr && std::strstr(term, "256col") != nullptr) return Depth::two_fifty_six;
  return Depth::sixteen;
}

Options parse_options(const std::vector<std::string>& arguments) {
  std::vector<std::string> words{"glyphcat"};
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
      case colors_option:
        if (value == "16") options.depth = Depth::sixteen;
        else if (value == "256") options.depth = Depth::two_fifty_six;
        else if (value == "24bit") options.depth = Depth::direct;
        else return misuse("--colors takes 16, 256 or 24bit, not " + consoleart::quoted_value(value));
        options.depth_given = true;
        break;
      case width_option:
        if (!parse_number(value, 0, largest_width, options.width)) {
          return misuse("--width takes a whole number from 0 (no cut) to " + std::to_string(largest_width) + ", not " +
                        consoleart::quoted_value(value));
        }
        break;
      case 'o':
        if (value.empty()) return misuse("-o/--output needs a file name");
        options.output = value;
        break;
      case 't':
        if (!consoleart::format_named(value)) {
          return misuse("-t/--type takes " + consoleart::format_names() + ", not " + consoleart::quoted_value(value));
        }
        options.type = value;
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
      case layer_option:
        if (value.empty() || value[0] == '0' || !parse_number(value, 1, 999999999, options.layer)) {
          return misuse("--layer takes a layer's number, a whole number from 1, not " + consoleart::quoted_value(value));
        }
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
  if ((options.columns > 0 || options.ice) && !options.type.empty() && !scene_type(options.type)) {
    return misuse("-c and -i are for the art scene's formats, not " + options.type);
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

}  // namespace glyphcat
