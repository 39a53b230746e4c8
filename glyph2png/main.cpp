// glyph2png: writes console-art files as PNG pictures, with no display.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "closer.hpp"
#include "convert.hpp"
#include "glyphs.hpp"
#include "options.hpp"
#include "output_name.hpp"
#include "progress.hpp"
#include "quoting.hpp"
#include "signals.hpp"
#include "target.hpp"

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
                                   consoleart::quoted(at->second) + " and " + consoleart::quoted(file) +
                                       " would both be written as " + consoleart::quoted(name) + ": nothing converted");
      }
    }
    outputs.push_back(std::move(name));
  }
  return outputs;
}

// Says why, once, on standard error: "glyph2png: REASON", or "glyph2png: FILE: REASON", one line
// whatever the names hold.
void report(const std::string& text) { std::fprintf(stderr, "glyph2png: %s\n", consoleart::one_line(text).c_str()); }
void report(const consoleart::Reason& reason) { report(reason.text); }
void report(const consoleart::Reason& reason, const std::string& file) {
  report(consoleart::quoted(file) + ": " + reason.text);
}

// Standard output written and flushed: true, or false once it is reported (status 1), as GNU
// programs report a write error of theirs.
bool standard_output_written() {
  errno = 0;
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  const int error_number = errno != 0 ? errno : EIO;
  report(glyph2png::cannot_write(glyph2png::standard_output_shown, error_number));
  return false;
}

// Text for standard output: 0 once it is all written, else 1 with the reason reported.
int print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return standard_output_written() ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Setup
  const glyph2png::Options options = glyph2png::parse_options({argv + 1, argv + argc});
  switch (options.action) {
    case glyph2png::Options::Action::show_usage:
      return print(glyph2png::usage());
    case glyph2png::Options::Action::show_version:
      return print(glyph2png::version());
    case glyph2png::Options::Action::misuse:
      std::fputs(glyph2png::misuse_text(consoleart::one_line(options.problem)).c_str(), stderr);
      return 2;
    case glyph2png::Options::Action::convert:
      break;
  }
  // A PNG is no text for a terminal: refused before anything is read, as gzip refuses it.
  if (options.output == glyph2png::standard_stream_name && !options.sauce && isatty(STDOUT_FILENO) == 1) {
    report(glyph2png::onto_a_terminal(glyph2png::standard_output_shown));
    return 1;
  }
  glyph2png::Reading reading;
  if (!options.type.empty()) reading.type = consoleart::format_named(options.type);
  reading.columns = options.columns;
  reading.ice = options.ice;
  reading.bits = options.bits;
  reading.wrap = options.wrap;
  reading.aspect = options.aspect;
  reading.still = options.still;
  reading.font_given = options.font_given;
  reading.transparent = options.transparent;
  reading.layer = options.layer;

  // --sauce prints the records and draws nothing.
  if (options.sauce) {
    int status = 0;
    for (std::size_t i = 0; i < options.files.size(); ++i) {
      const std::string& file = options.files[i];
      const consoleart::Result<std::string> record = glyph2png::sauce_of(file, reading);
      if (options.files.size() > 1) std::printf("%sFile: %s\n", i > 0 ? "\n" : "", consoleart::quoted(file).c_str());
      if (record) std::fputs(record->c_str(), stdout);
      // A write error ends the run: every record after it would be lost as well.
      if (!standard_output_written()) return 1;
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
  glyph2png::handle_ending_signals();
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
    if (!outcome.warning.empty()) report(consoleart::quoted(file) + ": " + outcome.warning);
    if (!outcome.status) {
      report(outcome.status.reason(), file);
      status = 1;
    }
  }

  // Cleanup: the status comes once the files the PNGs replaced are let go, so that a script that
  // looks at the disk's free space next finds their blocks freed.
  progress.clear();
  glyph2png::let_go_of_replaced_files();
  return status;
}
