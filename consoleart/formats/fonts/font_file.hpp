// Console fonts from files: PSF1, PSF2 (either gzip-compressed) and raw DOS fonts, checked strictly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "result.hpp"
#include "scene.hpp"

namespace consoleart::fonts {

// The most bytes a font file may hold, compressed or not, and the most a compressed one may
// inflate to: far more than 512 glyphs of 32 rows and a Unicode table need.
inline constexpr std::size_t largest_font_file_bytes = std::size_t{1} << 20;

// A font from a file's bytes: PSF1 (256 or 512 glyphs), PSF2 (256 or 512 glyphs at most 8 pixels
// wide, narrower ones left-aligned), either one gzip-compressed, or a raw DOS font (.F08, .F14,
// .F16: 256 glyphs 8 pixels wide, one byte a row, as tall as the size / 256 gives, 1 to 32 rows).
// shown_name names the font in the reason (Why::refused) when the bytes are no such font.
consoleart::Result<scene::Font> parse_font(const std::uint8_t* data, std::size_t size, const std::string& shown_name);

// The font in the file at path, read whole (at most largest_font_file_bytes) and parsed by
// parse_font. Why::system when it cannot be opened or read, Why::refused when it is no such font.
consoleart::Result<scene::Font> read_font_file(const std::string& path);

}  // namespace consoleart::fonts
