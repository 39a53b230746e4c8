// One conversion: a console-art file, read through the trial load, drawn with its glyph source and written as a PNG.
#pragma once

#include <optional>
#include <string>

#include "glyphs.hpp"
#include "read_art.hpp"

namespace glyph2png {

// Neither side of a PNG may be longer than this.
inline constexpr int largest_side_pixels = 16384;

// How to read the files: the format forced on every one (none: from each name), whether the cells
// transparent in every layer of a .xp picture become transparent pixels, and the one layer of a
// .xp file to take alone (0: every layer, composited; a layer asked for reads every file as .xp).
struct Reading {
  std::optional<consoleart::Format> type;
  bool transparent = false;
  int layer = 0;
};

// What one conversion says: the line for a file that did not convert, and one for a file that
// converted with something to say (a file that ends early); each empty when there is nothing.
struct Outcome {
  std::string failure;
  std::string warning;
};

// The most cells a side of a picture may have at that scale, each cell a glyph of that source.
consoleart::CellLimit png_cells(int scale, const GlyphSource& glyphs = builtin_8x8());

// Whether the name is a PNG's (".png" in any case), which is never read as console art.
bool named_as_png(const std::string& file);

// Reads file (standard input for "-") in the format chosen for it, in a trial load, and writes its
// PNG at output ("-": standard output; empty: FILE.png beside a regular FILE), drawn with glyphs.
Outcome convert(const std::string& file, const std::string& output, int scale, const Reading& reading = {},
                const GlyphSource& glyphs = builtin_8x8());

}  // namespace glyph2png
