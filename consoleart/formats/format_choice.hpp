// Which console-art format a file is, by its name, by a user's word for it, or by its bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "scene.hpp"

namespace consoleart {

// libtcod's formats (Ascii Paint's .asc and .apf, REXPaint's .xp), then the art scene's, read by
// consoleart::scene into a Canvas.
enum class Format { asc, apf, xp, ansi, pcboard, bin, xbin, adf, idf, tundra };

// Every format, in the order a user reads them: asc, apf, xp, ansi, bin, xbin, adf, idf, pcboard,
// tundra.
inline constexpr Format every_format[] = {Format::asc,  Format::apf, Format::xp,  Format::ansi,    Format::bin,
                                          Format::xbin, Format::adf, Format::idf, Format::pcboard, Format::tundra};

// Whether the format is the art scene's (its loader gives a Canvas, not a console).
bool is_scene(Format format);
// The scene parser's own name for a scene format; unknown for libtcod's.
scene::Format scene_format(Format format);

// Whether name ends with suffix, letters compared without regard to case (".ANS" ends ".ans").
bool ends_with_folded(std::string_view name, std::string_view suffix);

// ".asc" anywhere in the name, case-sensitive, is Ascii Paint's text format; otherwise a name that
// ends in ".xp" is REXPaint's; otherwise a name that ends in one of the art scene's extensions, in
// any case, is that format: .ans, .diz, .nfo and .ice ANSI, .bin, .xb XBin, .adf, .idf, .pcb PCBoard,
// .tnd TundraDraw; every other name is Ascii Paint's .apf (a name that says nothing).
Format format_for(std::string_view name);

// The format a user names (see name_of); nullopt for any other word.
std::optional<Format> format_named(std::string_view word);

// The name a user gives the format: "asc", "apf", "xp", "ansi", "pcboard", "bin", "xbin", "adf",
// "idf" or "tundra".
const char* name_of(Format format);

// Every format's name, in every_format's order, as a list a message can give: "asc, apf, ... or tundra".
std::string format_names();

// The format whose unmistakable start the bytes begin with: "ASCII-Paint" for .asc, "RIFF" for
// .apf, gzip's signature for .xp, or the start of a plain (uncompressed) .xp file: a version whose
// two high bytes are 0xff (-1 to -65536, REXPaint's and libtcod's small negative numbers), a
// layer count from 1 to 64 and a first layer of 1 to 65535 cells a side. No text has the bytes
// 0xff 0xff and then three zero bytes where the layer count stands, and the other two formats
// start with letters. nullopt when the bytes begin with none of them.
std::optional<Format> format_of_bytes(std::string_view first_bytes);

// The longest of those starts (a plain .xp file's version, layer count, width and height): enough
// of a file's first bytes for format_of_bytes.
inline constexpr std::size_t signature_bytes = 16;

// What a file's bytes say of its format.
struct ContentFormat {
  std::optional<Format> format;  // nullopt: the bytes are none of the formats
  // The bytes carry a mark of the format (a signature, a header that fits, a SAUCE record's type),
  // rather than only looking like text.
  bool marked = false;
};

// The format of a file by its bytes, all of them (SAUCE is at the end): format_of_bytes' starts;
// XBin's "XBIN" 0x1A, TundraDraw's 0x18 "TUNDRA24", iCE Draw's 0x04 "1.4"; an ArtWorx header (version
// 1, 192 bytes of 6-bit palette values, a font and 80-column rows filling the rest exactly); a SAUCE
// record's data and file type (BinaryText, XBin, ANSI, PCBoard, TundraDraw); else, when the bytes
// look like text (looks_like_text), PCBoard where they hold its "@X" colour codes, and ANSI.
ContentFormat format_of_content(std::string_view bytes);

// Text as the art scene writes it: before the first SUB (0x1A), which ends the art, no NUL, and
// other control bytes (but ESC, CR, LF, TAB and FF) in at most one byte of 16 (CP437 draws them as
// glyphs, which art uses now and then; bytes 0x7F-0xFF are CP437 glyphs). At most the first
// text_bytes_looked_at are looked at. An empty art is not text.
bool looks_like_text(std::string_view bytes);
inline constexpr std::size_t text_bytes_looked_at = std::size_t{64} << 10;

}  // namespace consoleart
