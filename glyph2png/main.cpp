// glyph2png: writes console-art files (libtcod's .asc, .apf, .xp and the art scene's ANSI, BIN, XBin and others) as PNG pictures, with no display.
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "convert.hpp"
#include "glyphs.hpp"
#include "options.hpp"
#include "output.hpp"
#include "progress.hpp"

namespace {

// Each FILE's output in the folder, checked before anything is written: two FILEs may not take
// the same name. Fills outputs (empty for a FILE that gets none there) or says which two collide.
std::string outputs_in_folder(const glyph2png::Options& options, std::vector<std::string>& outputs) {
  std::map<std::string, std::string> taken;  // output name -> the FILE that takes it
  for (const std::string& file : options.files) {
    std::string name = glyph2png::named_as_png(file) ? "" : glyph2png::name_in_folder(options.output_dir, file);
    if (!name.empty()) {
      const auto [at, fresh] = taken.emplace(name, file);
      if (!fresh) return at->second + " and " + file + " would both be written as " + name + ": nothing converted";
    }
    outputs.push_back(std::move(name));
  }
  return {};
}

}  // namespace

int main(int argc, char* argv[]) {
  // Setup
  const glyph2png::Options options = glyph2png::parse_options({argv + 1, argv + argc});
  switch (options.action) {
    case glyph2png::Options::Action::show_usage:
      std::fputs(glyph2png::usage().c_str(), stdout);
      return 0;
    case glyph2png::Options::Action::show_version:
      std::fputs(glyph2png::version_text, stdout);
      return 0;
    case glyph2png::Options::Action::misuse:
      std::fprintf(stderr, "glyph2png: %s\n%s", options.problem.c_str(), glyph2png::usage().c_str());
      return 2;
    case glyph2png::Options::Action::convert:
      break;
  }
  // --sauce prints the records and draws nothing.
  if (options.sauce) {
    int status = 0;
    for (std::size_t i = 0; i < options.files.size(); ++i) {
      const std::string& file = options.files[i];
      std::string report;
      const std::string none = glyph2png::sauce_of(file, report);
      if (options.files.size() > 1) std::printf("%sFile: %s\n", i > 0 ? "\n" : "", file.c_str());
      std::fputs(report.c_str(), stdout);
      std::fflush(stdout);
      if (!none.empty()) {
        std::fprintf(stderr, "glyph2png: %s: %s\n", file.c_str(), none.c_str());
        status = 1;
      }
    }
    return status;
  }

  // The font, the folder and the names are settled before any picture is read.
  std::shared_ptr<const glyph2png::GlyphSource> glyphs;
  const std::string no_font = glyph2png::load_font(options.font, glyphs);
  if (!no_font.empty()) {
    std::fprintf(stderr, "glyph2png: %s\n", no_font.c_str());
    return 1;
  }
  std::vector<std::string> outputs(options.files.size(), options.output);
  if (!options.output_dir.empty()) {
    const std::string no_folder = glyph2png::check_folder(options.output_dir);
    if (!no_folder.empty()) {
      std::fprintf(stderr, "glyph2png: %s\n", no_folder.c_str());
      return 1;
    }
    outputs.clear();
    const std::string collision = outputs_in_folder(options, outputs);
    if (!collision.empty()) {
      std::fprintf(stderr, "glyph2png: %s\n", collision.c_str());
      return 2;
    }
  }
  glyph2png::remove_partial_output_on_signals();
  glyph2png::Reading reading;
  if (!options.type.empty()) reading.type = consoleart::format_named(options.type);
  for (int f = 1; !options.type.empty() && !reading.type && f <= static_cast<int>(consoleart::scene::Format::tundra); ++f) {
    if (options.type == consoleart::scene::name_of(static_cast<consoleart::scene::Format>(f))) {
      reading.scene_type = static_cast<consoleart::scene::Format>(f);
    }
  }
  reading.columns = options.columns;
  reading.ice = options.ice;
  reading.bits = options.bits;
  reading.font_given = options.font_given;
  reading.transparent = options.transparent;
  reading.layer = options.layer;
  glyph2png::Progress progress(options.files.size(),
                               glyph2png::progress_wanted(STDERR_FILENO, options.files.size(), options.quiet),
                               STDERR_FILENO);

  // One conversion per file; a file that fails is reported and the others still go.
  int status = 0;
  for (std::size_t i = 0; i < options.files.size(); ++i) {
    const std::string& file = options.files[i];
    progress.show(i, file);
    const glyph2png::Outcome outcome = glyph2png::convert(file, outputs[i], options.scale, reading, *glyphs);
    if (!outcome.warning.empty() || !outcome.failure.empty()) progress.clear();
    if (!outcome.warning.empty()) std::fprintf(stderr, "glyph2png: %s: %s\n", file.c_str(), outcome.warning.c_str());
    if (!outcome.failure.empty()) {
      std::fprintf(stderr, "glyph2png: %s: %s\n", file.c_str(), outcome.failure.c_str());
      status = 1;
    }
  }

  // Cleanup
  progress.clear();
  return status;
}
