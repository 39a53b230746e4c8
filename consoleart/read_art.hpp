// Reading a console-art file for a program: the file read once, the loaders to try and in what order, the trial load, the size check against the caller's limit, and why a file gives no picture, in a user's words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "art_format.hpp"
#include "input.hpp"
#include "trial_load.hpp"

namespace consoleart {

// The format to read a file in, and whether the user forced it; a format the name chose gives way
// to another that the file's first bytes plainly are, when its own loader gives no picture.
struct Choice {
  Format format = Format::apf;
  bool forced = false;
  int xp_layer = 0;  // 1 or more: that layer of a .xp file alone (see load); 0: every layer
};

Choice choose(std::string_view name, std::optional<Format> forced = std::nullopt);

// The formats to try, in order: the chosen one, then (unless it was forced) the one the first
// bytes plainly are, when that is another.
std::vector<Format> formats_to_try(const Choice& choice, std::string_view first_bytes);

// The loader of a format, tagged with it; xp_layer as load takes it.
Loader loader_of(Format format, int xp_layer = 0);

// The largest picture a caller takes, in cells, from its own limit (a window, a PNG).
struct CellLimit {
  std::int64_t most_columns;
  std::int64_t most_rows;
};

bool fits(const CellLimit& limit, int columns, int rows);

// A file as read: the trial load's result, the format that read it, and the warning to give.
struct Art {
  LoadResult result;
  Format format = Format::apf;
  // width x height, row by row, 1 for each cell transparent in every layer of a .xp picture;
  // empty when there is none.
  std::vector<std::uint8_t> transparent_cells;
  // One line for standard error when the picture came back but the file ends before the cells
  // its header announces; empty otherwise.
  std::string warning;
};

// Reads file (waiting for it as cat does, and looking at watch meanwhile; see read_input), then
// tries the formats_to_try in a trial load.
Art read_art(const tcod::ConsolePtr& current, const std::string& file, const Choice& choice, const CellLimit& limit,
             const LoadLimits& limits = default_load_limits, const InputWatch& watch = {});

// The same over a file already read, with the loaders given, in order; each loader's tag is its
// Format. format is the one reported when no loader returned.
Art read_art(const tcod::ConsolePtr& current, const Input& input, const std::vector<Loader>& loaders, Format format,
             const CellLimit& limit, const LoadLimits& limits = default_load_limits);

// Why a trial load gave no picture, in a user's words, for every end but loaded and too_large
// (whose words depend on what the caller would have made of it).
std::string reason(const LoadResult& result, const LoadLimits& limits);

}  // namespace consoleart
