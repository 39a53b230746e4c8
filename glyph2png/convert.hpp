// One conversion: a console-art file, read through the trial load, drawn with the built-in glyphs and written as a PNG.
#pragma once

#include <optional>
#include <string>

#include "read_art.hpp"

namespace glyph2png {

// Neither side of a PNG may be longer than this.
inline constexpr int largest_side_pixels = 16384;

// How to read the files: the format forced on every one (none: from each name), and whether the
// cells transparent in every layer of a .xp picture become transparent pixels.
struct Reading {
  std::optional<consoleart::Format> type;
  bool transparent = false;
};

// What one conversion says: the line for a file that did not convert, and one for a file that
// converted with something to say (a file that ends early); each empty when there is nothing.
struct Outcome {
  std::string failure;
  std::string warning;
};

// The most cells a side of a picture may have at that scale.
consoleart::CellLimit png_cells(int scale);

// Reads file (standard input for "-") in the format chosen for it, in a trial load, and writes its
// PNG at output ("-": standard output; empty: FILE.png beside a regular FILE).
Outcome convert(const std::string& file, const std::string& output, int scale, const Reading& reading = {});

}  // namespace glyph2png
