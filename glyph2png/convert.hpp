// One conversion: a console-art file read through the trial load and written as a PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "byte_sink.hpp"
#include "display.hpp"
#include "glyphs.hpp"
#include "read_art.hpp"
#include "result.hpp"
#include "scene.hpp"

namespace glyph2png {

// Neither side of the PNG of a libtcod format's picture may be longer than this.
inline constexpr int largest_side_pixels = 16384;

// The art scene's pictures are bounded by memory, not by a side: the canvas (10 bytes a cell, up
// to twice that while the parser grows it) and the file read whole stay within about 256 MB of
// peak memory with the drawing and the deflate working in bands of rows.
inline constexpr std::size_t largest_scene_cells = std::size_t{4} << 20;
// and the PNG within so many pixels, which also bounds the time a conversion takes.
inline constexpr std::uint64_t largest_scene_pixels = std::uint64_t{1} << 31;

// How to read the files: the format forced on every one (none: from each name), whether the cells
// transparent in every layer of a .xp picture become transparent pixels, and the one layer of a
// .xp file to take alone (0: every layer, composited; a layer asked for reads every file as .xp).
// The art scene's files: the columns (0: SAUCE's or the format's), iCE colours forced on or not, the cell width (0: SAUCE's, 8 or 9), the wrap rule, and whether
// the glyphs given to convert replace the file's own font.
struct Reading {
  std::optional<consoleart::Format> type;
  bool transparent = false;
  int layer = 0;
  int columns = 0;
  bool ice = false;
  int bits = 0;
  consoleart::scene::Wrap wrap = consoleart::scene::Wrap::automatic;
  bool font_given = false;
  // The art scene's pictures: stretched as on their legacy screen or not (automatic: as SAUCE's
  // AR bits say), and drawn still even when cells blink (else an APNG of the blink's two frames).
  consoleart::scene::AspectChoice aspect = consoleart::scene::AspectChoice::automatic;
  bool still = false;
};

// What a converted picture is, for a page that lists it: its cells, the files written and their
// pixels (the thumbnail's empty and 0 when none was asked for), and its SAUCE record (none for
// libtcod's formats).
struct Picture {
  int columns = 0;
  int rows = 0;
  std::string output;
  int width = 0;
  int height = 0;
  std::string thumbnail;
  int thumbnail_width = 0;
  int thumbnail_height = 0;
  consoleart::scene::Sauce sauce;
};

// What one conversion says: done, or why the file did not convert; the lines (one or more, '\n'
// between them) for a file that converted with something to say (a file that ends early, a font
// its SAUCE record names that is not the one drawn), empty when there is nothing; and, when done,
// what was written.
struct Outcome {
  consoleart::Status status;
  std::string warning;
  Picture picture;
};

// How large the PNGs are drawn: the picture at most max_width pixels wide (0: as its cells draw
// it), its height in proportion; and, when thumbnail_width is more than 0, a thumbnail at most
// that wide written at thumbnail (empty: thumbnail_name of the picture's own output), the top
// alone of a picture far taller than wide (Tall::top).
struct Sizes {
  int max_width = 0;
  int thumbnail_width = 0;
  std::string thumbnail;
};

// The thumbnail's name beside a picture's output: its ".png" (in any case) made ".thumb.png", or
// ".thumb.png" added to a name without one.
std::string thumbnail_name(const std::string& output);

// The most cells a side of a picture may have at that scale, each cell a glyph of that source.
consoleart::CellLimit png_cells(int scale, const GlyphSource& glyphs = builtin_8x8());

// Whether the name is a PNG's (".png" in any case), which is never read as console art.
bool named_as_png(const std::string& file);

// Reads file (standard input for "-") in the format chosen for it, in a trial load, and writes its
// PNG at output ("-": standard output; empty: FILE.png beside a regular FILE), drawn with glyphs.
// Sizes other than the default shrink the PNG and can add a thumbnail beside it (the output rules
// hold for it as for the picture; it is written once the picture is).
Outcome convert(const std::string& file, const std::string& output, int scale, const Reading& reading = {},
                const GlyphSource& glyphs = builtin_8x8(), const Sizes& sizes = {});

// The same for a member of pack at path inside it, its bytes already read: its name chooses the
// format as a FILE's does, and its PNG goes to output (never onto pack itself), by the same rules.
Outcome convert_member(const std::string& pack, const std::string& path, const consoleart::Input& input,
                       const std::string& output, int scale, const Reading& reading = {},
                       const GlyphSource& glyphs = builtin_8x8(), const Sizes& sizes = {});

// The SAUCE record of file (standard input for "-") in words, as the trial load reads the file in
// reading's way; or the one-line reason there is none.
consoleart::Result<std::string> sauce_of(const std::string& file, const Reading& reading);

}  // namespace glyph2png
