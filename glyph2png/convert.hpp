// One conversion: a console-art file, read through the trial load, drawn with the built-in glyphs and written as a PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <libtcod.hpp>

#include "read_art.hpp"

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

// Writes the picture as an 8-bit RGB PNG at path, drawing it band by band of cells, through a file
// of a temporary name in the same folder that is renamed into place only once it is complete.
// With transparent_cells (width x height, row by row, 1 = transparent) the PNG is RGBA instead,
// alpha 0 on every pixel of those cells and 255 elsewhere. Returns why it could not, or an empty text.
std::string write_png(const TCOD_Tileset& tileset, const TCODConsole& picture, int scale, const std::string& path,
                      const std::vector<std::uint8_t>& transparent_cells = {});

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

// Reads file in the format chosen for it, in a trial load, and writes its PNG at output.
Outcome convert(const TCOD_Tileset& tileset, const std::string& file, const std::string& output, int scale,
                const Reading& reading = {});

// Removes the temporary file of a conversion that a signal interrupts, then lets the signal end
// the program as it would have.
void remove_partial_output_on_signals();

}  // namespace glyph2png
