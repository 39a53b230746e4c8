// Looks glyphs up in the generated tables.
#include "builtin_glyphs.hpp"

#include <algorithm>
#include <cstddef>

#include "glyph_table.hpp"

namespace builtin_font {
namespace {

template <typename Entry>
const Entry* find(const Entry* first, std::size_t size, int code) {
  const Entry* last = first + size;
  const Entry* at = std::lower_bound(first, last, code, [](const Entry& entry, int c) { return entry.code < c; });
  return at != last && at->code == code ? at : nullptr;
}

}  // namespace

std::optional<std::array<std::uint8_t, 8>> glyph(int code) {
  const detail::GlyphEntry* entry = find(detail::glyph_table, detail::glyph_table_size, code);
  if (entry == nullptr) return std::nullopt;
  return entry->rows;
}

std::optional<std::array<std::uint8_t, 16>> glyph_8x16(int code) {
  const detail::TallGlyphEntry* entry = find(detail::tall_glyph_table, detail::tall_glyph_table_size, code);
  if (entry == nullptr) return std::nullopt;
  return entry->rows;
}

std::optional<CodePageFont> code_page_font(int code_page, int height) {
  for (std::size_t i = 0; i < detail::code_page_font_table_size; ++i) {
    const detail::CodePageFontEntry& entry = detail::code_page_font_table[i];
    if (entry.code_page == code_page && entry.height == height) return CodePageFont{code_page, height, entry.rows};
  }
  return std::nullopt;
}

std::vector<CodePageFont> code_page_fonts() {
  std::vector<CodePageFont> fonts;
  for (std::size_t i = 0; i < detail::code_page_font_table_size; ++i) {
    const detail::CodePageFontEntry& entry = detail::code_page_font_table[i];
    fonts.push_back({entry.code_page, entry.height, entry.rows});
  }
  return fonts;
}

}  // namespace builtin_font
