// glyph2png's command line.
#include "options.hpp"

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
    const char option = argument[1];
    if (option == 'h' && argument.size() == 2) {
      options.action = Options::Action::show_usage;
      return options;
    }
    if (option != 'o' && option != 's') return misuse("unknown option " + argument);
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
