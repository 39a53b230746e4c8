// glyph2png's command line.
#include "options.hpp"

#include "art_format.hpp"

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
  if (text.empty() || text.size() > 1) return false;
  const int value = text[0] - '0';
  if (value < smallest_scale || value > largest_scale) return false;
  scale = value;
  return true;
}

}  // namespace

Options parse_options(const std::vector<std::string>& arguments) {
  Options options;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      options.files.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    if (argument == "--transparent") {
      options.transparent = true;
      continue;
    }
    // The long form of -t takes its value after "=" or in the next argument.
    std::string long_type;
    if (argument.rfind("--type", 0) == 0) {
      if (argument.size() > 6 && argument[6] != '=') return misuse("unknown option " + argument);
      if (argument.size() > 6) {
        long_type = argument.substr(7);
      } else if (i + 1 < arguments.size()) {
        long_type = arguments[++i];
      } else {
        return misuse("--type needs a value");
      }
      if (!consoleart::format_named(long_type)) return misuse("--type takes asc, apf or xp, not '" + long_type + "'");
      options.type = long_type;
      continue;
    }
    const char option = argument[1];
    if (option == 'h' && argument.size() == 2) {
      options.action = Options::Action::show_usage;
      return options;
    }
    if (option != 'o' && option != 's' && option != 't') return misuse("unknown option " + argument);
    // The value follows in the same argument (-s2) or in the next one (-s 2).
    std::string value;
    if (argument.size() > 2) {
      value = argument.substr(2);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      return misuse(std::string{"-"} + option + " needs a value");
    }
    if (option == 'o') {
      if (value.empty()) return misuse("-o needs a file name");
      options.output = value;
    } else if (option == 't') {
      if (!consoleart::format_named(value)) return misuse("-t takes asc, apf or xp, not '" + value + "'");
      options.type = value;
    } else if (!parse_scale(value, options.scale)) {
      return misuse("-s takes a whole number from 1 to 8, not '" + value + "'");
    }
  }
  if (options.files.empty()) {
    options.action = Options::Action::show_usage;
    return options;
  }
  if (!options.output.empty() && options.files.size() > 1) return misuse("-o takes one FILE only");
  return options;
}

std::string output_path(const Options& options, const std::string& file) {
  return options.output.empty() ? file + ".png" : options.output;
}

}  // namespace glyph2png
