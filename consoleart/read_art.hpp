// Reading a console-art file for a program: the formats to try, the trial load, its words.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "art_format.hpp"
#include "input.hpp"
#include "trial_load.hpp"

namespace consoleart {

// The format to read a file in, and whether the user forced it; a format the name chose gives way
// to another that the file's bytes are, when its own loader gives no picture (see formats_to_try).
struct Choice {
  Format format = Format::apf;
  bool forced = false;
  int xp_layer = 0;  // 1 or more: that layer of a .xp file alone (see load); 0: every layer
  SceneOptions scene{};
  // Read libtcod's formats with our own parsers (load_own), calling no libtcod: the picture comes
  // back as the result's plain_picture.
  bool own_parsers = false;
};

Choice choose(std::string_view name, std::optional<Format> forced = std::nullopt);

// The formats to try, in order, over the file's bytes (all of them, or at least the first
// signature_bytes; see format_of_content):
// - a forced format alone;
// - a scene format the name chose: the format the bytes carry the mark of first, when that is
//   another (a name that says the wrong thing), then the chosen one; text alone does not outweigh
//   the name;
// - a format of libtcod's the name chose (the .apf of a name that says nothing among them): that
//   one, then the one the bytes are, when that is another (text that is no other format: ANSI, so
//   an .asc name whose loader finds no Ascii Paint picture is read as ANSI); after .xp only a
//   format the bytes carry the mark of, not text.
std::vector<Format> formats_to_try(const Choice& choice, std::string_view bytes);

// The loader of a format, tagged with it; xp_layer and scene as load takes them. A scene format's
// loader asks for scene_address_space_bytes. With own_parsers, the loader is load_own, which calls no libtcod.
Loader loader_of(Format format, int xp_layer = 0, const SceneOptions& scene = {}, bool own_parsers = false);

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
  // its header announces, or a scene picture is cut short; empty otherwise.
  std::string warning;
  // One line for standard error when a scene picture's SAUCE record names a font that is not the one
  // it is drawn in (see named_font.hpp); empty otherwise.
  std::string font_warning;
  // A scene format's picture, when one read the file: result.end is then loaded, result.picture
  // null and result.width x height the canvas's.
  std::shared_ptr<const scene::Canvas> canvas;

  // The lines to give, in order: warning, then font_warning, each when there is one.
  std::vector<std::string> warnings() const;
};

// Reads file (waiting for it as cat does, and looking at watch meanwhile; see read_input), then
// tries the formats_to_try in a trial load. A scene picture is taken whatever its size (limit is
// for a console): the caller fits its cells. A scene picture without a font of its own gets the
// font its SAUCE record names (apply_named_font, looking in user_font_folder()).
Art read_art(const tcod::ConsolePtr& current, const std::string& file, const Choice& choice, const CellLimit& limit,
             const LoadLimits& limits = default_load_limits, const InputWatch& watch = {});

// The same over a file already read (a pack's member), the formats tried as formats_to_try
// chooses them over its bytes.
Art read_art(const tcod::ConsolePtr& current, const Input& input, const Choice& choice, const CellLimit& limit,
             const LoadLimits& limits = default_load_limits);

// The same over a file already read, with the loaders given, in order; each loader's tag is its
// Format. format is the one reported when no loader returned.
Art read_art(const tcod::ConsolePtr& current, const Input& input, const std::vector<Loader>& loaders, Format format,
             const CellLimit& limit, const LoadLimits& limits = default_load_limits);

// Why a trial load gave no picture, in a user's words, for every end but loaded and too_large
// (whose words depend on what the caller would have made of it).
std::string reason(const LoadResult& result, const LoadLimits& limits);

// Why file (as the user named it, "-" for standard input) gave no picture, for a program whose
// -t TYPE forces a format: "not loaded: " and reason's words, with the loader's own code when it
// gave one; and, when the user forced no format and the loaders found no picture in it, what the
// file was read as (by its name or its bytes) and how to give its format.
Reason not_loaded(const Art& art, const std::string& file, const Choice& choice);

}  // namespace consoleart
