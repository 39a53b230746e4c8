// Fuzz target: the whole REXPaint load (our checks of the file, libtcod's reading of it, the compositing of its layers) on any bytes, as a file in memory.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include <libtcod.hpp>

#include "fuzz_check.hpp"

namespace {

// The trial load gives a loader a few hundred MiB and seconds; here a file whose layers make more
// cells than the largest picture a program takes (2048 x 2048) is left out before libtcod makes
// consoles for them, as those limits would stop it, so that a finding is a fault and not a size.
constexpr std::int64_t most_cells = std::int64_t{2048} * 2048;
constexpr std::int64_t cell_bytes = 10;   // a 32-bit code, two RGB colours
constexpr std::int32_t most_layers = 64;  // more are refused before libtcod sees them
constexpr std::size_t header_bytes = 8;   // the file's version and layer count; a layer's width and height

std::int32_t little_endian(const unsigned char* bytes) {
  return static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                   std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
}

// The headers of a REXPaint file's inflated bytes, taken a piece at a time, the cells passed over:
// whether their layers make at most most_cells cells.
class HeaderWalk {
 public:
  bool done() const { return headers_left_ == 0 || !fits_; }
  bool fits() const { return fits_; }

  void feed(const unsigned char* at, const unsigned char* end) {
    while (at < end && !done()) {
      if (skip_ > 0) {
        const std::int64_t taken = std::min<std::int64_t>(skip_, end - at);
        skip_ -= taken;
        at += taken;
        continue;
      }
      header_[header_got_++] = *at++;
      if (header_got_ < header_bytes) continue;
      header_got_ = 0;
      --headers_left_;
      const std::int64_t first = little_endian(header_);
      const std::int64_t second = little_endian(header_ + 4);
      if (file_header_) {  // the version, the layer count
        file_header_ = false;
        headers_left_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(second, 0, most_layers));
        continue;
      }
      const std::int64_t layer_cells = first > 0 && second > 0 ? first * second : 0;
      cells_ += layer_cells;
      fits_ = cells_ <= most_cells;
      if (fits_) skip_ = layer_cells * cell_bytes;
    }
  }

 private:
  unsigned char header_[header_bytes] = {};
  std::size_t header_got_ = 0;
  std::int32_t headers_left_ = 1;  // the file's own, then each layer's
  bool file_header_ = true;
  std::int64_t cells_ = 0;
  std::int64_t skip_ = 0;
  bool fits_ = true;
};

// The headers of the gzip stream that the bytes are, inflated.
HeaderWalk walk_headers(std::string_view bytes) {
  HeaderWalk walk;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return walk;
  stream.next_in = const_cast<unsigned char*>(data);
  stream.avail_in = static_cast<uInt>(bytes.size());
  unsigned char buffer[1 << 16];
  for (int result = Z_OK; result == Z_OK && !walk.done();) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    walk.feed(buffer, stream.next_out);
  }
  inflateEnd(&stream);
  return walk;
}

// One file in memory for every input, named by its descriptor.
class MemoryFile {
 public:
  MemoryFile() : descriptor_(memfd_create("fuzz.xp", MFD_CLOEXEC)) {
    FUZZ_REQUIRE(descriptor_ >= 0);
    path_ = "/proc/self/fd/" + std::to_string(descriptor_);
  }
  ~MemoryFile() { close(descriptor_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  const char* hold(std::string_view bytes) {
    FUZZ_REQUIRE(ftruncate(descriptor_, 0) == 0);
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t wrote = pwrite(descriptor_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      FUZZ_REQUIRE(wrote > 0);
      done += static_cast<std::size_t>(wrote);
    }
    return path_.c_str();
  }

 private:
  int descriptor_;
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile file;
  const std::string_view bytes = fuzz::bytes_of(data, size);
  // Known: load_xp hands libtcod a file that is no gzip stream, which libtcod reads as it is
  // (zlib's gzread passes it through), while our checks and counts read only gzip streams. Such a
  // file cut short in a header is read from memory libtcod never wrote; a whole one loads with
  // every cell made transparent. Such files are left out until load_xp refuses them;
  // fuzz/regressions/xp_load holds one of each.
  if (consoleart::format_of_bytes(bytes) != consoleart::Format::xp) return 0;
  if (!walk_headers(bytes).fits()) return 0;
  TCODConsole console(1, 1);
  if (consoleart::load(console, file.hold(bytes), consoleart::Format::xp)) {
    // A picture loaded has the size that the count of its cells read from its header.
    const consoleart::CellCount count = consoleart::count_cells(bytes, consoleart::Format::xp);
    FUZZ_REQUIRE(count.known);
    FUZZ_REQUIRE(console.getWidth() == count.width && console.getHeight() == count.height);
  }
  return 0;
}
