// The font a scene file's SAUCE record names: built in, from the user's font folder, or the VGA's.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"
#include "scene.hpp"

namespace consoleart {

// How a font file is read, by path (the library reads with fonts::read_font_file).
using FontFileReader = std::function<Result<scene::Font>(const std::string& path)>;

// An "IBM ..." name as SAUCE writes it: the mode ("VGA", "VGA50", "VGA25G", "EGA", "EGA43"), the
// glyph height it implies (16, 8, 19, 14, 8) and the code page after it ("" for none, which is 437).
struct IbmFontName {
  std::string mode;
  int height = 16;
  std::string code_page;
};

// The name read as an IBM font's, in any case and with spaces around it; nullopt for any other name.
std::optional<IbmFontName> ibm_font_name(std::string_view name);

// The built-in font of exactly that IBM name (its code page at its height), or nullopt when it is not
// carried. "IBM VGA" is the 8 x 16 CP437 font.
std::optional<scene::Font> builtin_named_font(std::string_view name);

// Every IBM name whose font is built in, each code page at each height ("IBM VGA", "IBM VGA50",
// "IBM EGA", "IBM VGA 850", "IBM EGA 850", "IBM VGA50 850", ...).
std::vector<std::string> builtin_font_names();

// The file name a font is looked for under in the user's folder, without its extension: the name in
// lower case, each run of other characters than letters, digits and '+' one '-', '+' as "-plus"
// ("Amiga Topaz 1+" -> "amiga-topaz-1-plus", "Amiga P0T-NOoDLE" -> "amiga-p0t-noodle").
std::string font_file_stem(std::string_view name);

// The extensions tried after the stem, in order.
inline constexpr const char* font_file_extensions[] = {".psf", ".psf.gz", ".f16", ".f14", ".f08"};

// The user's font folder: $XDG_DATA_HOME/glyph2png/fonts, else $HOME/.local/share/glyph2png/fonts;
// empty when neither variable is set to an absolute path.
std::string user_font_folder();

// What a SAUCE font name comes to.
struct NamedFont {
  // The glyphs to draw with; nullopt for the built-in VGA 8 x 16 (FontKind::builtin_vga_8x16).
  std::optional<scene::Font> font;
  // One line for the user when the font drawn is not of the name (no trailing full stop); else empty.
  std::string warning;
};

// The font of name, in this order: the font built in for it; a file for it in folder (read with
// read); the built-in fonts of its fallbacks: another height of its code page ("50", "25G" or "43"
// dropped, EGA for VGA and VGA for EGA), then code page 437's; for another name ("Amiga Topaz 1+"),
// the file of the name without its '+'. Otherwise the VGA 8 x 16. A fallback that leaves the code
// page asked for, or a name found nowhere, says so in the warning, which names the font asked for.
// An empty name, "IBM VGA" and "IBM VGA 437" are the VGA 8 x 16, with nothing to say.
NamedFont named_font(std::string_view name, const std::string& folder, const FontFileReader& read);

// Fills canvas's font with the one its SAUCE record names (a character or BinaryText record's
// TInfoS), when the file brings no font of its own and the name is not the VGA 8 x 16's. Returns
// named_font's warning.
std::string apply_named_font(scene::Canvas& canvas, const std::string& folder, const FontFileReader& read);

}  // namespace consoleart
