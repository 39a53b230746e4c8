// The PNG encoder: drawn rows framed as a PNG with text chunks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <libtcod.hpp>

#include "byte_sink.hpp"
#include "canvas_draw.hpp"
#include "display.hpp"
#include "glyphs.hpp"
#include "result.hpp"
#include "scene.hpp"

namespace glyph2png {

struct EncodeOptions {
  int scale = 1;
  // One entry per cell, row by row; 1 makes the whole cell transparent. Empty: every cell opaque.
  std::vector<std::uint8_t> transparent_cells;
  // The glyphs the cells are drawn with; null: the built-in 8 x 8 ones.
  const GlyphSource* glyphs = nullptr;
  // Threads that deflate; 0 picks from the processors. The bytes are the same for every count.
  int threads = 0;
};

// Writes the picture as a PNG: every cell its glyph (a code with none shows its background only)
// in its own colours, each pixel scale x scale. A picture of at most 256 colours
// is indexed, in the smallest bit depth that holds them; otherwise RGB, or RGBA with transparent
// cells. Returns done, or why not: Why::empty for a picture of no cells, Why::refused for a mask
// of another size, Why::output for bytes the sink refused.
consoleart::Status encode_png(const TCOD_Console& picture, const EncodeOptions& options, ByteSink& sink);

// A text chunk: a keyword (Latin-1 letters, 1 to 79) and its text in UTF-8, written as tEXt when
// every character is Latin-1 and as iTXt (UTF-8) otherwise.
struct TextChunk {
  std::string keyword;
  std::string text;
};

// The picture the rows draw, framed as a PNG with the text chunks before its image data, deflated
// on so many threads (0: from the processors). Returns done, or why not (as encode_png).
consoleart::Status encode_rows(const RowSource& rows, const std::vector<TextChunk>& texts, int threads, ByteSink& sink);

// A scene canvas as a PNG drawn as look says, with the text chunks; done, or why not (as encode_png).
consoleart::Status encode_canvas(const consoleart::scene::Canvas& canvas, const CanvasLook& look,
                                 const std::vector<TextChunk>& texts, int threads, ByteSink& sink);

// How long each frame of an animation shows, in seconds: numerator / denominator.
struct FrameDelay {
  std::uint16_t numerator = 0;
  std::uint16_t denominator = 1;
};

// The blink's frames last as long as the VGA shows each of its halves.
inline constexpr FrameDelay blink_frame_delay{consoleart::scene::blink_phase_frames, consoleart::scene::vga_refresh_hz};

// The frames as an animated PNG (APNG) that plays forever, each frame delay long and the whole
// picture: frame 0 is the image data, what a viewer that knows no animation shows. Every frame
// must have the first's layout and palette (Why::refused otherwise); one frame is a still PNG, as
// encode_rows writes it. Done, or why not (as encode_png).
consoleart::Status encode_frames(const std::vector<const RowSource*>& frames, FrameDelay delay,
                                 const std::vector<TextChunk>& texts, int threads, ByteSink& sink);

// How a scene canvas is framed beyond its cells' drawing: stretched as its legacy screen showed
// it (square_pixels: not at all), and whether its blinking cells blink (has_blinking_cells), as
// two frames of blink_frame_delay each, the second with those cells' glyphs hidden.
struct SceneFraming {
  consoleart::scene::Stretch stretch = consoleart::scene::square_pixels;
  bool animate_blink = false;
};

// A scene canvas framed so, as a PNG or an APNG; done, or why not (as encode_png).
consoleart::Status encode_canvas(const consoleart::scene::Canvas& canvas, const CanvasLook& look,
                                 const SceneFraming& framing, const std::vector<TextChunk>& texts, int threads,
                                 ByteSink& sink);

}  // namespace glyph2png
