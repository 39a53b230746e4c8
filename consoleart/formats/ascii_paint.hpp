// Our own parsers of Ascii Paint's .asc and .apf: the console libtcod 1.18's loaders leave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <libtcod/console.h>

#include "plain_console.hpp"
#include "result.hpp"

namespace consoleart {

// These parsers call no libtcod, for programs that never load it: bytes in, a console of our own
// out. A file that libtcod's loaders do not survive is refused rather than read.

// What libtcod's loader (TCOD_console_load_asc or TCOD_console_load_apf) makes of a file, loaded
// into a console like current. Both loaders throw std::bad_alloc for a console of more than
// most_cells, or one there is no memory for.
struct AsciiPaintLoad {
  bool loaded = false;
  // The console the loader leaves; null when it leaves current as it was.
  std::shared_ptr<const PlainConsole> console;
  // The first line the loader prints on standard output (it prints when it gives up on a part it
  // cannot read); empty when it prints nothing.
  std::string said;
  // A file on which libtcod's loader would crash, spin for ever or read memory it never filled:
  // why there is no picture, in a user's words. loaded is then false and console null.
  Reason refusal;
  // Some cells of the picture were read past the file's end: zeros here, where libtcod's .apf
  // loader gives whatever its fresh memory held.
  bool beyond_end = false;
};

// .asc: "ASCII-Paint v" and a version, the width and the height as scanf reads them ("%g", "%i"),
// anything up to a '#', then the cells column by column: a code, foreground and background RGB and,
// from version 0.3 on, two flag bytes. Past the end of the bytes each byte reads as -1: code -1,
// colour 255. A console of another size than current's is a new one, its background alpha 0.
AsciiPaintLoad load_asc(std::string_view bytes, const TCOD_Console& current, std::size_t most_cells = SIZE_MAX);

// libtcod's .apf loader allocates a layer's announced size at once, and crashes when it cannot have
// it: in the trial load's child (256 MiB beyond what it maps) it cannot have more than this.
inline constexpr std::uint64_t largest_apf_layer_bytes = std::uint64_t{256} << 20;

// .apf: RIFF "apf " chunks. "sett" (version 1) and "imgd" (version 1: width, height) headers,
// "imgd" resizing the console to its size at once (a new console of zeros, when the size is not the
// console's); "layr" (version 1 or 2) layers of width x height 7-byte cells column by column, each
// layer in turn covering the whole picture once every chunk is read; other chunks skipped. Bytes
// of a layer past the file's end are zeros. A layer that announces more than largest_apf_layer_bytes
// is refused.
AsciiPaintLoad load_apf(std::string_view bytes, const TCOD_Console& current, std::size_t most_cells = SIZE_MAX);

}  // namespace consoleart
