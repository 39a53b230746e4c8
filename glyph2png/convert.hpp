// One conversion: a console-art file, read through the trial load, drawn with the built-in glyphs and written as a PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <libtcod.hpp>

namespace glyph2png {

// Neither side of a PNG may be longer than this.
inline constexpr int largest_side_pixels = 16384;

// The picture as glyphshow shows it: every cell its glyph from tileset, in its own colours, opaque,
// each pixel repeated scale times in both directions. Rows of RGB bytes, top to bottom.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};
Pixels render(const TCOD_Tileset& tileset, const TCODConsole& picture, int scale);

// Reads file (standard input for "-") with the loader its name picks, in a trial load, and writes
// its PNG at output ("-": standard output; empty: FILE.png beside a regular FILE). Returns the one
// line for standard error when it did not convert, else an empty text.
std::string convert(const std::string& file, const std::string& output, int scale);

}  // namespace glyph2png
