// The console fonts built into the programs: the IBM VGA's glyphs of CP437 and other code pages, as bitmaps.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace builtin_font {

// Pixels a side of an 8 x 8 glyph, and the height of an 8 x 16 one.
inline constexpr int cell_pixels = 8;
inline constexpr int tall_cell_height = 16;

// The 8 x 8 glyph of a console code: 0-255 are CP437, higher codes Unicode; rows top to bottom,
// most significant bit leftmost; nullopt when the font has none.
std::optional<std::array<std::uint8_t, 8>> glyph(int code);

// The 8 x 16 glyph of a console code, likewise: every CP437 code 0-255, and above 255 the Unicode
// characters that code page 437 has (each the glyph of its CP437 code).
std::optional<std::array<std::uint8_t, 16>> glyph_8x16(int code);

// A code page's font in code-page order, built in from Debian's console fonts: 256 glyphs 8 pixels
// wide, glyph g's row y at rows[g * height + y] (bit 7 leftmost).
struct CodePageFont {
  int code_page = 0;
  int height = 0;
  const std::uint8_t* rows = nullptr;
};

// The font of that code page and height (8, 14 or 16 rows), or nullopt when none is built in.
// Code page 437's are the glyphs of glyph() and glyph_8x16() for codes 0-255, and an 8 x 14 set.
std::optional<CodePageFont> code_page_font(int code_page, int height);

// Every font built in, by code page and then height.
std::vector<CodePageFont> code_page_fonts();

}  // namespace builtin_font
