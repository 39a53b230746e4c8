// glyph2png on a pack of 100 ANSI files against unzip and ansilove once a file, and against the same files named one by one.
#include <archive.h>
#include <archive_entry.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "versus_ansilove.hpp"

namespace {

namespace fs = std::filesystem;
using versus_ansilove::median;
using versus_ansilove::run;
using versus_ansilove::Run;

constexpr int files_in_pack = 100;
constexpr int runs = 7;  // of each side; odd, for a plain median
constexpr unsigned random_seed = 32;

// The commands of one side, run in turn: their times added.
Run run_all(const std::vector<std::vector<std::string>>& commands) {
  Run total{0, 0, true};
  for (const std::vector<std::string>& argv : commands) {
    const Run one = run(argv);
    total.seconds += one.seconds;
    total.peak_kib = std::max(total.peak_kib, one.peak_kib);
    total.ok = total.ok && one.ok;
  }
  return total;
}

// ANSI art as the editors write it: SGR before each cell, blank runs skipped with CUF, SAUCE.
std::string editor_ansi(int rows, unsigned seed) {
  std::mt19937 random(seed);
  static constexpr unsigned char glyphs[] = {0xb0, 0xb1, 0xb2, 0xdb, 0xdc, 0xdf, 0xc4, 0xcd, 'A', '.'};
  std::string out;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < 80;) {
      if (random() % 7 == 0 && x < 79) {
        const int n = std::min(1 + static_cast<int>(random() % 6), 79 - x);
        out += "\x1b[" + std::to_string(n) + "C";
        x += n;
        continue;
      }
      out += "\x1b[" + std::to_string(random() % 2) + ";" + std::to_string(30 + random() % 8) + ";" +
             std::to_string(40 + random() % 8) + "m";
      out += static_cast<char>(glyphs[random() % sizeof glyphs]);
      ++x;
    }
  }
  return out;
}

// The files as a deflated zip, through libarchive's writer.
void write_zip(const fs::path& zip, const std::vector<std::pair<std::string, std::string>>& files) {
  archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  if (archive_write_open_filename(writer, zip.c_str()) != ARCHIVE_OK) {
    throw std::runtime_error("cannot write " + zip.string());
  }
  for (const auto& [name, bytes] : files) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_write_header(writer, entry);
    archive_write_data(writer, bytes.data(), bytes.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string glyph2png = argc > 1 ? argv[1] : GLYPH2PNG_PATH;
  std::string pattern = (fs::temp_directory_path() / "glyph2png-packs-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("glyph2png_packs: mkdtemp");
    return 1;
  }
  const fs::path folder = pattern;
  const fs::path art = folder / "art";
  fs::create_directories(art);
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> named{glyph2png, "-q", "-d", (folder / "named").string()};
  for (int i = 0; i < files_in_pack; ++i) {
    const std::string name = "art" + std::to_string(i) + ".ans";
    files.emplace_back(name, editor_ansi(25 + (i * 7) % 176, random_seed * 1000 + static_cast<unsigned>(i)));
    std::ofstream(art / name, std::ios::binary) << files.back().second;
    named.push_back((art / name).string());
  }
  const fs::path zip = folder / "pack.zip";
  write_zip(zip, files);
  fs::create_directories(folder / "named");
  fs::create_directories(folder / "out");
  const std::vector<std::vector<std::string>> ours{{glyph2png, "-q", "-d", (folder / "out").string(), zip.string()}};
  const std::vector<std::vector<std::string>> one_by_one{named};
  // unzip once into a folder of its own, then ansilove once a file.
  std::vector<std::vector<std::string>> theirs{{"unzip", "-o", "-q", zip.string(), "-d", (folder / "unzipped").string()}};
  for (const auto& [name, bytes] : files) {
    const std::string extracted = (folder / "unzipped" / name).string();
    theirs.push_back({"ansilove", "-q", "-o", extracted + ".png", extracted});
  }
  std::vector<double> pack_s, named_s, theirs_s;
  long pack_peak = 0, named_peak = 0, theirs_peak = 0;
  bool have_theirs = true;
  for (int i = 0; i < runs; ++i) {
    const Run a = run_all(ours);
    const Run b = run_all(one_by_one);
    if (!a.ok || !b.ok) {
      std::puts("glyph2png_packs: a run of glyph2png failed");
      return 1;
    }
    pack_s.push_back(a.seconds);
    named_s.push_back(b.seconds);
    pack_peak = std::max(pack_peak, a.peak_kib);
    named_peak = std::max(named_peak, b.peak_kib);
    if (have_theirs) {
      const Run c = run_all(theirs);
      have_theirs = c.ok;
      theirs_s.push_back(c.seconds);
      theirs_peak = std::max(theirs_peak, c.peak_kib);
    }
  }
  std::printf("%d ANSI files of 80 x 25 to 80 x 200, median of %d runs:\n", files_in_pack, runs);
  std::printf("  glyph2png -d OUT pack.zip           %8.1f ms  %7.1f MB peak\n", median(pack_s) * 1000, pack_peak / 1024.0);
  std::printf("  glyph2png -d OUT FILE... (100)      %8.1f ms  %7.1f MB peak   pack / files: %.2fx\n",
              median(named_s) * 1000, named_peak / 1024.0, median(pack_s) / median(named_s));
  if (have_theirs) {
    std::printf("  unzip, then ansilove once a file    %8.1f ms  %7.1f MB peak   pack / theirs: %.3fx\n",
                median(theirs_s) * 1000, theirs_peak / 1024.0, median(pack_s) / median(theirs_s));
  } else {
    std::puts("  unzip and ansilove: skipped (Debian's unzip and ansilove are not both installed)");
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}
