// REXPaint's .xp files parsed, gzip or plain, into their layers as the file holds them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <libtcod/color.h>

#include "cell_count.hpp"
#include "result.hpp"

namespace consoleart {

// More layers than any picture has (REXPaint draws at most 9): refused before anything is made for them.
inline constexpr int most_xp_layers = 64;

// One cell of a REXPaint layer as the file holds it.
struct XpCell {
  std::uint32_t code = 0;  // CP437, as the file gives it
  TCOD_ColorRGB fg{0, 0, 0};
  TCOD_ColorRGB bg{0, 0, 0};
};

// A REXPaint background of 255,0,255 lets the layer below show through that cell.
bool is_transparent(const XpCell& cell);

struct XpLayer {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<XpCell> cells;  // column by column, as the file holds them; fewer when the file ends early
  std::int64_t announced() const;
  // The cell at column x, row y; null when the file ends before it (or outside the layer).
  const XpCell* at(int x, int y) const;
};

// A REXPaint file as parsed. The bytes are gzip (as REXPaint writes them) or the same bytes stored
// plain (as other writers do; libtcod reads both, through zlib's gzopen): a 32-bit little-endian
// version (negative; -1 from libtcod's writer), a 32-bit layer count, then for each layer a 32-bit
// width and height and width x height cells, column by column, each a 32-bit code and foreground and
// background RGB bytes. What follows the announced layers is not read.
struct XpPicture {
  bool compressed = false;
  std::int32_t version = 0;
  std::int32_t layer_count = 0;  // as announced; layers holds those whose header the file holds
  std::vector<XpLayer> layers;
  // Why the bytes give no picture; none when every layer's header is there, the layers are of one
  // size and the stream is sound (the cells of a file that ends early are missing, not a reason).
  // The layers read before the problem stay, so that their cells can still be counted.
  Reason problem;
  // The gzip stream ends before its end: cells are missing, or, when every cell is there, the
  // check that zlib makes of the whole (its CRC-32 and length) is cut off and cannot be made.
  bool stream_cut = false;
  // The cells the header announces (the layers times the first one's size) and those the file holds.
  CellCount cells() const;
};

// Parses bytes of a REXPaint file once, gzip or plain; never reads past them, never allocates for
// cells the bytes do not hold. An allocation the caller's memory does not allow throws std::bad_alloc.
XpPicture parse_xp(std::string_view bytes);

}  // namespace consoleart
