// PNG framing: header, palette, text chunks, the rows deflated into image data, the end.
#include "encode.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "big_endian.hpp"
#include "colour_index.hpp"
#include "deflate.hpp"
#include "draw.hpp"
#include "filter.hpp"
#include "stretched_rows.hpp"

namespace glyph2png {
namespace {

struct Span {
  const std::uint8_t* data;
  std::size_t size;
};

// One PNG chunk whose data is the spans one after the other.
consoleart::Status write_chunk(ByteSink& sink, const char* type, std::initializer_list<Span> spans) {
  std::size_t length = 0;
  for (const Span& span : spans) length += span.size;
  std::uint8_t head[8];
  put_be32(head, static_cast<std::uint32_t>(length));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32_z(0, head + 4, 4);
  for (const Span& span : spans) {
    if (span.size > 0) crc = crc32_z(crc, span.data, span.size);
  }
  std::uint8_t tail[4];
  put_be32(tail, static_cast<std::uint32_t>(crc));
  if (consoleart::Status wrote = sink.write(head, sizeof head); !wrote) return wrote;
  for (const Span& span : spans) {
    if (span.size == 0) continue;
    if (consoleart::Status wrote = sink.write(span.data, span.size); !wrote) return wrote;
  }
  return sink.write(tail, sizeof tail);
}

// The palette renumbered by use, the most used colour index 0 (ties keep the drawing's order of
// first appearance; a transparent entry stays 0): a blank row is then zero bytes that run on
// through the rows' filter bytes (None, 0) as one match after another at distance 1, where a
// background of another index leaves every row's filter byte a literal or a match of its own
// (26,386 bytes of image data against ansilove's 10,197 for one scene file whose first colour was
// not its background). Rows that are not indexed are left as they are.
class NumberedByUse {
 public:
  explicit NumberedByUse(const RowSource& rows) : row_bytes_(rows.row_bytes()) {
    const PngLayout& layout = rows.layout();
    if (layout.colour != PngColour::palette) return;
    const int colours = static_cast<int>(rows.palette().size() / 3);
    const std::size_t pixels = static_cast<std::size_t>(layout.width);
    UseOrder order(layout.bit_depth, pixels);
    // Uses counted on one pixel row in use_sample_step, a different glyph row in each row of
    // cells, so that every row of a cell is counted.
    const std::size_t period = std::max<std::size_t>(1, rows.rows_per_cell());
    std::vector<std::uint8_t> row(row_bytes_);
    for (std::size_t y = 0; y < static_cast<std::size_t>(layout.height); ++y) {
      if ((y / period + y % period) % use_sample_step != 0) continue;
      rows.draw(y, 1, row.data());
      order.count(row.data() + 1);
    }
    const std::array<std::uint8_t, largest_palette> new_index = order.numbering(colours, rows.transparent_entry());
    table_ = order.byte_table(new_index);
    palette.resize(rows.palette().size());
    for (int i = 0; i < colours; ++i) {
      std::memcpy(&palette[new_index[static_cast<std::size_t>(i)] * std::size_t{3}], &rows.palette()[i * std::size_t{3}], 3);
    }
    same_ = true;
    for (int i = 0; i < colours; ++i) same_ = same_ && new_index[static_cast<std::size_t>(i)] == i;
    whole_bytes_ = pixels * static_cast<std::size_t>(layout.bit_depth) / 8;
    const int padded_bits = static_cast<int>(pixels * static_cast<std::size_t>(layout.bit_depth) % 8);
    last_byte_pixels_ = static_cast<std::uint8_t>(0xFF00u >> padded_bits);
  }

  // Renumbers count drawn rows in place, the filter bytes and the padding bits kept.
  void apply(std::uint8_t* rows, std::size_t count) const {
    if (same_) return;
    for (std::size_t r = 0; r < count; ++r) {
      std::uint8_t* row = rows + r * row_bytes_ + 1;
      for (std::size_t i = 0; i < whole_bytes_; ++i) row[i] = table_[row[i]];
      if (whole_bytes_ + 1 < row_bytes_) row[whole_bytes_] = table_[row[whole_bytes_]] & last_byte_pixels_;
    }
  }

