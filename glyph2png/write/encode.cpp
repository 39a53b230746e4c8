// PNG framing: the signature, the header, the palette and its transparent entry, the drawn rows deflated into image-data chunks, the end.
#include "encode.hpp"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "deflate.hpp"
#include "draw.hpp"

namespace glyph2png {
namespace {

void put_be32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

struct Span {
  const std::uint8_t* data;
  std::size_t size;
};

// One PNG chunk whose data is the spans one after the other.
bool write_chunk(ByteSink& sink, const char* type, std::initializer_list<Span> spans) {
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
  if (!sink.write(head, sizeof head)) return false;
  for (const Span& span : spans) {
    if (span.size > 0 && !sink.write(span.data, span.size)) return false;
  }
  return sink.write(tail, sizeof tail);
}

consoleart::Reason write_failure() {
  return consoleart::failure(consoleart::Why::output, std::strerror(errno != 0 ? errno : EIO));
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

bool write_text(ByteSink& sink, const TextChunk& chunk) {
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

}  // namespace

consoleart::Status encode_rows(const RowSource& rows, const std::vector<TextChunk>& texts, int threads, ByteSink& sink) {
  const PngLayout& layout = rows.layout();
  if (layout.width <= 0 || layout.height <= 0) return consoleart::failure(consoleart::Why::empty, "the picture has no cells");

  static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::uint8_t header[13];
  put_be32(header, static_cast<std::uint32_t>(layout.width));
  put_be32(header + 4, static_cast<std::uint32_t>(layout.height));
  header[8] = static_cast<std::uint8_t>(layout.bit_depth);
  header[9] = static_cast<std::uint8_t>(layout.colour);
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filtering, no interlace
  errno = 0;
  if (!sink.write(signature, sizeof signature) || !write_chunk(sink, "IHDR", {{header, sizeof header}})) {
    return write_failure();
  }
  if (layout.colour == PngColour::palette) {
    if (!write_chunk(sink, "PLTE", {{rows.palette().data(), rows.palette().size()}})) return write_failure();
    if (rows.transparent_entry()) {
      const std::uint8_t alpha = 0;
      if (!write_chunk(sink, "tRNS", {{&alpha, 1}})) return write_failure();
    }
  }
  for (const TextChunk& text : texts) {
    if (!write_text(sink, text)) return write_failure();
  }

  // Each piece of the zlib stream of the rows is one image-data chunk.
  DeflateSource source;
  source.record_bytes = rows.row_bytes();
  source.records = static_cast<std::size_t>(layout.height);
  source.period = rows.rows_per_cell();
  source.read = [&rows](std::size_t first, std::size_t count, std::uint8_t* out) { rows.draw(first, count, out); };
  const consoleart::Status deflated = deflate_in_blocks(source, threads, [&sink](const std::uint8_t* bytes, std::size_t size) {
    return write_chunk(sink, "IDAT", {{bytes, size}});
  });
  if (!deflated) return deflated;
  if (!write_chunk(sink, "IEND", {})) return write_failure();
  return {};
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
  if (canvas.width <= 0 || canvas.height <= 0 ||
      canvas.cells.size() != static_cast<std::size_t>(canvas.width) * canvas.height) {
    return consoleart::failure(consoleart::Why::empty, "the picture has no cells");
  }
  const CanvasRows rows(canvas, look);
  return encode_rows(rows, texts, threads, sink);
}

}  // namespace glyph2png
