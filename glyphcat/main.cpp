// glyphcat: writes console-art files to a terminal as UTF-8 text with colours.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "art_format.hpp"
#include "options.hpp"
#include "output.hpp"
#include "quoting.hpp"
#include "read_pack.hpp"
#include "read_picture.hpp"
#include "terminal_text.hpp"

namespace {

// Says why, once, on standard error: "glyphcat: REASON" or "glyphcat: FILE: REASON", one line
// whatever the names hold.
void report(const std::string& text) { std::fprintf(stderr, "glyphcat: %s\n", consoleart::one_line(text).c_str()); }
void report(const std::string& file, const std::string& text) { report(consoleart::quoted(file) + ": " + text); }

int print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  report("standard output: not written");
  return 1;
}

// The columns of the terminal on standard output, or 0 (no cut) when it is none or says none.
int terminal_columns() {
  winsize size{};
  if (isatty(STDOUT_FILENO) != 1 || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Setup
  const glyphcat::Options options = glyphcat::parse_options({argv + 1, argv + argc});
  switch (options.action) {
    case glyphcat::Options::Action::show_usage:
      return print(glyphcat::usage());
    case glyphcat::Options::Action::show_version:
      return print(glyphcat::version());
    case glyphcat::Options::Action::misuse:
      std::fputs(glyphcat::misuse_text(consoleart::one_line(options.problem)).c_str(), stderr);
      return 2;
    case glyphcat::Options::Action::write:
      break;
  }
  const glyphcat::Depth depth =
      options.depth_given ? options.depth
                          : glyphcat::depth_from_environment(std::getenv("COLORTERM"), std::getenv("TERM"));
  const bool to_terminal_width = options.width < 0;
  const int width = !to_terminal_width ? options.width : options.output == "-" ? terminal_columns() : 0;
  glyphcat::Reading reading;
  if (!options.type.empty()) reading.type = consoleart::format_named(options.type);
  reading.columns = options.columns;
  reading.ice = options.ice;
  reading.layer = options.layer;

  consoleart::Result<glyphcat::Output> output = glyphcat::Output::open(options.output, options.files);
  if (!output) {
    report(output.reason().text);
    return 1;
  }

  // A pack of several pictures names each before its text, but on a terminal alone: a pipe or a
  // file gets the text the members would give named one by one, nothing between them.
  const bool name_members = options.output == "-" && isatty(STDOUT_FILENO) == 1;
  bool written_any = false;
  std::string text;
  // One picture's lines and text; false when the text could not be written.
  const auto write_picture = [&](const std::string& file, const glyphcat::Read& read, bool named) {
    if (!read.warning.empty()) report(file, read.warning);
    const glyphcat::Picture& picture = read.picture;
    if (width > 0 && picture.width > width) {
      report(file, std::to_string(picture.width) + " columns cut to " + std::to_string(width) +
                       (to_terminal_width ? ", the terminal's width (--width=0 cuts none)" : " (--width)"));
    }
    text.clear();
    // As head and tail name their files: a blank line between, the name quoted as in messages.
    if (named) text += std::string{written_any ? "\n" : ""} + "==> " + consoleart::quoted(file) + " <==\n";
    glyphcat::append_text(picture, depth, width, text);
    written_any = true;
    if (const consoleart::Status written = output->write(text); !written) {
      report(written.reason().text);
      return false;
    }
    return true;
  };

  // Each FILE in turn, a pack's art members in turn; one that gives no picture is reported and the
  // others still go.
  int status = 0;
  for (const std::string& file : options.files) {
    // Standard input is never looked into as a pack: it is read once, as a picture.
    if (file != glyphcat::standard_stream_name && consoleart::names_a_pack(file)) {
      const consoleart::Pack pack = consoleart::read_pack(file, consoleart::default_load_limits.largest_file_bytes);
      glyphcat::PackCalls calls;
      calls.say = [](const std::string& named, const std::string& line) { report(named, line); };
      calls.picture = [&](const std::string& named, const glyphcat::Read& read, std::size_t, std::size_t count) {
        return write_picture(named, read, name_members && count > 1);
      };
      const glyphcat::PackEnd end = glyphcat::read_pack_members(file, pack, reading, calls);
      // A write error ends the run: every picture after it would be lost as well.
      if (end.stopped) return 1;
      if (!end.whole) status = 1;
      continue;
    }
    const consoleart::Result<glyphcat::Read> read = glyphcat::read_picture(file, reading);
    if (!read) {
      report(file, read.reason().text);
      status = 1;
      continue;
    }
    if (!write_picture(file, *read, false)) return 1;
  }

  // Cleanup: the file takes its name only when every picture went into it.
  if (const consoleart::Status finished = output->finish(); !finished) {
    report(finished.reason().text);
    return 1;
  }
  return status;
}
