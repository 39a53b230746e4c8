// Where a cell's glyph comes from: the built-in 1-bit glyphs or a tileset sheet the user brings.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <libtcod.hpp>

#include "result.hpp"

namespace glyph2png {

// The tallest 1-bit glyph a source may have.
inline constexpr int tallest_coverage_rows = 32;
using CoverageRows = std::array<std::uint8_t, tallest_coverage_rows>;

// The glyphs every cell is drawn with, a cell width() x height() pixels. Either coverage glyphs,
// 8 pixels wide, one byte a row (most significant bit leftmost), lit pixels in the foreground and
// the rest in the background; or colour tiles, RGBA, tinted by the foreground and laid over the
// background by their alpha. Codes 0-255 are CP437, higher codes Unicode. Read-only once made, so
// any thread may draw with it.
class GlyphSource {
 public:
  using CoverageOf = std::function<bool(int code, CoverageRows& rows)>;

  // Coverage glyphs of height rows from glyph_of, which fills the rows of a code and says whether
  // there is a glyph for it.
  GlyphSource(int height, CoverageOf glyph_of);
  // Colour tiles from a tileset loaded with the CP437 character map.
  explicit GlyphSource(tcod::TilesetPtr tileset);

  int width() const { return width_; }
  int height() const { return height_; }
  bool coverage() const { return tileset_ == nullptr; }

  // Coverage glyphs only: fills rows with the glyph of code; false (and rows blank) when it has none.
  bool coverage_of(int code, CoverageRows& rows) const;
  // Colour tiles only: the width() x height() pixels of code's tile, row by row; nullptr when the
  // sheet has none for it (libtcod draws the background alone there).
  const TCOD_ColorRGBA* tile_of(int code) const;

 private:
  int width_;
  int height_;
  CoverageOf coverage_of_;
  std::shared_ptr<TCOD_Tileset> tileset_;
};

// The built-in 8 x 8 glyphs, and the built-in 8 x 16 VGA glyphs.
const GlyphSource& builtin_8x8();
const GlyphSource& builtin_8x16();

// A built-in font by the name SAUCE gives it ("IBM VGA", "IBM EGA 850", "IBM VGA50 866", any case),
// or "8x14" (CP437's 8 x 14, as "IBM EGA"): the code page's glyphs for codes 0-255, and for CP437's
// fonts its characters above 255 by their Unicode too. Why::refused, naming the fonts built in,
// for a name of SAUCE's whose font is not built in.
consoleart::Result<std::shared_ptr<const GlyphSource>> builtin_named(const std::string& name);

// Whether the name is one load_font gives built-in glyphs for: 8x8, 8x14, 8x16, or a SAUCE font name
// ("IBM ...", "Amiga ...", "C64 ...", "Atari ...") that is no file.
bool names_builtin_font(const std::string& name);

// The largest sheet taken: the RGBA pixels it decodes to may need at most this many bytes.
inline constexpr std::uint64_t largest_sheet_bytes = std::uint64_t{1} << 30;

// A font by its name on the command line: "8x8", "8x16", a built-in font by name (builtin_named), or
// the path of a PNG sheet of 16 x 16 CP437 tiles. Returns its glyphs, or the one-line reason it cannot be used (Why::system when the
// sheet cannot be read or libtcod cannot be loaded, Why::refused for a file that is no such sheet).
// A sheet's header is checked (a PNG, whole tiles, at most largest_sheet_bytes decoded) before
// libtcod's loader reads it.
consoleart::Result<std::shared_ptr<const GlyphSource>> load_font(const std::string& name);

}  // namespace glyph2png
