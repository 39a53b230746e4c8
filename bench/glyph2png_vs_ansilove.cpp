// glyph2png against ansilove on the same cells and files: median wall time, PNG bytes, peak memory.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <libtcod.hpp>

#include "art_corpus.hpp"
#include "versus_ansilove.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace versus_ansilove;

// The 16 colours of the VGA text mode, in attribute order.
constexpr std::array<TCOD_ColorRGB, 16> vga_colours{{{0x00, 0x00, 0x00}, {0x00, 0x00, 0xaa}, {0x00, 0xaa, 0x00},
                                                     {0x00, 0xaa, 0xaa}, {0xaa, 0x00, 0x00}, {0xaa, 0x00, 0xaa},
                                                     {0xaa, 0x55, 0x00}, {0xaa, 0xaa, 0xaa}, {0x55, 0x55, 0x55},
                                                     {0x55, 0x55, 0xff}, {0x55, 0xff, 0x55}, {0x55, 0xff, 0xff},
                                                     {0xff, 0x55, 0x55}, {0xff, 0x55, 0xff}, {0xff, 0xff, 0x55},
                                                     {0xff, 0xff, 0xff}}};

struct Size {
  int columns;
  int rows;
  int runs;  // of each program; odd, for a plain median
  bool asc;  // timed as an .asc file too
};
constexpr Size sizes[] = {{80, 25, 31, true}, {160, 100, 21, true}, {1000, 1000, 5, false}};

constexpr unsigned random_seed = 18;


