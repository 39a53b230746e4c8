// glyph2png: writes console-art files as PNG pictures, with no display.
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "convert.hpp"
#include "glyphs.hpp"
#include "options.hpp"
#include "output_name.hpp"
#include "progress.hpp"
#include "signals.hpp"

namespace {

// Each FILE's output in the folder, checked before anything is written: two FILEs may not take
// the same name. The outputs (empty for a FILE that gets none there), or which two collide.
consoleart::Result<std::vector<std::string>> outputs_in_folder(const glyph2png::Options& options) {
  std::vector<std::string> outputs;
  std::map<std::string, std::string> taken;  // output name -> the FILE that takes it
  for (const std::string& file : options.files) {
    std::string name = glyph2png::named_as_png(file) ? "" : glyph2png::name_in_folder(options.output_dir, file);
    if (!name.empty()) {
      const auto [at, fresh] = taken.emplace(name, file);
      if (!fresh) {
        return consoleart::failure(consoleart::Why::refused,
                                   at->second + " and " + file + " would both be written as " + name +
                                       ": nothing converted");
      }
    }
    outputs.push_back(std::move(name));
  }
  return outputs;
}

// Says why, once, on standard error: "glyph2png: REASON", or "glyph2png: FILE: REASON".
void report(const consoleart::Reason& reason) { std::fprintf(stderr, "glyph2png: %s\n", reason.text.c_str()); }
void report(const consoleart::Reason& reason, const std::string& file) {
  std::fprintf(stderr, "glyph2png: %s: %s\n", file.c_str(), reason.text.c_str());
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
  glyph2png::Reading reading;
  if (!options.type.empty()) reading.type = consoleart::format_named(options.type);
  reading.columns = options.columns;
  reading.ice = options.ice;
  reading.bits = options.bits;
  reading.font_given = options.font_given;
  reading.transparent = options.transparent;
  reading.layer = options.layer;

  // --sauce prints the records and draws nothing.
  if (options.sauce) {
    int status = 0;
    for (std::size_t i = 0; i < options.files.size(); ++i) {
      const std::string& file = options.files[i];
      const consoleart::Result<std::string> record = glyph2png::sauce_of(file, reading);
      if (options.files.size() > 1) std::printf("%sFile: %s\n", i > 0 ? "\n" : "", file.c_str());
      if (record) std::fputs(record->c_str(), stdout);
      std::fflush(stdout);
      if (!record) {
        report(record.reason(), file);
        status = 1;
      }
    }
    return status;
  }

  // The font, the folder and the names are settled before any picture is read.
  const consoleart::Result<std::shared_ptr<const glyph2png::GlyphSource>> glyphs = glyph2png::load_font(options.font);
  if (!glyphs) {
    report(glyphs.reason());
    return 1;
  }
  std::vector<std::string> outputs(options.files.size(), options.output);
  if (!options.output_dir.empty()) {
    if (const consoleart::Status folder = glyph2png::check_folder(options.output_dir); !folder) {
      report(folder.reason());
      return 1;
    }
    consoleart::Result<std::vector<std::string>> in_folder = outputs_in_folder(options);
    if (!in_folder) {
      report(in_folder.reason());
      return 2;
    }
    outputs = std::move(*in_folder);
  }
  glyph2png::remove_partial_output_on_signals();
  glyph2png::Progress progress(options.files.size(),
                               glyph2png::progress_wanted(STDERR_FILENO, options.files.size(), options.quiet),
                               STDERR_FILENO);

  // One conversion per file; a file that fails is reported and the others still go.
  int status = 0;
  for (std::size_t i = 0; i < options.files.size(); ++i) {
    const std::string& file = options.files[i];
    progress.show(i, file);
    const glyph2png::Outcome outcome = glyph2png::convert(file, outputs[i], options.scale, reading, **glyphs);
    if (!outcome.warning.empty() || !outcome.status) progress.clear();
    if (!outcome.warning.empty()) std::fprintf(stderr, "glyph2png: %s: %s\n", file.c_str(), outcome.warning.c_str());
    if (!outcome.status) {
      report(outcome.status.reason(), file);
      status = 1;
    }
  }

  // Cleanup
  progress.clear();
  return status;
}
