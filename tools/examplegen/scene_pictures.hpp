// The art scene's sample files of examples/: each format's bytes written here, cell by cell, by our own writers.
#pragma once

#include <string>
#include <vector>

namespace examplegen {

struct SceneSample {
  std::string file_name;  // in examples/
  std::string bytes;
};

// sunset.ans (ANSI with SAUCE: title, author, group, a comment, iCE and 9-pixel cells), tall.ans
// (80 x 320 rows, 24-bit colours), tiles.bin (80 columns by SAUCE), font.xb (XBin with palette, a
// 12-pixel font and compressed rows), artworx.adf, icedraw.idf (with runs), bulletin.pcb and
// tundra.tnd.
const std::vector<SceneSample>& scene_samples();

// The parts the writers share, for tests that build files of their own.
struct SauceRecord {
  std::string title, author, group, date;
  unsigned data_type = 1, file_type = 1;
  unsigned tinfo1 = 0, tinfo2 = 0;
  unsigned flags = 0;
  std::string font;
  std::vector<std::string> comments;
};
// EOF, the comment block (when there are comments) and the 128-byte record.
std::string sauce_bytes(const SauceRecord& record, std::size_t art_size);

// One row of character/attribute pairs, XBin-compressed: runs of one pair, of one character, of
// one attribute, or of pairs as they are, none crossing the row's end.
std::string xbin_compressed_row(const std::string& pairs);

}  // namespace examplegen