  std::vector<std::uint8_t> palette;  // three bytes (RGB) an entry, in the new order

 private:
  static constexpr std::size_t use_sample_step = 8;  // pixel rows

  std::size_t row_bytes_;
  std::array<std::uint8_t, 256> table_{};
  bool same_ = true;
  std::size_t whole_bytes_ = 0;
  std::uint8_t last_byte_pixels_ = 0;  // the bits of a padded last byte that hold pixels
};

// A pixel's bytes when the rows may be filtered, 0 when they stay as drawn (filter None). RGB and
// RGBA rows are filtered, each by the filter that suits it, when a sample shows it pays: a photo's
// colours change a little from cell to cell and row to row, and the differences deflate to half
// the bytes, while glyph art in many colours repeats whole glyph rows and cells, as indexed art
// does. Indexed rows stay as drawn: an index's neighbour tells nothing of its value.
std::size_t filtered_pixel_bytes(const PngLayout& layout) {
  if (layout.bit_depth != 8) return 0;
  if (layout.colour == PngColour::rgb) return 3;
  if (layout.colour == PngColour::rgba) return 4;
  return 0;
}

// The text as Latin-1 bytes when every character of the UTF-8 is one, and not a NUL.
bool as_latin1(const std::string& utf8, std::string& latin1) {
  latin1.clear();
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == 0) return false;
    if (c < 0x80) {
      latin1 += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      latin1 += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      return false;
    }
  }
  return true;
}

consoleart::Status write_text(ByteSink& sink, const TextChunk& chunk) {
  static constexpr std::uint8_t separator = 0;
  std::string latin1;
  if (as_latin1(chunk.text, latin1)) {
    return write_chunk(sink, "tEXt",
                       {{reinterpret_cast<const std::uint8_t*>(chunk.keyword.data()), chunk.keyword.size()},
                        {&separator, 1},
                        {reinterpret_cast<const std::uint8_t*>(latin1.data()), latin1.size()}});
  }
  // Keyword, NUL, not compressed (0), method (0), no language tag, NUL, no translated keyword, NUL.
  static constexpr std::uint8_t plain_international[] = {0, 0, 0, 0, 0};
  return write_chunk(sink, "iTXt",
                     {{reinterpret_cast<const std::uint8_t*>(chunk.keyword.data()), chunk.keyword.size()},
                      {plain_international, sizeof plain_international},
                      {reinterpret_cast<const std::uint8_t*>(chunk.text.data()), chunk.text.size()}});
}

// The animation's chunks (APNG): acTL's frame count and plays, fcTL's frame region, delay and
// operations, and the sequence number fcTL and fdAT count together from 0.
constexpr std::size_t animation_control_bytes = 8;
constexpr std::size_t frame_control_bytes = 26;
constexpr std::uint32_t plays_forever = 0;
constexpr std::uint8_t dispose_none = 0;  // the frame stays as drawn when the next comes
constexpr std::uint8_t blend_source = 0;  // the frame's pixels replace the region's

consoleart::Status write_frame_control(ByteSink& sink, std::uint32_t sequence, const PngLayout& layout, FrameDelay delay) {
  std::uint8_t control[frame_control_bytes];
  put_be32(control, sequence);
  put_be32(control + 4, static_cast<std::uint32_t>(layout.width));
  put_be32(control + 8, static_cast<std::uint32_t>(layout.height));
  put_be32(control + 12, 0);  // x offset
  put_be32(control + 16, 0);  // y offset
  control[20] = static_cast<std::uint8_t>(delay.numerator >> 8);
  control[21] = static_cast<std::uint8_t>(delay.numerator);
  control[22] = static_cast<std::uint8_t>(delay.denominator >> 8);
  control[23] = static_cast<std::uint8_t>(delay.denominator);
  control[24] = dispose_none;
  control[25] = blend_source;
  return write_chunk(sink, "fcTL", {{control, sizeof control}});
}

