// One FILE read through consoleart's trial load into the cells glyphcat writes.
#pragma once

#include <optional>
#include <string>

#include "read_art.hpp"
#include "result.hpp"
#include "terminal_text.hpp"

namespace glyphcat {

// The name that stands for standard input.
inline constexpr const char* standard_stream_name = "-";

// How to read the files: the format forced on every one (none: from each name), the one layer of
// a .xp file to take alone (0: every layer, composited); the art scene's columns (0: SAUCE's or
// the format's) and iCE colours forced on.
struct Reading {
  std::optional<consoleart::Format> type;
  int layer = 0;
  int columns = 0;
  bool ice = false;
};

// The art scene's pictures are bounded by memory, as glyph2png bounds them: 4 Mi cells of canvas.
inline constexpr std::size_t largest_scene_cells = std::size_t{4} << 20;
// libtcod's formats by the same count on a side.
inline constexpr std::int64_t largest_side_cells = 16384;

// A picture read, and the line to say about it (a file that ends early), empty when none.
struct Read {
  Picture picture;
  std::string warning;
};

// Reads file (standard input for "-") in the format chosen for it, in a trial load, into its
// cells: a scene picture's glyphs as code page 437's characters, a libtcod picture's codes as
// unicode_of_code says. Every FILE comes through here: the one place a FILE is opened and read.
consoleart::Result<Read> read_picture(const std::string& file, const Reading& reading);

// The cells of a scene picture and of a console, as glyphcat writes them.
Picture picture_of(const consoleart::scene::Canvas& canvas);
Picture picture_of(const TCOD_Console& console);

}  // namespace glyphcat
