// glyph2png: writes console-art files as PNG pictures, with no display.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "closer.hpp"
#include "convert.hpp"
#include "gallery.hpp"
#include "gallery_files.hpp"
#include "glyphs.hpp"
#include "options.hpp"
#include "output_name.hpp"
#include "pack_output.hpp"
#include "read_pack.hpp"
#include "progress.hpp"
#include "quoting.hpp"
#include "signals.hpp"
#include "target.hpp"
#include "workers.hpp"

namespace {

// Each FILE's output in the folder, checked before anything is written: two FILEs may not take
// the same name. The outputs (empty for a FILE that gets none there), or which two collide.
consoleart::Result<std::vector<std::string>> outputs_in_folder(const glyph2png::Options& options, bool thumbnails) {
  std::vector<std::string> outputs;
  std::map<std::string, std::string> taken;  // output name -> the FILE that takes it
  for (const std::string& file : options.files) {
    std::string name = glyph2png::named_as_png(file) ? "" : glyph2png::name_in_folder(options.output_dir, file);
    if (!name.empty()) {
      // A thumbnail's name is taken too: "x.thumb" and "x" would both write x.thumb.png.
      for (const std::string& written : {name, thumbnails ? glyph2png::thumbnail_name(name) : std::string{}}) {
        if (written.empty()) continue;
        const auto [at, fresh] = taken.emplace(written, file);
        if (!fresh) {
          return consoleart::failure(consoleart::Why::refused,
                                     consoleart::quoted(at->second) + " and " + consoleart::quoted(file) +
                                         " would both be written as " + consoleart::quoted(written) +
                                         ": nothing converted");
        }
      }
    }
    outputs.push_back(std::move(name));
  }
  return outputs;
}

// One plain FILE converted to output: its lines for standard error (each warning, then why it
// failed), and its gallery entry when asked for and converted.
glyph2png::MemberDone converted_file(const std::string& file, const std::string& output, int scale,
                                     const glyph2png::Reading& reading, const glyph2png::GlyphSource& glyphs,
                                     const glyph2png::Sizes& sizes, bool gallery) {
  const glyph2png::Outcome outcome = glyph2png::convert(file, output, scale, reading, glyphs, sizes);
  glyph2png::MemberDone done;
  done.converted = static_cast<bool>(outcome.status);
  if (gallery && done.converted) done.entry = glyph2png::gallery_entry(file, outcome.picture);
  for (std::size_t at = 0; at < outcome.warning.size();) {
    const std::size_t end = std::min(outcome.warning.find('\n', at), outcome.warning.size());
    done.lines.push_back(consoleart::quoted(file) + ": " + outcome.warning.substr(at, end - at));
    at = end + 1;
  }
  if (!done.converted) done.lines.push_back(consoleart::quoted(file) + ": " + outcome.status.reason().text);
  return done;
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
  glyph2png::Options options = glyph2png::parse_options({argv + 1, argv + argc});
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
  // --gallery: the folders among the FILEs listed, and the one folder the plain FILEs' page goes
  // into. Each pack's page goes into the pack's own folder (convert_pack), so the packs have no say
  // in where this one goes, and with packs alone there is none.
  glyph2png::Sizes sizes;
  sizes.max_width = options.max_width;
  sizes.thumbnail_width = options.thumbnails > 0 ? options.thumbnails : options.gallery ? glyph2png::default_thumbnail_pixels : 0;
  std::string gallery_folder;
  bool plain_gallery = false;
  if (options.gallery) {
    consoleart::Result<std::vector<std::string>> listed = glyph2png::gallery_files(options.files);
    if (!listed) {
      report(listed.reason());
      return 1;
    }
    if (listed->empty()) {
      report("no art files in " + consoleart::quoted(options.files.front()) +
             (options.files.size() > 1 ? " or the other folders" : "") + ": nothing converted");
      return 1;
    }
    options.files = std::move(*listed);
    std::vector<std::string> plain;
    for (const std::string& file : options.files) {
      if (file == glyph2png::standard_stream_name || !consoleart::names_a_pack(file)) plain.push_back(file);
    }
    plain_gallery = !plain.empty();
    consoleart::Result<std::string> folder = glyph2png::gallery_folder(plain, options.output_dir);
    if (!folder) {
      std::fputs(glyph2png::misuse_text(folder.reason().text).c_str(), stderr);
      return 2;
    }
    gallery_folder = std::move(*folder);
  }
  std::vector<glyph2png::GalleryEntry> entries;
  std::vector<glyph2png::GalleryLink> pack_pages;
  std::vector<std::string> outputs(options.files.size(), options.output);
  if (!options.output_dir.empty()) {
    if (const consoleart::Status folder = glyph2png::check_folder(options.output_dir); !folder) {
      report(folder.reason());
      return 1;
    }
    consoleart::Result<std::vector<std::string>> in_folder = outputs_in_folder(options, sizes.thumbnail_width > 0);
    if (!in_folder) {
      report(in_folder.reason());
      return 2;
    }
    outputs = std::move(*in_folder);
  }
  glyph2png::handle_ending_signals();
  // Packs, by name or signature: each writes its members' PNGs into a folder of its own, and the
  // progress line counts the members as it counts files.
  std::vector<bool> packs(options.files.size(), false);
  bool any_pack = false;
  for (std::size_t i = 0; i < options.files.size(); ++i) {
    packs[i] = options.files[i] != glyph2png::standard_stream_name && consoleart::names_a_pack(options.files[i]);
    any_pack = any_pack || packs[i];
  }
  // Two packs may not write into one folder, as two FILEs may not take one name.
  std::map<std::string, std::string> pack_folders;  // folder -> the pack that writes into it
  for (std::size_t i = 0; i < options.files.size(); ++i) {
    if (!packs[i]) continue;
    const std::string& file = options.files[i];
    const std::string folder = glyph2png::pack_folder(file, options.output_dir);
    const auto [at, fresh] = pack_folders.emplace(folder, file);
    if (!fresh) {
      report(consoleart::quoted(at->second) + " and " + consoleart::quoted(file) + " would both be written into " +
             consoleart::quoted(folder) + ": nothing converted");
      return 2;
    }
  }
  glyph2png::Progress progress(
      options.files.size(),
      glyph2png::progress_wanted(STDERR_FILENO, options.files.size() + (any_pack ? 1 : 0), options.quiet),
      STDERR_FILENO);
  std::size_t done = 0;

  // One conversion per file; a file that fails is reported and the others still go.
  int status = 0;
  for (std::size_t i = 0; i < options.files.size(); ++i) {
    const std::string& file = options.files[i];
    if (packs[i]) {
      if (!options.output.empty()) {
        report(consoleart::failure(consoleart::Why::refused, "a pack writes a folder of PNGs, not one -o OUT.png (-d DIR puts the folder into DIR)"), file);
        status = 1;
        ++done;
        continue;
      }
      glyph2png::PackCalls calls;
      calls.say = [&](const std::string& line) {
        progress.clear();
        report(line);
      };
      // The pack's members take its place in the count.
      bool members_counted = false;
      calls.counted = [&](std::size_t members) {
        members_counted = members > 0;
        if (members_counted) progress.grow(members - 1);
      };
      calls.converting = [&](const std::string& shown) { progress.show(done++, shown); };
      // The plain FILEs' page links to each pack's page that lies in its folder.
      calls.paged = [&](const std::string& folder) {
        if (!plain_gallery) return;
        std::string link = glyph2png::page_link(gallery_folder, folder);
        if (!link.empty()) pack_pages.push_back({std::move(link), glyph2png::last_component(file)});
      };
      if (glyph2png::convert_pack(file, options.output_dir, options.scale, reading, **glyphs, sizes, options.gallery,
                                  options.quiet, calls) != 0) {
        status = 1;
      }
      if (!members_counted) ++done;
      continue;
    }
    // A run of plain FILEs, each to its own PNG, is converted by workers when it is long enough
    // (convert_in_order): what is said of each, its entry and the progress line keep FILE order.
    std::size_t end = i + 1;
    if (options.output.empty() && file != glyph2png::standard_stream_name) {
      while (end < options.files.size() && !packs[end] && options.files[end] != glyph2png::standard_stream_name) ++end;
    }
    progress.show(done++, file);
    glyph2png::convert_in_order(
        end - i,
        [&](std::size_t k) {
          return converted_file(options.files[i + k], outputs[i + k], options.scale, reading, **glyphs, sizes,
                                options.gallery);
        },
        [&](std::size_t k, glyph2png::MemberDone& converted) {
          if (!converted.lines.empty()) progress.clear();
          for (const std::string& line : converted.lines) report(line);
          if (converted.converted) {
            if (options.gallery) entries.push_back(std::move(converted.entry));
          } else {
            status = 1;
          }
          if (i + k + 1 < end) progress.show(done++, options.files[i + k + 1]);
        },
        [&](std::size_t k) {
          return glyph2png::MemberDone{
              false, {consoleart::quoted(options.files[i + k]) + ": not converted: its worker ended before it"}, {}};
        });
    i = end - 1;
  }

  if (plain_gallery) {
    const std::string page = glyph2png::gallery_page(glyph2png::gallery_heading(gallery_folder), entries, pack_pages);
    if (const consoleart::Status written = glyph2png::write_gallery(gallery_folder, page);
        !written) {
      progress.clear();
      report(written.reason());
      status = 1;
    }
  }

  // Cleanup: the status comes once the files the PNGs replaced are let go, so that a script that
  // looks at the disk's free space next finds their blocks freed.
  progress.clear();
  glyph2png::let_go_of_replaced_files();
  return status;
}
