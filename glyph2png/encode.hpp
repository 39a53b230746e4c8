// The PNG encoder: a console drawn straight from the built-in 8 x 8 glyphs into PNG rows, indexed when the colours allow, deflated in stripes on several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <libtcod.hpp>

namespace glyph2png {

// Where the encoded bytes go, in order; false (with errno set) when they could not go.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool write(const void* bytes, std::size_t size) = 0;
};

// Writes everything to a file descriptor, retrying short writes.
class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  bool write(const void* bytes, std::size_t size) override;

 private:
  int fd_;
};

// Collects everything in memory.
class MemorySink : public ByteSink {
 public:
  bool write(const void* bytes, std::size_t size) override;
  std::vector<std::uint8_t> bytes;
};

// The PNG colour types the encoder writes.
enum class PngColour : std::uint8_t { palette = 3, rgb = 2, rgba = 6 };

struct EncodeOptions {
  int scale = 1;
  // One entry per cell, row by row; 1 makes the whole cell transparent. Empty: every cell opaque.
  std::vector<std::uint8_t> transparent_cells;
  // Threads that deflate; 0 picks from the processors. The bytes are the same for every count.
  int threads = 0;
};

// What encode_png chose for the picture.
struct PngLayout {
  int width = 0;
  int height = 0;
  PngColour colour = PngColour::rgb;
  int bit_depth = 8;
  int colours = 0;  // distinct colours shown (a transparent pixel counts as one), up to 257
};

// Writes the picture as a PNG: every cell its built-in glyph (a code with none shows its
// background only) in its own colours, each pixel scale x scale. A picture of at most 256 colours
// is indexed, in the smallest bit depth that holds them; otherwise RGB, or RGBA with transparent
// cells. Returns an empty text, or why it failed.
std::string encode_png(const TCOD_Console& picture, const EncodeOptions& options, ByteSink& sink,
                       PngLayout* layout = nullptr);

}  // namespace glyph2png
