// The CP437 console font built into the programs: the IBM VGA's glyphs at 8 x 8 and 8 x 16, as bitmaps.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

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

}  // namespace builtin_font
