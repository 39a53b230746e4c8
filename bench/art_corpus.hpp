// Art-scene files as artists and their editors write them, the same bytes on every run.
#pragma once

#include <string>
#include <vector>

namespace art_corpus {

struct File {
  std::string name;  // with the extension that names its format
  std::string bytes;
  // What ansilove needs to draw the same picture (its BIN width does not come from SAUCE).
  std::vector<std::string> ansilove_options;
};

// ANSI of 80 columns and 25 to 400 rows (logos, landscapes, menus, shaded textures; cursor moves,
// SGR colours, iCE backgrounds, some with SAUCE), UTF-8 ANSI with and without a BOM, xterm 256 and
// 24-bit colour pictures made of half blocks, BIN, XBin, ADF, IDF, PCBoard and TundraDraw: about
// 590 KB in all.
std::vector<File> files();

// Writes every file into directory (which exists); false with the reason in error if one fails.
bool write_files(const std::vector<File>& corpus, const std::string& directory, std::string& error);

}  // namespace art_corpus
