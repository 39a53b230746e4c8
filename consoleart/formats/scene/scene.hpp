// The BBS art scene's formats read from bytes into cells, with no I/O and no libtcod.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace consoleart::scene {

// ANSI, PCBoard, BIN, XBin, ArtWorx ADF, iCE Draw IDF and TundraDraw; a SAUCE record may end any.
enum class Format : std::uint8_t { unknown, ansi, pcboard, bin, xbin, adf, idf, tundra };

// The word a user gives the format ("ansi", "pcboard", "bin", "xbin", "adf", "idf", "tundra").
const char* name_of(Format format);

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
  friend bool operator!=(Rgb a, Rgb b) { return !(a == b); }
};

// One character cell as the artist saw it: colours already resolved (bold, iCE, palette).
// blink marks a cell the hardware would blink (its background stays dark); a still picture shows
// the glyph.
struct Cell {
  std::uint16_t glyph = ' ';  // 0..255, or 0..511 with a 512-glyph font
  Rgb fg{0xAA, 0xAA, 0xAA};
  Rgb bg{};
  bool blink = false;
  friend bool operator==(const Cell& a, const Cell& b) {
    return a.glyph == b.glyph && a.fg == b.fg && a.bg == b.bg && a.blink == b.blink;
  }
};

// A font of the file's own: 8 px wide rows, one byte a row, high bit left.
struct Font {
  int height = 16;        // 1..32
  int glyph_count = 256;  // 256 or 512
  std::vector<std::uint8_t> rows;  // glyph_count x height bytes, glyph g's row y at g * height + y
};

enum class FontKind : std::uint8_t { builtin_vga_8x16, file };

enum class Aspect : std::uint8_t { unspecified, legacy, square };

// SAUCE's record and comments. Text fields are CP437 bytes, cut at a NUL, trailing spaces dropped
// (cp437_to_utf8 turns them into text).
struct Sauce {
  bool present = false;
  std::string version, title, author, group, date;  // date: CCYYMMDD as written
  std::uint32_t file_size = 0;                      // as written; often wrong, never used
  std::uint8_t data_type = 0, file_type = 0;
  std::array<std::uint16_t, 4> tinfo{};
  std::uint8_t flags = 0;
  std::string font_name;
  std::vector<std::string> comments;

  // Whether TFlags apply: a record of the character types ASCII, ANSI, ANSImation, or BinaryText.
  bool has_flags() const;
  // The TFlags meanings, where they apply.
  bool ice() const;
  int cell_width() const;  // 9 when the flags ask for a 9-pixel font, else 8
  Aspect aspect() const;
};

// The record found at the end of a file, and where the art before it ends (the EOF byte excluded).
struct SauceSplit {
  Sauce sauce;
  std::size_t art_size = 0;
};
SauceSplit split_sauce(const std::uint8_t* data, std::size_t size);

std::string cp437_to_utf8(std::string_view cp437);

// Why a file gives no picture, or why the picture is cut short, is a consoleart::Reason of the
// codes empty to data_short.
using consoleart::Reason;
using consoleart::Why;

// Memory bound, whatever the file says. Cells are 10 bytes; the cell store can hold up to twice
// its size while it grows.
struct Limits {
  int max_columns = 4096;
  std::size_t max_cells = std::size_t{16} << 20;
};
// The ceiling a caller's limits are clamped to (about 640 MB of cells at the worst).
inline constexpr int hard_max_columns = 65535;
inline constexpr std::size_t hard_max_cells = std::size_t{32} << 20;

enum class Ice : std::uint8_t { automatic, on, off };

// Where a glyph written in the last column leaves the cursor. dos: on the next row at once, so a
// full row then CR LF leaves an empty row. terminal (xterm's deferred wrap): in the last column
// with a wrap pending, which the next glyph takes and CR, LF, a cursor move or an erase cancels.
// automatic: terminal for an ANSI file read as UTF-8 or one that uses xterm's 256 or 24-bit
// colours, dos for the rest.
enum class Wrap : std::uint8_t { automatic, dos, terminal };

struct Options {
  Format format = Format::unknown;  // unknown: sniffed from the bytes and file_name
  std::string_view file_name;       // only its extension is looked at
  int columns = 0;                  // 0: SAUCE's width, else the format's own (80, or 160 for BIN)
  Ice ice = Ice::automatic;         // automatic: SAUCE's flag, the format's rule, or ?33h
  Wrap wrap = Wrap::automatic;      // automatic: from the file's colours and encoding (ANSI)
  Limits limits;
};

// Built-in VGA colours in attribute order (0 black, 1 blue, ... 15 white).
const std::array<Rgb, 16>& vga_palette();
// xterm's 256 colours: the 16 VGA ones in ANSI order, the 6x6x6 cube, the 24 greys.
Rgb xterm_colour(int index);

struct Canvas {
  Format format = Format::unknown;
  int width = 0;
  int height = 0;
  std::vector<Cell> cells;  // row-major, width x height

  FontKind font_kind = FontKind::builtin_vga_8x16;
  Font font;                // meaningful when font_kind is file
  int cell_width = 8;       // 9: draw the ninth column by ninth_column_repeats
  std::array<Rgb, 16> palette = vga_palette();
  bool ice = false;         // 16 backgrounds, no blink
  Sauce sauce;

  const Cell& at(int x, int y) const { return cells[static_cast<std::size_t>(y) * width + x]; }
  // Every cell's glyph is below this.
  int glyph_count() const { return font_kind == FontKind::file ? font.glyph_count : 256; }
};

// In 9-pixel mode the ninth column repeats the eighth for the joining glyphs C0-DF, and is
// background for all others.
inline bool ninth_column_repeats(int glyph) {
  const int code = glyph & 0xFF;
  return code >= 0xC0 && code <= 0xDF;
}
// A glyph row widened to nine pixels: bit 8 the leftmost pixel, bit 0 the ninth.
inline std::uint16_t ninth_column_row(std::uint8_t row, int glyph) {
  return static_cast<std::uint16_t>((row << 1) | (ninth_column_repeats(glyph) ? (row & 1) : 0));
}

struct ParseResult {
  Canvas canvas;    // empty when failure is set
  Reason failure;  // the file gives no picture
  Reason cut;      // a picture, cut short
  bool ok() const { return !failure; }
};

// The format by the first bytes (XBin, TundraDraw, IDF signatures), then SAUCE's data and file
// types, then the name's extension (.ans .asc .diz .nfo .ice .bin .xb .adf .idf .pcb .tnd); text
// that is none of these is ANSI.
Format sniff(const std::uint8_t* data, std::size_t size, std::string_view file_name = {});
Format format_from_name(std::string_view file_name);

// Reads the bytes as options.format (or the sniffed format). Never throws for any input except
// std::bad_alloc, never reads outside [data, data + size), and allocates within options.limits.
ParseResult parse(const std::uint8_t* data, std::size_t size, const Options& options = {});

}  // namespace consoleart::scene
