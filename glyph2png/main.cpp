// glyph2png: writes console-art files (.asc, .apf, .xp) as PNG pictures, with no display.
#include <cstdio>
#include <string>
#include <vector>

#include "convert.hpp"
#include "options.hpp"
#include "output.hpp"

int main(int argc, char* argv[]) {
  // Setup
  const glyph2png::Options options = glyph2png::parse_options({argv + 1, argv + argc});
  switch (options.action) {
    case glyph2png::Options::Action::show_usage:
      std::fputs(glyph2png::usage_text, stdout);
      return 0;
    case glyph2png::Options::Action::show_version:
      std::fputs(glyph2png::version_text, stdout);
      return 0;
    case glyph2png::Options::Action::misuse:
      std::fprintf(stderr, "glyph2png: %s\n%s", options.problem.c_str(), glyph2png::usage_text);
      return 2;
    case glyph2png::Options::Action::convert:
      break;
  }
  glyph2png::remove_partial_output_on_signals();
  glyph2png::Reading reading;
  if (!options.type.empty()) reading.type = consoleart::format_named(options.type);
  reading.transparent = options.transparent;

  // One conversion per file; a file that fails is reported and the others still go.
  int status = 0;
  for (const std::string& file : options.files) {
    const glyph2png::Outcome outcome = glyph2png::convert(file, options.output, options.scale, reading);
    if (!outcome.warning.empty()) std::fprintf(stderr, "glyph2png: %s: %s\n", file.c_str(), outcome.warning.c_str());
    if (!outcome.failure.empty()) {
      std::fprintf(stderr, "glyph2png: %s: %s\n", file.c_str(), outcome.failure.c_str());
      status = 1;
    }
  }
  return status;
}
