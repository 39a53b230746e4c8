// The trial load: a file's loaders run in a forked, confined, limited child; the console returns.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <libtcod.hpp>

#include "art_format.hpp"
#include "input.hpp"

namespace consoleart {

struct LoadLimits {
  std::chrono::milliseconds wall_time;    // catches loads that block or sleep; counted from the fork, once the file is read
  int cpu_seconds;                        // catches loads that spin at the end of a file
  std::size_t extra_address_space_bytes;  // on top of what the process has mapped when it forks
  std::size_t largest_file_bytes;         // a file is read whole before the loader sees it
};

// The largest picture a window can hold (2048 x 2048 cells of the built-in 8 x 8 font under SDL's
// 16384-pixel limit), and a PNG too, is a 38 MB .asc file, which libtcod 1.18 loads in about 1.2 s of processor
// time and 48 MB, and a .apf file loaded in about 0.6 s and 78 MB at its peak; the limits leave
// room for that on a slow machine, and stop a forged 5000 x 5000 .asc header (300 MB, 2.3 s)
// before it is done.
inline constexpr LoadLimits default_load_limits{
    std::chrono::milliseconds{10'000}, 3, std::size_t{256} << 20, std::size_t{64} << 20};

// The most a loader may write into a file (what it prints is kept in one while another loader
// may follow, and only whether it printed counts there): past it, a write fails with EFBIG.
inline constexpr std::size_t largest_loader_output_bytes = std::size_t{1} << 20;

// How a trial load ended; the members of LoadResult that each end fills are named after it.
enum class LoadEnd {
  loaded,          // the loader read a picture: picture
  not_a_picture,   // the loader gave up without a word: picture, as the loader left it
  unreadable,      // the file could not be opened or read: error_number
  file_empty,      // the file holds no bytes at all
  file_too_large,  // the file is longer than largest_file_bytes
  complained,      // the loader printed on standard output: complaint, its first line
  no_cells,        // a console of width x height, one of them zero or negative
  too_large,       // a console of width x height, which the size check refused
  crashed,         // ended by signal
  timed_out,       // past the wall-clock or processor-time limit
  out_of_memory,   // the load ran out of its address space
  failed,          // ended with exit_status, or without handing back a console
  not_started,     // no child could be made, libtcod could not be made ready, or the child could
                   // not be limited or confined: complaint says which step failed and why
  refused,         // the loader said why the file holds no picture: reason
  bad_report,      // the child sent back a report it cannot have made (forged, past the limits, or
                   // cut short): complaint says what was wrong with it
};

struct LoadResult {
  LoadEnd end = LoadEnd::not_started;
  int error_number = 0;
  int signal = 0;
  int exit_status = 0;
  std::string complaint;
  Reason reason;
  int width = 0;
  int height = 0;
  tcod::ConsolePtr picture;
  // The same from a trial load none of whose loaders calls libtcod: the console in memory of our
  // own (picture is then null).
  std::shared_ptr<const PlainConsole> plain_picture;
  // Loaded by a scene format's loader: its picture (picture is then null, width x height its size).
  std::shared_ptr<const scene::Canvas> canvas;
  // The loader's line that says the picture is cut short where its cell count does not say so (a
  // scene picture's rows, a .xp file's gzip check); empty when it is whole.
  std::string cut;
  // Once a loader has returned: the tag of the loader that read the file, and what the file's
  // header announces and the file holds, as that loader's format counts them.
  int loader_tag = -1;
  CellCount cells;
};

// Runs a loader on the console, over the file's bytes (or a name that opens them).
using LoadAction = std::function<LoadReport(TCOD_Console& console, const LoadInput& input)>;

// Whether the caller takes a console of that size; the child sends the cells only then. A scene
// picture is not asked about: the parent takes any within scene_limits.
using SizeCheck = std::function<bool(int columns, int rows)>;

struct Loader {
  LoadAction load;
  int tag = 0;  // handed back with the result of a load that this loader made
  // The address space it needs on top of what the child maps at the fork, when that is more than
  // the limits' (0: the limits'); the child has the most any of its loaders needs.
  std::size_t address_space_bytes = 0;
  // The loader calls libtcod. The child then gets a console of libtcod's (which such a loader may
  // resize or swap), and libtcod is made ready before the fork (see prepare_for_libtcod). A loader
  // that does not may change the console's cells, never its size or its memory; it may leave a
  // console of its own instead (LoadReport::plain), which comes back as the result's plain_picture.
  bool needs_libtcod = true;
};

// Hands loaders, in the child, the copy that input holds, and brings back the console the one
// that read it left. The child loads into its own copy of current (the fork's), so a loader that
// fails without touching the console gives current back; current itself is left as it is. With
// no current (null), the child starts from a blank console of one cell. Before any loader
// runs, the child is confined: it keeps no descriptor but the copy, the report pipe and its
// captured standard output, and can neither connect, exec, make processes, signal others nor
// write files. A loader that gives no picture (it returns false, gives a reason or prints) gives
// way to the next, which starts from current again; only what the last one tried prints counts.
// The limits' clock starts at the fork. An input that was not read ends the trial at once.
//
// A loader's scene picture (LoadReport::canvas) comes back instead of the console (see report.hpp:
// every part is checked before the parent makes room for the next). A caller killed while the
// child loads takes the child with it.
LoadResult trial_load(const tcod::ConsolePtr& current, const Input& input, const std::vector<Loader>& loaders,
                      const SizeCheck& accept, const LoadLimits& limits);

}  // namespace consoleart
