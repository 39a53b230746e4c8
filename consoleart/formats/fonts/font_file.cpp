// Console fonts read from PSF1, PSF2, gzip and raw DOS bytes, every length checked before its use.
#include "font_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "descriptor.hpp"
#include "descriptor_io.hpp"
#include "quoting.hpp"

namespace consoleart::fonts {
namespace {

using consoleart::failure;
using consoleart::Why;

constexpr std::size_t psf1_header_bytes = 4;
constexpr std::size_t psf2_header_bytes = 32;
constexpr std::size_t gzip_magic_bytes = 2;
constexpr int smallest_glyph_count = 256;
constexpr int largest_glyph_count = 512;
constexpr std::uint32_t widest_glyph_pixels = 8;
constexpr std::uint32_t tallest_glyph_rows = 32;
// PSF1's mode: bit 0 doubles the glyphs to 512, bits 1 and 2 announce a Unicode table (and its
// sequences); no other bit has a meaning, so a file with one is no PSF1 anyone wrote.
constexpr std::uint8_t psf1_mode_512 = 0x01;
constexpr std::uint8_t psf1_known_modes = 0x07;
// Room for each inflated piece, and a file's bytes read at a time.
constexpr std::size_t inflate_step_bytes = 64 * 1024;
constexpr std::size_t read_step_bytes = 64 * 1024;

bool starts_with(const std::uint8_t* data, std::size_t size, std::initializer_list<std::uint8_t> magic) {
  if (size < magic.size()) return false;
  std::size_t i = 0;
  for (const std::uint8_t byte : magic) {
    if (data[i++] != byte) return false;
  }
  return true;
}

bool is_psf1(const std::uint8_t* data, std::size_t size) { return starts_with(data, size, {0x36, 0x04}); }
bool is_psf2(const std::uint8_t* data, std::size_t size) { return starts_with(data, size, {0x72, 0xb5, 0x4a, 0x86}); }
bool is_gzip(const std::uint8_t* data, std::size_t size) { return starts_with(data, size, {0x1f, 0x8b}); }

std::uint32_t le32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}

std::string bytes_text(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

std::string mib_text(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Every refusal names the font first: "the font 'NAME' ...".
consoleart::Reason refused(const std::string& shown_name, const std::string& what) {
  return failure(Why::refused, "the font " + consoleart::quoted(shown_name) + " " + what);
}

// The glyphs of a font whose sizes are checked: the first `taken` of them, each `height` bytes
// (one a row), the bits past `width` cleared so that a narrow glyph is only its own pixels.
scene::Font take_glyphs(const std::uint8_t* glyphs, int taken, int height, std::uint32_t width) {
  scene::Font font;
  font.height = height;
  font.glyph_count = taken;
  const std::size_t bytes = static_cast<std::size_t>(taken) * static_cast<std::size_t>(height);
  font.rows.assign(glyphs, glyphs + bytes);
  const auto kept = static_cast<std::uint8_t>(0xFFu << (widest_glyph_pixels - width));
  if (kept != 0xFF) {
    for (std::uint8_t& row : font.rows) row &= kept;
  }
  return font;
}

consoleart::Result<scene::Font> parse_psf1(const std::uint8_t* data, std::size_t size, const std::string& shown_name) {
  if (size < psf1_header_bytes) {
    return refused(shown_name, "ends inside its PSF1 header (" + bytes_text(size) + " of " + std::to_string(psf1_header_bytes) + ")");
  }
  const std::uint8_t mode = data[2];
  const std::uint8_t height = data[3];
  if ((mode & ~psf1_known_modes) != 0) {
    return refused(shown_name, "is a PSF1 font of mode " + std::to_string(mode) + ", which no PSF1 font has (0 to 7)");
  }
  if (height < 1 || height > tallest_glyph_rows) {
    return refused(shown_name, "has PSF1 glyphs " + std::to_string(height) + " rows tall; 1 to " +
                                   std::to_string(tallest_glyph_rows) + " are drawn");
  }
  const int count = (mode & psf1_mode_512) != 0 ? largest_glyph_count : smallest_glyph_count;
  const std::size_t glyph_bytes = static_cast<std::size_t>(count) * height;
  if (size - psf1_header_bytes < glyph_bytes) {
    return refused(shown_name, "ends inside its glyphs: " + std::to_string(count) + " glyphs of " + bytes_text(height) +
                                   " need " + bytes_text(glyph_bytes) + ", it holds " + bytes_text(size - psf1_header_bytes));
  }
  // What follows the glyphs (the Unicode table, when the mode announces one) is not used.
  return take_glyphs(data + psf1_header_bytes, count, height, widest_glyph_pixels);
}

consoleart::Result<scene::Font> parse_psf2(const std::uint8_t* data, std::size_t size, const std::string& shown_name) {
  if (size < psf2_header_bytes) {
    return refused(shown_name, "ends inside its PSF2 header (" + bytes_text(size) + " of " + std::to_string(psf2_header_bytes) + ")");
  }
  const std::uint32_t version = le32(data + 4);
  const std::uint32_t header_size = le32(data + 8);
  // data + 12 holds the flags: bit 0 announces the Unicode table after the glyphs, not used here.
  const std::uint32_t length = le32(data + 16);
  const std::uint32_t charsize = le32(data + 20);
  const std::uint32_t height = le32(data + 24);
  const std::uint32_t width = le32(data + 28);
  if (version != 0) return refused(shown_name, "is a PSF2 font of version " + std::to_string(version) + "; only version 0 is read");
  if (header_size < psf2_header_bytes) {
    return refused(shown_name, "gives its PSF2 header as " + bytes_text(header_size) + ", less than its own " +
                                   std::to_string(psf2_header_bytes));
  }
  if (header_size > size) {
    return refused(shown_name, "gives its PSF2 header as " + bytes_text(header_size) + ", past its end at " + bytes_text(size));
  }
  if (width < 1 || width > widest_glyph_pixels) {
    return refused(shown_name, "has glyphs " + std::to_string(width) + " pixels wide; 1 to " +
                                   std::to_string(widest_glyph_pixels) + " are drawn");
  }
  if (height < 1 || height > tallest_glyph_rows) {
    return refused(shown_name, "has glyphs " + std::to_string(height) + " rows tall; 1 to " +
                                   std::to_string(tallest_glyph_rows) + " are drawn");
  }
  // Glyphs of at most 8 pixels take one byte a row.
  if (charsize != height) {
    return refused(shown_name, "gives " + bytes_text(charsize) + " a glyph, not the " + bytes_text(height) + " of " +
                                   std::to_string(height) + " rows " + std::to_string(width) + " pixels wide");
  }
  if (length < static_cast<std::uint32_t>(smallest_glyph_count)) {
    return refused(shown_name, "has " + std::to_string(length) + " glyphs; at least " + std::to_string(smallest_glyph_count) +
                                   " are needed");
  }
  // Both are 32-bit, so their product fits in 64 bits.
  const std::uint64_t glyph_bytes = std::uint64_t{length} * charsize;
  const std::uint64_t held = size - header_size;
  if (glyph_bytes > held) {
    return refused(shown_name, "ends inside its glyphs: " + std::to_string(length) + " glyphs of " + bytes_text(charsize) +
                                   " need " + bytes_text(glyph_bytes) + ", it holds " + bytes_text(held));
  }
  // Codes reach 511 at most: a larger font gives its first 512 glyphs, one of 257 to 511 its first 256.
  const int taken = length >= static_cast<std::uint32_t>(largest_glyph_count) ? largest_glyph_count : smallest_glyph_count;
  return take_glyphs(data + header_size, taken, static_cast<int>(height), width);
}

// A zlib stream's state, ended however the inflation ends.
class Inflater {
 public:
  Inflater() = default;
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() {
    if (ready_) inflateEnd(&stream_);
  }
  // gzip only (16 + the largest window): a zlib or raw deflate stream is no font file.
  bool start() {
    ready_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK;
    return ready_;
  }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

// The bytes a gzip file inflates to, at most largest_font_file_bytes: one member or several
// (as `cat a.gz b.gz` makes), and nothing else after them.
consoleart::Result<std::vector<std::uint8_t>> inflate_gzip(const std::uint8_t* data, std::size_t size,
                                                           const std::string& shown_name) {
  Inflater inflater;
  if (!inflater.start()) return failure(Why::system, "cannot inflate the font " + consoleart::quoted(shown_name) + ": out of memory");
  z_stream& stream = inflater.stream();
  std::vector<std::uint8_t> out;
  // The input is at most largest_font_file_bytes (parse_font checks), within zlib's 32-bit counts.
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  for (;;) {
    // One byte past the bound is room enough to know the bound is passed.
    const std::size_t room = std::min(inflate_step_bytes, largest_font_file_bytes + 1 - out.size());
    const std::size_t before = out.size();
    out.resize(before + room);
    stream.next_out = out.data() + before;
    stream.avail_out = static_cast<uInt>(room);
    const int status = inflate(&stream, Z_NO_FLUSH);
    out.resize(before + (room - stream.avail_out));
    if (out.size() > largest_font_file_bytes) {
      return refused(shown_name, "inflates to more than " + mib_text(largest_font_file_bytes));
    }
    if (status == Z_STREAM_END) {
      if (stream.avail_in == 0) break;
      if (!is_gzip(stream.next_in, stream.avail_in)) {
        return refused(shown_name, "holds " + bytes_text(stream.avail_in) + " after its compressed data that are none");
      }
      if (inflateReset(&stream) != Z_OK) return refused(shown_name, "holds a compressed member that does not inflate");
      continue;
    }
    if (status == Z_OK) continue;
    if (status == Z_BUF_ERROR && stream.avail_in == 0) return refused(shown_name, "ends inside its compressed data");
    if (status == Z_MEM_ERROR) return failure(Why::system, "cannot inflate the font " + consoleart::quoted(shown_name) + ": out of memory");
    const std::string said = stream.msg != nullptr ? std::string(": ") + consoleart::one_line(stream.msg) : std::string();
    return refused(shown_name, "holds compressed data that does not inflate" + said);
  }
  return out;
}

consoleart::Reason cannot_read(const std::string& path, int error_number) {
  return failure(Why::system, "cannot read the font " + consoleart::quoted(path) + ": " +
                                  std::strerror(error_number != 0 ? error_number : EIO));
}

}  // namespace

consoleart::Result<scene::Font> parse_font(const std::uint8_t* data, std::size_t size, const std::string& shown_name) {
  if (size == 0) return refused(shown_name, "is empty");
  if (size > largest_font_file_bytes) return refused(shown_name, "is more than " + mib_text(largest_font_file_bytes));
  if (is_psf1(data, size)) return parse_psf1(data, size, shown_name);
  if (is_psf2(data, size)) return parse_psf2(data, size, shown_name);
  if (is_gzip(data, size)) {
    consoleart::Result<std::vector<std::uint8_t>> inflated = inflate_gzip(data, size, shown_name);
    if (!inflated) return inflated.reason();
    const std::vector<std::uint8_t>& bytes = *inflated;
    if (is_psf1(bytes.data(), bytes.size())) return parse_psf1(bytes.data(), bytes.size(), shown_name);
    if (is_psf2(bytes.data(), bytes.size())) return parse_psf2(bytes.data(), bytes.size(), shown_name);
    return refused(shown_name, "is compressed but holds no PSF font (" + bytes_text(bytes.size()) + " inflated)");
  }
  // No magic: a raw DOS font, 256 glyphs of one byte a row.
  const std::size_t glyph_rows = size / smallest_glyph_count;
  if (size % smallest_glyph_count != 0 || glyph_rows < 1 || glyph_rows > tallest_glyph_rows) {
    return refused(shown_name, "is " + bytes_text(size) + " and no PSF font; a raw font is 256 glyphs of 1 to " +
                                   std::to_string(tallest_glyph_rows) + " rows, a multiple of 256 bytes up to " +
                                   std::to_string(smallest_glyph_count * tallest_glyph_rows));
  }
  return take_glyphs(data, smallest_glyph_count, static_cast<int>(glyph_rows), widest_glyph_pixels);
}

consoleart::Result<scene::Font> read_font_file(const std::string& path) {
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is then refused by its type.
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.get() < 0) return cannot_read(path, errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return cannot_read(path, errno);
  if (S_ISDIR(status.st_mode)) return refused(path, "is a folder, not a font file");
  if (!S_ISREG(status.st_mode)) return refused(path, "is not a regular file");
  if (status.st_size > 0 && static_cast<std::uint64_t>(status.st_size) > largest_font_file_bytes) {
    return refused(path, "is more than " + mib_text(largest_font_file_bytes));
  }
  // Read to the end, not to st_size: the file may have grown since, and must still be within the bound.
  std::vector<std::uint8_t> bytes;
  for (;;) {
    const std::size_t room = std::min(read_step_bytes, largest_font_file_bytes + 1 - bytes.size());
    const std::size_t before = bytes.size();
    bytes.resize(before + room);
    const ssize_t got = consoleart::read_some(file.get(), bytes.data() + before, room);
    if (got < 0) return cannot_read(path, errno);
    bytes.resize(before + static_cast<std::size_t>(got));
    if (got == 0) break;
    if (bytes.size() > largest_font_file_bytes) return refused(path, "is more than " + mib_text(largest_font_file_bytes));
  }
  return parse_font(bytes.data(), bytes.size(), path);
}

}  // namespace consoleart::fonts
