// The three console-art formats: which one a name or a file's first bytes call for, their loaders, and the cells a file's header announces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <libtcod.hpp>

namespace consoleart {

enum class Format { asc, apf, xp };

// ".asc" anywhere in the name, case-sensitive, is Ascii Paint's text format; otherwise a name that
// ends in ".xp" is REXPaint's; every other name is Ascii Paint's .apf.
Format format_for(std::string_view name);

// The format a user names ("asc", "apf", "xp"); nullopt for any other word.
std::optional<Format> format_named(std::string_view word);

// The name a user gives the format: "asc", "apf" or "xp".
const char* name_of(Format format);

// The format whose unmistakable start the bytes begin with: "ASCII-Paint" for .asc, "RIFF" for
// .apf, gzip's signature for .xp; nullopt when they begin with none of them.
std::optional<Format> format_of_bytes(std::string_view first_bytes);

// The longest of those starts: enough of a file's first bytes for format_of_bytes.
inline constexpr std::size_t signature_bytes = 11;

// Loads the file at path into console with that format's loader; the loader's own result. A .xp
// file's layers are composited as REXPaint shows them: a higher layer's cell covers the ones below
// unless its background is 255,0,255, where the cell below shows through, glyph and all. A cell
// transparent in every layer is black, code 0, with alpha 0 in both colours (the loaded cells are
// opaque), so that it can be told from a drawn one. A .xp file that gives no picture says why in
// one line on standard output, as the other loaders do for some of theirs. xp_layer 1 or more
// takes that layer of a .xp file alone (1 is the bottom), read as a picture of one layer; a file
// without it gives no picture. The other formats ignore it.
bool load(TCODConsole& console, const char* path, Format format, int xp_layer = 0);

// A cell of a composited .xp picture that is transparent in every layer.
bool is_transparent(const TCOD_ConsoleTile& tile);

// What a file's header announces and how many of those cells its bytes hold; known is false when
// the header itself cannot be read.
struct CellCount {
  bool known = false;
  std::int64_t announced = 0;
  std::int64_t present = 0;
  std::int32_t width = 0;  // the size the header gives (the first layer's, for .xp)
  std::int32_t height = 0;
};

// Counts the cells of a whole file in that format; a .xp file is inflated as a stream, never held.
CellCount count_cells(std::string_view bytes, Format format);

}  // namespace consoleart
