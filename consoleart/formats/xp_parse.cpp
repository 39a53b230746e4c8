// REXPaint's .xp bytes, gzip or plain, parsed into layers without reading or allocating past them.
#include "xp_parse.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "header_fields.hpp"

namespace consoleart {
namespace {

using detail::gzip_signature;
using detail::little_endian;

// Bytes of one cell: a 32-bit code and two RGB colours.
constexpr std::size_t xp_cell_bytes = 10;

// Of what a gzip stream holds after the announced layers, at most this much is inflated, to find
// damage (libtcod's zlib refuses a stream whose check fails); the rest is not looked at.
constexpr std::size_t xp_trailing_bytes_checked = std::size_t{1} << 20;

// The bytes inside a .xp file, read front to back: a gzip stream inflated a piece at a time (as
// zlib's gzread does: members one after the other, anything after them that is no gzip member
// ignored), or plain bytes as they are.
class XpStream {
 public:
  explicit XpStream(std::string_view bytes)
      : compressed_(bytes.substr(0, gzip_signature.size()) == gzip_signature), plain_(bytes) {
    if (!compressed_) return;
    if (inflateInit2(&stream_, 15 + 16) != Z_OK) throw std::bad_alloc();
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream_.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size(), UINT_MAX));
  }
  ~XpStream() {
    if (compressed_) inflateEnd(&stream_);
  }
  XpStream(const XpStream&) = delete;
  XpStream& operator=(const XpStream&) = delete;

  bool compressed() const { return compressed_; }
  const Reason& damage() const { return damage_; }
  // The bytes end inside the gzip stream: its data, or its check (CRC-32 and length) after it.
  bool cut() const { return cut_; }

  // Reads up to size bytes; fewer only at the end of the data (or of what inflates).
  std::size_t read(unsigned char* into, std::size_t size) {
    if (!compressed_) {
      const std::size_t got = std::min(size, plain_.size());
      std::memcpy(into, plain_.data(), got);
      plain_.remove_prefix(got);
      return got;
    }
    stream_.next_out = into;
    stream_.avail_out = static_cast<uInt>(size);
    while (stream_.avail_out > 0 && !ended_) {
      const int result = inflate(&stream_, Z_NO_FLUSH);
      if (result == Z_OK) continue;
      if (result == Z_STREAM_END) {
        // Another member follows, or the stream is done.
        const std::string_view rest{reinterpret_cast<const char*>(stream_.next_in), stream_.avail_in};
        if (rest.substr(0, gzip_signature.size()) == gzip_signature && inflateReset(&stream_) == Z_OK) continue;
        ended_ = true;
      } else if (result == Z_BUF_ERROR) {
        ended_ = true;  // the input ends in the middle of the stream: a file cut short
        cut_ = true;
      } else if (result == Z_MEM_ERROR) {
        throw std::bad_alloc();
      } else {
        ended_ = true;
        damage_ = failure(Why::damaged_stream, std::string{"the gzip stream is damaged ("} +
                                                   (stream_.msg != nullptr ? stream_.msg : "no detail") + ")");
      }
    }
    return size - stream_.avail_out;
  }

  // Inflates and drops up to size more bytes, so that damage there is found.
  void skip(std::size_t size) {
    unsigned char buffer[1 << 14];
    while (size > 0 && compressed_ && !ended_) size -= read(buffer, std::min(size, sizeof buffer));
  }

 private:
  bool compressed_;
  std::string_view plain_;
  z_stream stream_{};
  bool ended_ = false;
  bool cut_ = false;
  Reason damage_;
};

std::string size_text(std::int32_t width, std::int32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// A layer's cells, read a block at a time until the layer is whole or the bytes end.
void read_cells(XpStream& stream, XpLayer& layer) {
  const std::int64_t wanted = layer.announced();
  unsigned char block[xp_cell_bytes * 4096];
  while (static_cast<std::int64_t>(layer.cells.size()) < wanted) {
    const std::int64_t left = wanted - static_cast<std::int64_t>(layer.cells.size());
    const std::size_t cells = static_cast<std::size_t>(std::min<std::int64_t>(left, sizeof block / xp_cell_bytes));
    const std::size_t got = stream.read(block, cells * xp_cell_bytes) / xp_cell_bytes;
    for (std::size_t i = 0; i < got; ++i) {
      const unsigned char* at = block + i * xp_cell_bytes;
      layer.cells.push_back({static_cast<std::uint32_t>(little_endian(at)), {at[4], at[5], at[6]}, {at[7], at[8], at[9]}});
    }
    if (got < cells) return;
  }
}

}  // namespace

bool is_transparent(const XpCell& cell) { return cell.bg.r == 255 && cell.bg.g == 0 && cell.bg.b == 255; }

std::int64_t XpLayer::announced() const { return detail::cells_of(width, height); }

const XpCell* XpLayer::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
  const std::int64_t index = std::int64_t{x} * height + y;
  return index < static_cast<std::int64_t>(cells.size()) ? &cells[static_cast<std::size_t>(index)] : nullptr;
}

CellCount XpPicture::cells() const {
  if (layers.empty()) return {};
  const XpLayer& first = layers.front();
  CellCount count{true, detail::saturating_product(first.announced(), std::clamp(layer_count, 0, most_xp_layers)), 0,
                  first.width, first.height};
  for (const XpLayer& layer : layers) count.present += static_cast<std::int64_t>(layer.cells.size());
  count.present = std::min(count.present, count.announced);
  return count;
}

XpPicture parse_xp(std::string_view bytes) {
  XpPicture picture;
  XpStream stream(bytes);
  picture.compressed = stream.compressed();
  // The stream's damage, when there is some, is why a header or the cells are missing.
  const auto problem = [&](Why why, std::string text) {
    picture.problem = stream.damage() ? stream.damage() : failure(why, std::move(text));
  };
  unsigned char header[8];
  if (stream.read(header, sizeof header) < sizeof header) {
    problem(Why::header_cut, "the file ends inside its header");
    return picture;
  }
  picture.version = little_endian(header);
  picture.layer_count = little_endian(header + 4);
  if (picture.layer_count < 1 || picture.layer_count > most_xp_layers) {
    problem(Why::layer_count, "the file announces " + std::to_string(picture.layer_count) + " layers");
    return picture;
  }
  for (int i = 0; i < picture.layer_count; ++i) {
    if (stream.read(header, sizeof header) < sizeof header) {
      problem(Why::layer_header_cut, "the file ends before the header of layer " + std::to_string(i + 1) + " of " +
                                         std::to_string(picture.layer_count));
      return picture;
    }
    picture.layers.push_back({little_endian(header), little_endian(header + 4), {}});
    read_cells(stream, picture.layers.back());
  }
  const XpLayer& first = picture.layers.front();
  for (const XpLayer& layer : picture.layers) {
    if (layer.width != first.width || layer.height != first.height) {
      picture.problem = failure(Why::layers_differ, "its layers differ in size (" + size_text(first.width, first.height) +
                                                        " and " + size_text(layer.width, layer.height) + ")");
      return picture;
    }
  }
  stream.skip(xp_trailing_bytes_checked);
  picture.stream_cut = stream.cut();
  if (stream.damage()) {
    picture.problem = stream.damage();
  } else if (first.width < 1 || first.height < 1) {
    picture.problem = failure(Why::no_cells, "the file holds no cells (its header gives " +
                                                 size_text(first.width, first.height) + ")");
  }
  return picture;
}

}  // namespace consoleart
