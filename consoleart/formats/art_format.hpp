// The console-art formats: libtcod's three and the art scene's; which one a name or a file's bytes call for, their loaders over a file's bytes, REXPaint's parser, and the cells a file's header announces.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <libtcod.hpp>

#include "plain_console.hpp"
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

// How the scene formats are read, beyond what the file says.
struct SceneOptions {
  int columns = 0;                          // 0: SAUCE's width, or the format's own
  scene::Ice ice = scene::Ice::automatic;   // automatic: SAUCE's flag or the format's rule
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


// More layers than any picture has (REXPaint draws at most 9): refused before anything is made for them.
inline constexpr int most_xp_layers = 64;

// What a file's header announces and how many of those cells its bytes hold; known is false when
// the header itself cannot be read.
struct CellCount {
  bool known = false;
  std::int64_t announced = 0;
  std::int64_t present = 0;
  std::int32_t width = 0;  // the size the header gives (the first layer's, for .xp)
  std::int32_t height = 0;
};

// One cell of a REXPaint layer as the file holds it.
struct XpCell {
  std::uint32_t code = 0;  // CP437, as the file gives it
  TCOD_ColorRGB fg{0, 0, 0};
  TCOD_ColorRGB bg{0, 0, 0};
};

// A REXPaint background of 255,0,255 lets the layer below show through that cell.
bool is_transparent(const XpCell& cell);

struct XpLayer {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<XpCell> cells;  // column by column, as the file holds them; fewer when the file ends early
  std::int64_t announced() const;
  // The cell at column x, row y; null when the file ends before it (or outside the layer).
  const XpCell* at(int x, int y) const;
};

// A REXPaint file as parsed. The bytes are gzip (as REXPaint writes them) or the same bytes stored
// plain (as other writers do; libtcod reads both, through zlib's gzopen): a 32-bit little-endian
// version (negative; -1 from libtcod's writer), a 32-bit layer count, then for each layer a 32-bit
// width and height and width x height cells, column by column, each a 32-bit code and foreground and
// background RGB bytes. What follows the announced layers is not read.
struct XpPicture {
  bool compressed = false;
  std::int32_t version = 0;
  std::int32_t layer_count = 0;  // as announced; layers holds those whose header the file holds
  std::vector<XpLayer> layers;
  // Why the bytes give no picture; none when every layer's header is there, the layers are of one
  // size and the stream is sound (the cells of a file that ends early are missing, not a reason).
  Reason problem;
  // The cells the header announces (the layers times the first one's size) and those the file holds.
  CellCount cells() const;
};

// Parses bytes of a REXPaint file once, gzip or plain; never reads past them, never allocates for
// cells the bytes do not hold. An allocation the caller's memory does not allow throws std::bad_alloc.
XpPicture parse_xp(std::string_view bytes);

// The layers composited as REXPaint shows them: a higher layer's cell covers the ones below unless
// it is transparent (background 255,0,255), where the cell below shows through, glyph and all; a
// cell the file ends before is transparent. A cell transparent in every layer is black, code 0, with
// alpha 0 in both colours (the drawn cells are opaque), so that it can be told from a drawn one.
// Null when the console cannot be made; the picture must have no problem and cells on both sides.
tcod::ConsolePtr composite(const XpPicture& picture);
// The same in memory of our own; throws std::bad_alloc when there is none for it.
PlainConsole composite_cells(const XpPicture& picture);

// A cell of a composited .xp picture that is transparent in every layer.
bool is_transparent(const TCOD_ConsoleTile& tile);

// What a loader made of a file: whether it read a picture, why not in its own words (empty when it
// found one, or when the loader is libtcod's, which says nothing or prints), and what the file's
// header announces and its bytes hold.
struct LoadReport {
  bool loaded = false;
  Reason reason;
  CellCount cells;
  // A scene format's picture, when one was read (the console is then left as it was), and the one
  // line that says it is cut short (empty when it is whole).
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
// (TCOD_console_load_asc and TCOD_console_load_apf), reading path, which may resize the console; .xp is parse_xp and composite over the bytes, once. On failure console is as it
// was, but for what libtcod's loaders leave. xp_layer 1 or more takes that layer of a .xp file
// alone (1 is the bottom), read as a picture of one layer; a file without it gives no picture. The
// other formats ignore it. A scene format is scene::parse over the bytes within scene_limits, with
// scene's columns and iCE choice and, when scene.bits is 8 or 9, that cell width; its picture is
// the report's canvas, its problem the reason or the cut line. The console
// must be libtcod's (TCOD_console_new's) for a format that needs_libtcod.
LoadReport load(TCOD_Console& console, const LoadInput& input, Format format, int xp_layer = 0,
                const SceneOptions& scene = {});

// The same, reading the file at path first.
LoadReport load(TCOD_Console& console, const char* path, Format format, int xp_layer = 0,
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

// Counts the cells of a whole file in that format (none known for the scene formats).
CellCount count_cells(std::string_view bytes, Format format);

}  // namespace consoleart