bool same_form(const RowSource& a, const RowSource& b) {
  const PngLayout& x = a.layout();
  const PngLayout& y = b.layout();
  return x.width == y.width && x.height == y.height && x.colour == y.colour && x.bit_depth == y.bit_depth &&
         a.row_bytes() == b.row_bytes() && a.palette() == b.palette() && a.transparent_entry() == b.transparent_entry();
}

}  // namespace

consoleart::Status encode_rows(const RowSource& rows, const std::vector<TextChunk>& texts, int threads, ByteSink& sink) {
  return encode_frames({&rows}, {}, texts, threads, sink);
}

consoleart::Status encode_frames(const std::vector<const RowSource*>& frames, FrameDelay delay,
                                 const std::vector<TextChunk>& texts, int threads, ByteSink& sink) {
  if (frames.empty()) return consoleart::failure(consoleart::Why::empty, "the picture has no cells");
  const RowSource& rows = *frames.front();
  const PngLayout& layout = rows.layout();
  if (layout.width <= 0 || layout.height <= 0) return consoleart::failure(consoleart::Why::empty, "the picture has no cells");
  for (const RowSource* frame : frames) {
    if (!same_form(rows, *frame)) {
      return consoleart::failure(consoleart::Why::refused, "the frames differ in size or colours");
    }
  }
  const bool animated = frames.size() > 1;

  static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::uint8_t header[13];
  put_be32(header, static_cast<std::uint32_t>(layout.width));
  put_be32(header + 4, static_cast<std::uint32_t>(layout.height));
  header[8] = static_cast<std::uint8_t>(layout.bit_depth);
  header[9] = static_cast<std::uint8_t>(layout.colour);
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filtering, no interlace
  if (consoleart::Status wrote = sink.write(signature, sizeof signature); !wrote) return wrote;
  if (consoleart::Status wrote = write_chunk(sink, "IHDR", {{header, sizeof header}}); !wrote) return wrote;
  // The animation is announced before the first image data, or a viewer takes the PNG for a still.
  if (animated) {
    std::uint8_t control[animation_control_bytes];
    put_be32(control, static_cast<std::uint32_t>(frames.size()));
    put_be32(control + 4, plays_forever);
    if (consoleart::Status wrote = write_chunk(sink, "acTL", {{control, sizeof control}}); !wrote) return wrote;
  }
  // One numbering for every frame, as they share the palette: the first frame's uses choose it.
  const NumberedByUse numbered(rows);
  if (layout.colour == PngColour::palette) {
    if (consoleart::Status wrote = write_chunk(sink, "PLTE", {{numbered.palette.data(), numbered.palette.size()}}); !wrote) {
      return wrote;
    }
    if (rows.transparent_entry()) {
      const std::uint8_t alpha = 0;
      if (consoleart::Status wrote = write_chunk(sink, "tRNS", {{&alpha, 1}}); !wrote) return wrote;
    }
  }
  for (const TextChunk& text : texts) {
    if (consoleart::Status wrote = write_text(sink, text); !wrote) return wrote;
  }

  std::uint32_t sequence = 0;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const RowSource& frame = *frames[f];
    // A frame control before the image data makes the image data frame 0 of the animation.
    if (animated) {
      if (consoleart::Status wrote = write_frame_control(sink, sequence++, layout, delay); !wrote) return wrote;
    }
    // Each piece of the zlib stream of the rows is one image-data chunk: IDAT for the first frame,
    // fdAT (its sequence number, then the same bytes) for the others.
    DeflateSource source;
    source.record_bytes = frame.row_bytes();
    source.records = static_cast<std::size_t>(layout.height);
    source.period = frame.rows_per_cell();
    const RowDrawer drawn = [&frame, &numbered](std::size_t first, std::size_t count, std::uint8_t* out) {
      frame.draw(first, count, out);
      numbered.apply(out, count);
    };
    std::size_t pixel_bytes = filtered_pixel_bytes(layout);
    if (pixel_bytes > 0 && !filtering_pays(drawn, source.records, source.record_bytes, pixel_bytes, source.period)) {
      pixel_bytes = 0;
    }
    source.read = pixel_bytes > 0 ? filtered(drawn, source.record_bytes, pixel_bytes) : drawn;
    const consoleart::Status deflated =
        deflate_in_blocks(source, threads, [&sink, &sequence, f](const std::uint8_t* bytes, std::size_t size) {
          if (f == 0) return write_chunk(sink, "IDAT", {{bytes, size}});
          std::uint8_t number[4];
          put_be32(number, sequence++);
          return write_chunk(sink, "fdAT", {{number, sizeof number}, {bytes, size}});
        });
    if (!deflated) return deflated;
  }
  return write_chunk(sink, "IEND", {});
}

