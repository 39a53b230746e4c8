// A parsed REXPaint picture's layers composited into one console, as REXPaint shows them.
#pragma once

#include <libtcod.hpp>

#include "plain_console.hpp"
#include "xp_parse.hpp"

namespace consoleart {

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

}  // namespace consoleart
