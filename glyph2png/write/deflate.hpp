// One zlib stream deflated in pieces on several threads, the same bytes for every thread count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "result.hpp"

namespace glyph2png {

// The bytes to deflate: records of the same size (a PNG's pixel rows, say), any run of which the
// source writes on its own, from any thread, into out (count * record_bytes bytes).
struct DeflateSource {
  std::size_t record_bytes = 1;
  std::size_t records = 0;
  // Records this many apart tend to be alike (a row of cells' pixel rows): matches are looked for
  // at every record above up to it, and at its multiples beyond. 1: nothing known.
  std::size_t period = 1;
  std::function<void(std::size_t first, std::size_t count, std::uint8_t* out)> read;
};

// Takes each piece of the zlib stream, in order; false (with errno set) stops the deflate.
using DeflatePiece = std::function<consoleart::Status(const std::uint8_t* bytes, std::size_t size)>;

// Deflates the source as one zlib stream, cut into pieces of whole records by the size of the
// source alone: each piece is matched on its own, reaching back into the 32 KiB before it, and
// the matches are coded in order in blocks that run across the pieces. The bytes coded so far are
// handed on (the first with the zlib header, the last with the checksum) after each piece, when
// there are any. threads: 0 picks from the processors the process may run on. An empty source
// gives one piece, the stream of no bytes. Returns done, or the error a refused piece left in errno
// (Why::output).
consoleart::Status deflate_in_blocks(const DeflateSource& source, int threads, const DeflatePiece& piece);

}  // namespace glyph2png
