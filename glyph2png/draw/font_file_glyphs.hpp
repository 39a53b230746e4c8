// Console font files as coverage glyphs: PSF1, PSF2 (gzip-compressed or not) and raw DOS fonts.
#pragma once

#include <memory>
#include <string>

#include "glyphs.hpp"
#include "result.hpp"

namespace glyph2png {

// Whether -f's name is a console font file rather than a tileset sheet. By its first bytes: a
// PNG's signature is a sheet, PSF1's, PSF2's or gzip's magic a font; with none of them, by its
// extension (.psf, .psfu, either with .gz, or a raw font's .f08, .f14, .f16; in any case). A file
// that cannot be opened is told by its extension alone, so that its reader says why.
bool is_font_file(const std::string& path);

// The glyphs of the console font at path: coverage, 8 pixels wide (narrower glyphs left-aligned),
// as tall as the font's, code g drawn with glyph g; codes at or past the font's 256 or 512 glyphs
// draw nothing. Why::system when it cannot be read, Why::refused when it is no font to draw with.
consoleart::Result<std::shared_ptr<const GlyphSource>> load_font_file(const std::string& path);

}  // namespace glyph2png
