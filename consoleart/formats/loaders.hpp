// Each format's loader over a file's bytes: libtcod's, our own parsers, and the scene parsers.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <libtcod/console.h>

#include "cell_count.hpp"
#include "format_choice.hpp"
#include "plain_console.hpp"
#include "result.hpp"
#include "scene.hpp"

namespace consoleart {

// How the scene formats are read, beyond what the file says.
struct SceneOptions {
  int columns = 0;                          // 0: SAUCE's width, or the format's own
  scene::Ice ice = scene::Ice::automatic;   // automatic: SAUCE's flag or the format's rule
  scene::Wrap wrap = scene::Wrap::automatic;  // automatic: from the file's colours and encoding
  int bits = 0;                             // cell width in pixels: 0 SAUCE's (or 8), 8 or 9
  std::size_t most_cells = 0;               // a caller's own bound below scene_limits' (0: none)
};

// The limits the scene parsers read within, in the trial load's child; the parent refuses a canvas
// past them.
inline constexpr scene::Limits scene_limits{};

// The address space a scene parse needs on top of what the child maps at the fork: the largest
// file (64 MiB) mapped, the cell store at its limit (16 Mi cells of 10 bytes) and, while it grows
// by doubling, the store it grows from (together at most 3 x 160 MiB), and room for the rest.
inline constexpr std::size_t scene_address_space_bytes = std::size_t{640} << 20;

// What a loader made of a file: whether it read a picture, why not in its own words (empty when it
// found one, or when the loader is libtcod's, which says nothing or prints), and what the file's
// header announces and its bytes hold.
struct LoadReport {
  bool loaded = false;
  Reason reason;
  CellCount cells;
  // A scene format's picture, when one was read (the console is then left as it was), and the one
  // line that says a picture is cut short where its cell count does not (a scene picture's rows,
  // a .xp file's gzip check); empty when it is whole.
  std::shared_ptr<const scene::Canvas> canvas;
  std::string cut;
  // The console our own parsers leave (load_own), in memory of our own: it takes the place of the
  // console given, which is then left as it was. Null when the console given is what is left.
  std::shared_ptr<const PlainConsole> plain;
  explicit operator bool() const { return loaded; }
};

// A file as a loader gets it: its bytes, and a name that opens the same bytes (libtcod's loaders
// read by name).
struct LoadInput {
  std::string_view bytes;
  const char* path = "";
};

// Loads the file into console with that format's loader. .asc and .apf are libtcod's loaders
// (TCOD_console_load_asc and TCOD_console_load_apf), reading path, which may resize the console;
// .xp is parse_xp and composite over the bytes, once. On failure console is as it was, but for
// what libtcod's loaders leave. xp_layer 1 or more takes that layer of a .xp file alone (1 is the
// bottom), read as a picture of one layer; a file without it gives no picture. The other formats
// ignore it. A scene format is scene::parse over the bytes within scene_limits, with scene's
// columns and iCE choice and, when scene.bits is 8 or 9, that cell width; its picture is the
// report's canvas, its problem the reason or the cut line. The console must be libtcod's
// (TCOD_console_new's) for a format that needs_libtcod.
LoadReport load(TCOD_Console& console, const LoadInput& input, Format format, int xp_layer = 0,
                const SceneOptions& scene = {});

// The same with our own parsers, which call no libtcod: .asc and .apf by load_asc and load_apf
// (see ascii_paint.hpp), giving what libtcod's loaders give, but refusing (Reason) the files those
// loaders crash, spin or read unfilled memory on; .xp and the scene formats as load reads them.
// The picture comes back as the report's plain console, current is never changed.
LoadReport load_own(const TCOD_Console& current, const LoadInput& input, Format format, int xp_layer = 0,
                    const SceneOptions& scene = {});

// Whether the format's loader calls libtcod (its loader, or TCOD_console_new for its picture):
// libtcod's formats do, the art scene's do not.
bool needs_libtcod(Format format);

}  // namespace consoleart