consoleart::Status encode_png(const TCOD_Console& picture, const EncodeOptions& options, ByteSink& sink) {
  if (picture.w <= 0 || picture.h <= 0) return consoleart::failure(consoleart::Why::empty, "the picture has no cells");
  if (!options.transparent_cells.empty() &&
      options.transparent_cells.size() != static_cast<std::size_t>(picture.w) * picture.h) {
    return consoleart::failure(consoleart::Why::refused, "the transparency mask does not match the picture");
  }
  const PngRows rows(picture, options.scale, options.transparent_cells,
                     options.glyphs != nullptr ? *options.glyphs : builtin_8x8());
  return encode_rows(rows, {}, options.threads, sink);
}

consoleart::Status encode_canvas(const consoleart::scene::Canvas& canvas, const CanvasLook& look,
                                 const std::vector<TextChunk>& texts, int threads, ByteSink& sink) {
  return encode_canvas(canvas, look, SceneFraming{}, texts, threads, sink);
}

consoleart::Status encode_canvas(const consoleart::scene::Canvas& canvas, const CanvasLook& look,
                                 const SceneFraming& framing, const std::vector<TextChunk>& texts, int threads,
                                 ByteSink& sink) {
  if (canvas.width <= 0 || canvas.height <= 0 ||
      canvas.cells.size() != static_cast<std::size_t>(canvas.width) * canvas.height) {
    return consoleart::failure(consoleart::Why::empty, "the picture has no cells");
  }
  const bool blinks = framing.animate_blink && consoleart::scene::has_blinking_cells(canvas);
  // Both frames drawn by the same code, the second with the blinking cells' glyphs hidden.
  CanvasLook shown = look;
  shown.blink = blinks ? BlinkFrame::shown : BlinkFrame::still;
  CanvasLook hidden = look;
  hidden.blink = BlinkFrame::hidden;
  const CanvasRows shown_rows(canvas, shown);
  std::unique_ptr<const CanvasRows> hidden_rows;
  if (blinks) hidden_rows = std::make_unique<const CanvasRows>(canvas, hidden);
  const bool square = framing.stretch.output_rows == framing.stretch.source_rows;
  const int scale = std::max(1, look.scale);
  const StretchedRows stretched_shown(shown_rows, scale, framing.stretch);
  std::unique_ptr<const StretchedRows> stretched_hidden;
  if (blinks) stretched_hidden = std::make_unique<const StretchedRows>(*hidden_rows, scale, framing.stretch);
  std::vector<const RowSource*> frames;
  frames.push_back(square ? static_cast<const RowSource*>(&shown_rows) : &stretched_shown);
  if (blinks) frames.push_back(square ? static_cast<const RowSource*>(hidden_rows.get()) : stretched_hidden.get());
  return encode_frames(frames, blink_frame_delay, texts, threads, sink);
}

}  // namespace glyph2png