// The same random cells thrice: an .apf and an .asc written by libtcod for glyph2png, and a
// text-mode dump (code, attribute) for ansilove, the attribute's low nibble the foreground, the
// high one the background (all 16, shown as such with ansilove's iCE colours).
void write_pictures(const Size& size, const fs::path& apf, const fs::path& asc, const fs::path& bin) {
  std::mt19937 random(random_seed);
  std::uniform_int_distribution<int> code_of(0, 255);
  std::uniform_int_distribution<int> colour_of(0, 15);
  TCODConsole console(size.columns, size.rows);
  std::vector<char> text;
  text.reserve(static_cast<std::size_t>(size.columns) * size.rows * 2);
  for (int y = 0; y < size.rows; ++y) {
    for (int x = 0; x < size.columns; ++x) {
      const int code = code_of(random);
      const int fg = colour_of(random);
      const int bg = colour_of(random);
      const TCOD_ColorRGB f = vga_colours[fg];
      const TCOD_ColorRGB b = vga_colours[bg];
      console.get_data()->at(x, y) = {code, {f.r, f.g, f.b, 255}, {b.r, b.g, b.b, 255}};
      text.push_back(static_cast<char>(code));
      text.push_back(static_cast<char>(fg | bg << 4));
    }
  }
  if (!console.saveApf(apf.c_str())) throw std::runtime_error("cannot write " + apf.string());
  if (size.asc && !console.saveAsc(asc.c_str())) throw std::runtime_error("cannot write " + asc.string());
  std::ofstream out(bin, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("cannot write " + bin.string());
}


std::uintmax_t bytes_in(const fs::path& folder) {
  std::uintmax_t total = 0;
  for (const auto& entry : fs::directory_iterator(folder)) total += bytes_of(entry.path());
  return total;
}

void print_row(const std::string& name, int runs, double ours_ms, double theirs_ms, std::uintmax_t ours_bytes,
               std::uintmax_t theirs_bytes, long ours_peak, long theirs_peak) {
  std::printf("%-14s %5d %10.1f %10.1f %5.2fx %12ju %12ju %5.2fx %8.1f %8.1f\n", name.c_str(), runs, ours_ms, theirs_ms,
              ours_ms / theirs_ms, ours_bytes, theirs_bytes,
              static_cast<double>(ours_bytes) / static_cast<double>(theirs_bytes), ours_peak / 1024.0,
              theirs_peak / 1024.0);
  std::fflush(stdout);
}

// The editors' ANSI files of each size, one a call; then 100 files of 80 x 25 to 80 x 200, one
// call of glyph2png for the folder against one of ansilove a file.
int compare_ansi(const std::string& glyph2png, const std::string& ansilove, const fs::path& folder) {
  struct AnsiSize {
    int rows;
    int runs;
  };
  static constexpr AnsiSize ansi_sizes[] = {{25, 31}, {100, 21}, {500, 11}, {1000, 7}, {3000, 5}};
  int status = 0;
  std::printf("\nANSI files as the editors write them (80 columns), one a call:\n");
  for (const AnsiSize& size : ansi_sizes) {
    const std::string name = "80x" + std::to_string(size.rows);
    const fs::path ans = folder / (name + ".ans");
    const fs::path ours = folder / (name + "-ans-glyph2png.png");
    const fs::path theirs = folder / (name + "-ans-ansilove.png");
    write_file(ans, editor_ansi(80, size.rows, random_seed + static_cast<unsigned>(size.rows)));
    const std::vector<std::string> ours_argv{glyph2png, "-o", ours.string(), ans.string()};
    const std::vector<std::string> theirs_argv{ansilove, "-q", "-o", theirs.string(), ans.string()};
    const Comparison timed = compare(ours_argv, {theirs_argv}, size.runs);
    if (!timed.ok) {
      std::printf("%-14s a run failed\n", name.c_str());
      status = 1;
      continue;
    }
    print_row(name, size.runs, median(timed.ours_seconds) * 1000, median(timed.theirs_seconds) * 1000, bytes_of(ours),
              bytes_of(theirs), timed.ours_peak, timed.theirs_peak);
  }

  constexpr int folder_files = 100;
  constexpr int folder_runs = 5;
  const fs::path art = folder / "folder";
  const fs::path ours_out = folder / "folder-glyph2png";
  const fs::path theirs_out = folder / "folder-ansilove";
  fs::create_directories(art);
  fs::create_directories(ours_out);
  fs::create_directories(theirs_out);
  std::vector<std::string> ours_argv{glyph2png, "-q", "-d", ours_out.string()};
  std::vector<std::vector<std::string>> theirs_argvs;
  for (int i = 0; i < folder_files; ++i) {
    const std::string name = "art" + std::to_string(i) + ".ans";
    write_file(art / name, editor_ansi(80, 25 + (i * 7) % 176, random_seed * 1000 + static_cast<unsigned>(i)));
    ours_argv.push_back((art / name).string());
    theirs_argvs.push_back({ansilove, "-q", "-o", (theirs_out / (name + ".png")).string(), (art / name).string()});
  }
  const Comparison timed = compare(ours_argv, theirs_argvs, folder_runs);
  if (!timed.ok) {
    std::printf("folder      a run failed\n");
    return 1;
  }
  std::printf("\n100 ANSI files of 80 x 25 to 80 x 200: glyph2png in one call, ansilove one call a file:\n");
  print_row("100 files", folder_runs, median(timed.ours_seconds) * 1000, median(timed.theirs_seconds) * 1000,
            bytes_in(ours_out), bytes_in(theirs_out), timed.ours_peak, timed.theirs_peak);
  return status;
}

// The art corpus (art_corpus.hpp): each file one call of each program, the calls' times added up;
// then the whole corpus in one call of glyph2png against ansilove one call a file; then the corpus's
// 80 x 25 ANSI files alone, one call each.
int compare_corpus(const std::string& glyph2png, const std::string& ansilove, const fs::path& folder) {
  constexpr int corpus_runs = 7;
  constexpr int screen_runs = 31;
  const fs::path art = folder / "corpus";
  const fs::path ours_out = folder / "corpus-glyph2png";
  const fs::path theirs_out = folder / "corpus-ansilove";
  for (const fs::path& made : {art, ours_out, theirs_out}) fs::create_directories(made);
  const std::vector<art_corpus::File> corpus = art_corpus::files();
  std::string error;
  if (!art_corpus::write_files(corpus, art.string(), error)) {
    std::printf("corpus: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::vector<std::string>> ours_each, theirs_each;
  // ansilove draws every picture still: so does glyph2png here (--still), so that the bytes compare
  // like for like; a blinking picture's animation has its own check against its still picture.
  std::vector<std::string> ours_all{glyph2png, "-q", "--still", "-d", ours_out.string()};
  std::uintmax_t art_bytes = 0;
  for (const art_corpus::File& file : corpus) {
    const std::string in = (art / file.name).string();
    art_bytes += file.bytes.size();
    ours_each.push_back({glyph2png, "--still", "-o", (ours_out / (file.name + ".png")).string(), in});
    ours_all.push_back(in);
    std::vector<std::string> theirs{ansilove, "-q"};
    theirs.insert(theirs.end(), file.ansilove_options.begin(), file.ansilove_options.end());
    theirs.insert(theirs.end(), {"-o", (theirs_out / (file.name + ".png")).string(), in});
    theirs_each.push_back(theirs);
  }
  std::printf("\nThe art corpus: %zu files, %ju bytes (ANSI, UTF-8 and xterm-colour ANSI, BIN, XBin, ADF, IDF, "
              "PCBoard, TundraDraw):\n",
              corpus.size(), art_bytes);
  // One call a file on both sides: a run is every file once.
  Comparison each;
  for (int i = 0; i < corpus_runs; ++i) {
    double ours_seconds = 0, theirs_seconds = 0;
    for (std::size_t f = 0; f < corpus.size(); ++f) {
      const Comparison timed = compare(ours_each[f], {theirs_each[f]}, 1);
      each.ok = each.ok && timed.ok;
      ours_seconds += timed.ours_seconds.front();
      theirs_seconds += timed.theirs_seconds.front();
      each.ours_peak = std::max(each.ours_peak, timed.ours_peak);
      each.theirs_peak = std::max(each.theirs_peak, timed.theirs_peak);
    }
    each.ours_seconds.push_back(ours_seconds);
    each.theirs_seconds.push_back(theirs_seconds);
  }
  if (!each.ok) {
    std::printf("corpus         a run failed\n");
    return 1;
  }
  print_row("a call a file", corpus_runs, median(each.ours_seconds) * 1000, median(each.theirs_seconds) * 1000,
            bytes_in(ours_out), bytes_in(theirs_out), each.ours_peak, each.theirs_peak);
  const Comparison all = compare(ours_all, theirs_each, corpus_runs);
  if (!all.ok) {
    std::printf("corpus         a run failed\n");
    return 1;
  }
  print_row("one call", corpus_runs, median(all.ours_seconds) * 1000, median(all.theirs_seconds) * 1000,
            bytes_in(ours_out), bytes_in(theirs_out), all.ours_peak, all.theirs_peak);
  for (std::size_t f = 0; f < corpus.size(); ++f) {
    const std::string& name = corpus[f].name;
    if (name.size() < 7 || name.compare(name.size() - 7, 7, "-25.ans") != 0) continue;
    const Comparison timed = compare(ours_each[f], {theirs_each[f]}, screen_runs);
    if (!timed.ok) {
      std::printf("%-14s a run failed\n", name.c_str());
      return 1;
    }
    print_row(name, screen_runs, median(timed.ours_seconds) * 1000, median(timed.theirs_seconds) * 1000,
              bytes_of(ours_out / (name + ".png")), bytes_of(theirs_out / (name + ".png")), timed.ours_peak,
              timed.theirs_peak);
  }
  // Each file's own PNG bytes, where ours are the more.
  for (const art_corpus::File& file : corpus) {
    const std::uintmax_t ours = bytes_of(ours_out / (file.name + ".png"));
    const std::uintmax_t theirs = bytes_of(theirs_out / (file.name + ".png"));
    if (ours > theirs) std::printf("  more PNG bytes than ansilove's: %s %ju against %ju\n", file.name.c_str(), ours, theirs);
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  // --corpus: the art corpus's comparison alone.
  const bool corpus_only = argc > 1 && std::string(argv[argc - 1]) == "--corpus";
  const int named = corpus_only ? argc - 1 : argc;
  const std::string glyph2png = named > 1 ? argv[1] : GLYPH2PNG_PATH;
  const std::string ansilove = find_ansilove();
  if (ansilove.empty()) {
    std::puts("glyph2png_vs_ansilove: skipped: no ansilove on the search path (Debian's package ansilove)");
    return 0;
  }
  std::string pattern = (fs::temp_directory_path() / "glyph2png-vs-ansilove-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("glyph2png_vs_ansilove: mkdtemp");
    return 1;
  }
  const fs::path folder = pattern;
  std::printf("glyph2png: %s\nansilove:  %s\n\n", glyph2png.c_str(), ansilove.c_str());
  std::printf("%-14s %5s %10s %10s %6s %12s %12s %6s %8s %8s\n", "cells", "runs", "g2p ms", "ansi ms", "time",
              "g2p bytes", "ansi bytes", "bytes", "g2p MB", "ansi MB");
  int status = 0;
  for (const Size& size : sizes) {
    if (corpus_only) break;
    const std::string name = std::to_string(size.columns) + "x" + std::to_string(size.rows);
    const fs::path apf = folder / (name + ".apf");
    const fs::path asc = folder / (name + ".asc");
    const fs::path bin = folder / (name + ".bin");
    const fs::path theirs = folder / (name + "-ansilove.png");
    write_pictures(size, apf, asc, bin);
    const std::vector<std::string> theirs_argv{ansilove, "-q",        "-i", "-t", "bin", "-c", std::to_string(size.columns),
                                               "-f",     "80x50", "-o", theirs.string(), bin.string()};
    for (const fs::path& picture : {apf, asc}) {
      if (picture == asc && !size.asc) continue;
      const std::string row = name + picture.extension().string();
      const fs::path ours = folder / (row + "-glyph2png.png");
      const std::vector<std::string> ours_argv{glyph2png, "-o", ours.string(), picture.string()};
      const Comparison timed = compare(ours_argv, {theirs_argv}, size.runs);
      if (!timed.ok) {
        std::printf("%-14s a run failed\n", row.c_str());
        status = 1;
        continue;
      }
      print_row(row, size.runs, median(timed.ours_seconds) * 1000, median(timed.theirs_seconds) * 1000, bytes_of(ours),
                bytes_of(theirs), timed.ours_peak, timed.theirs_peak);
    }
  }
  if (!corpus_only && compare_ansi(glyph2png, ansilove, folder) != 0) status = 1;
  if (compare_corpus(glyph2png, ansilove, folder) != 0) status = 1;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return status;
}
