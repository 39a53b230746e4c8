// Drawing cells straight from the built-in glyph bitmaps into PNG rows, and deflating fixed stripes of rows in parallel into one zlib stream.
#include "encode.hpp"

#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "builtin_font.hpp"

namespace glyph2png {

bool FdSink::write(const void* bytes, std::size_t size) {
  const auto* at = static_cast<const std::uint8_t*>(bytes);
  while (size > 0) {
    const ssize_t wrote = ::write(fd_, at, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    at += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

bool MemorySink::write(const void* data, std::size_t size) {
  const auto* at = static_cast<const std::uint8_t*>(data);
  bytes.insert(bytes.end(), at, at + size);
  return true;
}

namespace {

constexpr int cell = builtin_font::cell_pixels;
using GlyphRows = std::array<std::uint8_t, cell>;

// A picture is cut into about this many stripes of rows, each of this many bytes before deflate at
// the least and at the most: small pictures still spread over the threads, large ones hold little
// memory per stripe. The cut depends on the picture alone, so every byte of the PNG does too, and
// never the number of threads.
constexpr std::size_t stripes_per_picture = 32;
constexpr std::size_t smallest_stripe_bytes = 64 * 1024;
constexpr std::size_t largest_stripe_bytes = 256 * 1024;
// Each stripe starts with the last window of the rows before it as deflate's dictionary, so the
// stripes compress as one stream would.
constexpr std::size_t deflate_window_bytes = 32768;
// Level 6 with the default strategy: on random CP437 cells, level 9 takes twice the time for 1.5 %
// fewer bytes, and levels 1 to 5, Z_FILTERED and Z_RLE save time but give 1 to 50 % more bytes
// (Z_RLE misses the glyph rows repeated from cells before).
constexpr int deflate_level = 6;
constexpr int deflate_memory_level = 9;
constexpr unsigned largest_thread_count = 8;
// Stripes deflated and waiting to be written, per thread: bounds the memory the encoder holds.
constexpr std::size_t stripes_ahead_per_thread = 2;
constexpr std::uint32_t transparent_key = 0x1000000;  // beside the 24-bit RGB keys
constexpr int largest_palette = 256;

// The glyph of every code a picture holds, looked up once: CP437 codes in a table, the few others
// in a map. A code the font lacks gets no pixel lit (libtcod draws no tile there: the background
// alone). Read-only once made, so every thread may read it.
class GlyphsOf {
 public:
  explicit GlyphsOf(const TCOD_Console& picture) {
    for (int code = 0; code < 256; ++code) cp437_[code] = builtin_font::glyph(code).value_or(GlyphRows{});
    const std::size_t cells = static_cast<std::size_t>(picture.w) * picture.h;
    for (std::size_t i = 0; i < cells; ++i) {
      const int code = picture.tiles[i].ch;
      if ((code < 0 || code >= 256) && others_.find(code) == others_.end()) {
        others_.emplace(code, builtin_font::glyph(code).value_or(GlyphRows{}));
      }
    }
  }
  const GlyphRows& operator()(int code) const {
    return code >= 0 && code < 256 ? cp437_[static_cast<std::size_t>(code)] : others_.find(code)->second;
  }

 private:
  std::array<GlyphRows, 256> cp437_{};
  std::unordered_map<int, GlyphRows> others_;
};

// 1 when the glyph lights some pixel, 2 when it leaves some unlit: which of a cell's colours show.
int coverage(const GlyphRows& glyph) {
  int covered = 0;
  for (const std::uint8_t bits : glyph) covered |= (bits != 0 ? 1 : 0) | (bits != 0xff ? 2 : 0);
  return covered;
}

// Up to 257 colours by their first appearance, looked up in a small open-addressed table.
class ColourIndex {
 public:
  ColourIndex() { table_.fill(empty); }
  // The colour's index, or -1 once the picture has more colours than a palette holds.
  int add(std::uint32_t key) {
    std::size_t at = (key * 2654435761u) >> (32 - table_bits);
    while (true) {
      if (table_[at] == empty) {
        if (keys.size() == largest_palette) return -1;
        table_[at] = key;
        index_[at] = static_cast<std::uint16_t>(keys.size());
        keys.push_back(key);
        return index_[at];
      }
      if (table_[at] == key) return index_[at];
      at = (at + 1) & (table_.size() - 1);
    }
  }
  std::vector<std::uint32_t> keys;

 private:
  static constexpr int table_bits = 10;
  static constexpr std::uint32_t empty = 0xffffffffu;
  std::array<std::uint32_t, 1 << table_bits> table_;
  std::array<std::uint16_t, 1 << table_bits> index_;
};

std::uint32_t key_of(const TCOD_ColorRGBA& colour) {
  return static_cast<std::uint32_t>(colour.r) << 16 | static_cast<std::uint32_t>(colour.g) << 8 | colour.b;
}

// Each glyph-row byte as eight bytes, 0xff where the pixel is lit, in pixel order.
const std::array<std::uint64_t, 256>& lit_masks() {
  static const std::array<std::uint64_t, 256> masks = [] {
    std::array<std::uint64_t, 256> out{};
    for (int bits = 0; bits < 256; ++bits) {
      std::uint8_t bytes[8];
      for (int x = 0; x < 8; ++x) bytes[x] = (bits & (0x80 >> x)) ? 0xff : 0x00;
      std::memcpy(&out[bits], bytes, 8);
    }
    return out;
  }();
  return masks;
}

// Everything needed to draw any pixel row of the PNG, filter byte first, on its own.
class Rows {
 public:
  Rows(const TCOD_Console& picture, const EncodeOptions& options, PngLayout& layout)
      : picture_(picture), scale_(options.scale), transparent_(options.transparent_cells), glyph_of_(picture) {
    layout.width = picture.w * cell * scale_;
    layout.height = picture.h * cell * scale_;
    const bool any_transparent = std::find(transparent_.begin(), transparent_.end(), 1) != transparent_.end();
    if (!any_transparent) transparent_.clear();
    indexed_ = index_colours(any_transparent);
    if (indexed_) {
      const int count = static_cast<int>(colours_.keys.size());
      layout.colour = PngColour::palette;
      layout.bit_depth = count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8;
      layout.colours = count;
    } else {
      layout.colour = any_transparent ? PngColour::rgba : PngColour::rgb;
      layout.bit_depth = 8;
      layout.colours = largest_palette + 1;
    }
    depth_ = layout.bit_depth;
    pixel_bytes_ = layout.colour == PngColour::rgba ? 4 : 3;
    row_bytes_ = 1 + (indexed_ ? static_cast<std::size_t>(layout.width) * depth_ / 8
                               : static_cast<std::size_t>(layout.width) * pixel_bytes_);
    height_ = layout.height;
  }

  std::size_t row_bytes() const { return row_bytes_; }
  int height() const { return height_; }
  const std::vector<std::uint32_t>& palette() const { return colours_.keys; }

  // Pixel row y with filter None: flat colours and repeated glyph rows gain nothing from
  // prediction, and deflate finds the repeats in the raw bytes. Indexed random CP437 cells take 12 %
  // more bytes with Sub and 2 % with Up; the many-colour RGB examples/colours 25 % with Sub and
  // 66 % with Up.
  void draw(int y, std::uint8_t* out, std::vector<std::uint8_t>& scratch) const {
    *out++ = 0;
    const int cell_row = y / (cell * scale_);
    const int glyph_row = y / scale_ % cell;
    const std::size_t first = static_cast<std::size_t>(cell_row) * picture_.w;
    if (indexed_) {
      draw_indexed(first, glyph_row, out, scratch);
    } else {
      draw_direct(first, glyph_row, out);
    }
  }

 private:
  bool index_colours(bool any_transparent) {
    const std::size_t cells = static_cast<std::size_t>(picture_.w) * picture_.h;
    // A transparent pixel is index 0, so that the transparency chunk is one byte.
    if (any_transparent) colours_.add(transparent_key);
    fg_.resize(cells);
    bg_.resize(cells);
    for (std::size_t i = 0; i < cells; ++i) {
      int fg = 0;
      int bg = 0;
      if (!transparent_.empty() && transparent_[i]) {
        fg = bg = 0;
      } else {
        const int covered = coverage(glyph_of_(picture_.tiles[i].ch));
        if (covered & 1) fg = colours_.add(key_of(picture_.tiles[i].fg));
        if (covered & 2) bg = colours_.add(key_of(picture_.tiles[i].bg));
        if (fg < 0 || bg < 0) {
          fg_.clear();
          bg_.clear();
          return false;
        }
      }
      fg_[i] = static_cast<std::uint8_t>(fg);
      bg_[i] = static_cast<std::uint8_t>(bg);
    }
    return true;
  }

  void draw_indexed(std::size_t first, int glyph_row, std::uint8_t* out, std::vector<std::uint8_t>& scratch) const {
    const auto& masks = lit_masks();
    constexpr std::uint64_t every_byte = 0x0101010101010101ull;
    // One index byte per pixel at scale 1, straight into the row when that is its form already.
    const bool in_place = depth_ == 8 && scale_ == 1;
    scratch.resize(static_cast<std::size_t>(picture_.w) * cell);
    std::uint8_t* index = in_place ? out : scratch.data();
    for (int x = 0; x < picture_.w; ++x) {
      const std::size_t i = first + static_cast<std::size_t>(x);
      const std::uint64_t lit = masks[glyph_of_(picture_.tiles[i].ch)[glyph_row]];
      const std::uint64_t pixels = (lit & (fg_[i] * every_byte)) | (~lit & (bg_[i] * every_byte));
      std::memcpy(index + static_cast<std::size_t>(x) * cell, &pixels, cell);
    }
    if (in_place) return;
    const std::size_t count = static_cast<std::size_t>(picture_.w) * cell;
    if (depth_ == 4 && scale_ == 1) {
      for (std::size_t p = 0; p < count; p += 2) *out++ = static_cast<std::uint8_t>(index[p] << 4 | index[p + 1]);
      return;
    }
    // Every row is a whole number of bytes: 8 x scale pixels a cell at 1 to 8 bits each.
    const int per_byte = 8 / depth_;
    unsigned packed = 0;
    int filled = 0;
    for (std::size_t p = 0; p < count; ++p) {
      for (int repeat = 0; repeat < scale_; ++repeat) {
        packed = packed << depth_ | index[p];
        if (++filled == per_byte) {
          *out++ = static_cast<std::uint8_t>(packed);
          packed = 0;
          filled = 0;
        }
      }
    }
  }

  void draw_direct(std::size_t first, int glyph_row, std::uint8_t* out) const {
    for (int x = 0; x < picture_.w; ++x) {
      const std::size_t i = first + static_cast<std::size_t>(x);
      if (!transparent_.empty() && transparent_[i]) {
        const std::size_t bytes = static_cast<std::size_t>(cell) * scale_ * pixel_bytes_;
        std::memset(out, 0, bytes);
        out += bytes;
        continue;
      }
      const TCOD_ConsoleTile& tile = picture_.tiles[i];
      const std::uint8_t bits = glyph_of_(tile.ch)[glyph_row];
      for (int column = 0; column < cell; ++column) {
        const TCOD_ColorRGBA& colour = (bits & (0x80 >> column)) ? tile.fg : tile.bg;
        for (int repeat = 0; repeat < scale_; ++repeat) {
          *out++ = colour.r;
          *out++ = colour.g;
          *out++ = colour.b;
          if (pixel_bytes_ == 4) *out++ = 255;
        }
      }
    }
  }

  const TCOD_Console& picture_;
  int scale_;
  std::vector<std::uint8_t> transparent_;
  GlyphsOf glyph_of_;
  ColourIndex colours_;
  std::vector<std::uint8_t> fg_, bg_;  // palette indices per cell
  bool indexed_ = false;
  int depth_ = 8;
  int pixel_bytes_ = 3;
  std::size_t row_bytes_ = 0;
  int height_ = 0;
};

// One stripe of rows, deflated as a piece of the one zlib stream of the picture.
struct Stripe {
  std::vector<std::uint8_t> deflated;
  uLong adler = 1;
  std::size_t raw_bytes = 0;
  std::string error;
  bool done = false;
};

class StripeDeflater {
 public:
  explicit StripeDeflater(const Rows& rows)
      : rows_(rows),
        rows_per_stripe_(rows_per_stripe(rows)),
        count_((rows.height() + rows_per_stripe_ - 1) / rows_per_stripe_) {}

  std::size_t count() const { return static_cast<std::size_t>(count_); }

  static int rows_per_stripe(const Rows& rows) {
    const std::size_t total = rows.row_bytes() * static_cast<std::size_t>(rows.height());
    const std::size_t bytes = std::clamp(total / stripes_per_picture, smallest_stripe_bytes, largest_stripe_bytes);
    return static_cast<int>(std::clamp<std::size_t>(bytes / rows.row_bytes(), 1, static_cast<std::size_t>(rows.height())));
  }

  Stripe deflate_stripe(std::size_t k) const {
    Stripe stripe;
    const int first = static_cast<int>(k) * rows_per_stripe_;
    const int last = std::min(rows_.height(), first + rows_per_stripe_);
    const std::size_t row_bytes = rows_.row_bytes();
    std::vector<std::uint8_t> scratch;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(last - first) * row_bytes);
    for (int y = first; y < last; ++y) rows_.draw(y, raw.data() + static_cast<std::size_t>(y - first) * row_bytes, scratch);
    stripe.raw_bytes = raw.size();
    stripe.adler = adler32_z(1, raw.data(), raw.size());

    z_stream z{};
    if (deflateInit2(&z, deflate_level, Z_DEFLATED, -15, deflate_memory_level, Z_DEFAULT_STRATEGY) != Z_OK) {
      stripe.error = "zlib could not start";
      return stripe;
    }
    if (first > 0) {
      const int back = static_cast<int>(std::min<std::size_t>(first, (deflate_window_bytes + row_bytes - 1) / row_bytes));
      std::vector<std::uint8_t> before(static_cast<std::size_t>(back) * row_bytes);
      for (int y = first - back; y < first; ++y) {
        rows_.draw(y, before.data() + static_cast<std::size_t>(y - first + back) * row_bytes, scratch);
      }
      const std::size_t keep = std::min(before.size(), deflate_window_bytes);
      deflateSetDictionary(&z, before.data() + before.size() - keep, static_cast<uInt>(keep));
    }
    const bool final_stripe = last == rows_.height();
    stripe.deflated.resize(deflateBound(&z, raw.size()) + 64);
    z.next_in = raw.data();
    z.avail_in = static_cast<uInt>(raw.size());
    int result = Z_OK;
    while (true) {
      z.next_out = stripe.deflated.data() + z.total_out;
      z.avail_out = static_cast<uInt>(stripe.deflated.size() - z.total_out);
      result = deflate(&z, final_stripe ? Z_FINISH : Z_SYNC_FLUSH);
      const bool finished = final_stripe ? result == Z_STREAM_END : (result == Z_OK && z.avail_out > 0);
      if (finished || (result != Z_OK && result != Z_BUF_ERROR)) break;
      stripe.deflated.resize(stripe.deflated.size() * 2);
    }
    const bool ok = final_stripe ? result == Z_STREAM_END : result == Z_OK;
    stripe.deflated.resize(z.total_out);
    stripe.deflated.shrink_to_fit();
    deflateEnd(&z);
    if (!ok) stripe.error = "zlib failed";
    return stripe;
  }

 private:
  const Rows& rows_;
  int rows_per_stripe_;
  int count_;
};

// Turns drawn rows into a complete PNG and hands it to a ByteSink in the order the format demands.
// encode_png and encode_canvas check their input, build a row source from it and pass that to
// encode_rows, which sends each chunk through write_chunk. The first failure ends the work with a
// text saying why, and bytes already handed to the sink are not taken back. An empty text means
// success.
void put_be32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

// Borrowed bytes: a Span neither copies nor frees, so its data must outlive the write_chunk call.
// It lets one chunk be put together from separate buffers without joining them first.
struct Span {
  const std::uint8_t* data;
  std::size_t size;
};

// One PNG chunk whose data is the spans one after the other.
bool write_chunk(ByteSink& sink, const char* type, std::initializer_list<Span> spans) {
  // The length field counts the data alone, not the type or the CRC, and it goes out first, so the
  // spans are summed before anything is written.
  std::size_t length = 0;
  for (const Span& span : spans) length += span.size;
  std::uint8_t head[8];
  put_be32(head, static_cast<std::uint32_t>(length));
  std::memcpy(head + 4, type, 4);
  // The CRC covers the type and the data but not the length, hence the start at head + 4.
  uLong crc = crc32_z(0, head + 4, 4);
  for (const Span& span : spans) {
    // An empty span may have a null pointer, and for null zlib returns its initial value, which
    // would throw away the CRC gathered so far.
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

// Call it straight after the failed write, before another library call can change errno.
std::string write_failure() { return std::strerror(errno != 0 ? errno : EIO); }

// The zlib stream header for a window of 32 KiB at the level used.
std::array<std::uint8_t, 2> zlib_header() {
  const unsigned method = 0x78;
  const unsigned level_hint = deflate_level <= 1 ? 0 : deflate_level <= 5 ? 1 : deflate_level == 6 ? 2 : 3;
  unsigned flags = level_hint << 6;
  flags += 31 - (method * 256 + flags) % 31;
  return {static_cast<std::uint8_t>(method), static_cast<std::uint8_t>(flags)};
}

}  // namespace

std::string encode_png(const TCOD_Console& picture, const EncodeOptions& options, ByteSink& sink, PngLayout* layout_out) {
  if (picture.w <= 0 || picture.h <= 0) return "the picture has no cells";
  if (!options.transparent_cells.empty() &&
      options.transparent_cells.size() != static_cast<std::size_t>(picture.w) * picture.h) {
    return "the transparency mask does not match the picture";
  }
  PngLayout layout;
  const Rows rows(picture, options, layout);
  if (layout_out != nullptr) *layout_out = layout;

  static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::uint8_t header[13];
  put_be32(header, static_cast<std::uint32_t>(layout.width));
  put_be32(header + 4, static_cast<std::uint32_t>(layout.height));
  header[8] = static_cast<std::uint8_t>(layout.bit_depth);
  header[9] = static_cast<std::uint8_t>(layout.colour);
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filtering, no interlace
  if (!sink.write(signature, sizeof signature) || !write_chunk(sink, "IHDR", {{header, sizeof header}})) {
    return write_failure();
  }
  if (layout.colour == PngColour::palette) {
    std::vector<std::uint8_t> entries;
    for (const std::uint32_t key : rows.palette()) {
      const std::uint32_t rgb = key == transparent_key ? 0 : key;
      entries.push_back(static_cast<std::uint8_t>(rgb >> 16));
      entries.push_back(static_cast<std::uint8_t>(rgb >> 8));
      entries.push_back(static_cast<std::uint8_t>(rgb));
    }
    if (!write_chunk(sink, "PLTE", {{entries.data(), entries.size()}})) return write_failure();
    if (rows.palette().front() == transparent_key) {
      const std::uint8_t alpha = 0;
      if (!write_chunk(sink, "tRNS", {{&alpha, 1}})) return write_failure();
    }
  }

  const StripeDeflater deflater(rows);
  const std::size_t count = deflater.count();
  unsigned threads = options.threads > 0 ? static_cast<unsigned>(options.threads)
                                         : std::min(largest_thread_count, std::max(1u, std::thread::hardware_concurrency()));
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, count));

  std::vector<Stripe> stripes(count);
  std::mutex lock;
  std::condition_variable changed;
  std::size_t next = 0;
  std::size_t written = 0;
  bool stop = false;
  const std::size_t ahead = stripes_ahead_per_thread * threads;
  const auto work = [&] {
    std::unique_lock<std::mutex> held(lock);
    while (true) {
      changed.wait(held, [&] { return stop || next >= count || next < written + ahead; });
      if (stop || next >= count) return;
      const std::size_t k = next++;
      held.unlock();
      Stripe stripe = deflater.deflate_stripe(k);
      stripe.done = true;
      held.lock();
      stripes[k] = std::move(stripe);
      changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  if (threads > 1) {
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
  }

  // The stripes go out in order, each as one IDAT chunk, as soon as it and those before it are done.
  const std::array<std::uint8_t, 2> zlib_start = zlib_header();
  uLong adler = 1;
  std::string failure;
  for (std::size_t k = 0; k < count && failure.empty(); ++k) {
    Stripe stripe;
    if (threads > 1) {
      std::unique_lock<std::mutex> held(lock);
      changed.wait(held, [&] { return stripes[k].done; });
      stripe = std::move(stripes[k]);
      written = k + 1;
      changed.notify_all();
    } else {
      stripe = deflater.deflate_stripe(k);
    }
    if (!stripe.error.empty()) {
      failure = stripe.error;
      break;
    }
    adler = adler32_combine(adler, stripe.adler, static_cast<z_off_t>(stripe.raw_bytes));
    std::uint8_t trailer[4];
    put_be32(trailer, static_cast<std::uint32_t>(adler));
    const Span start = k == 0 ? Span{zlib_start.data(), zlib_start.size()} : Span{nullptr, 0};
    const Span end = k + 1 == count ? Span{trailer, sizeof trailer} : Span{nullptr, 0};
    if (!write_chunk(sink, "IDAT", {start, {stripe.deflated.data(), stripe.deflated.size()}, end})) {
      failure = write_failure();
    }
  }
  {
    std::lock_guard<std::mutex> held(lock);
    stop = true;
  }
  changed.notify_all();
  for (std::thread& worker : workers) worker.join();
  if (!failure.empty()) return failure;
  if (!write_chunk(sink, "IEND", {})) return write_failure();
  return {};
}

}  // namespace glyph2png
