// The glyph tables that tools/fontgen writes at build time; builtin_font's own, not part of its interface.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace builtin_font::detail {

struct GlyphEntry {
  int code;                          // console code: 0-255 CP437, above that Unicode
  std::array<std::uint8_t, 8> rows;  // top row first, bit 7 the leftmost pixel
};

struct TallGlyphEntry {
  int code;
  std::array<std::uint8_t, 16> rows;
};

// A code page's 256 glyphs at one height: glyph g's row y at rows[g * height + y].
struct CodePageFontEntry {
  int code_page;
  int height;
  const std::uint8_t* rows;
};

// Each sorted by code, each code once: 8 x 8 glyphs, and 8 x 16 ones.
extern const GlyphEntry glyph_table[];
extern const std::size_t glyph_table_size;
extern const TallGlyphEntry tall_glyph_table[];
extern const std::size_t tall_glyph_table_size;
// Sorted by code page, then height.
extern const CodePageFontEntry code_page_font_table[];
extern const std::size_t code_page_font_table_size;

}  // namespace builtin_font::detail
