// Files for the tests.
#include "test_files.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <zlib.h>

namespace consoleart::testing {

// Loads in the calling process, with no child. A path that cannot be opened gives empty bytes and
// no exception, so the loader's answer to empty input is what comes back.
LoadReport load_file(TCOD_Console& console, const char* path, Format format, int xp_layer, const SceneOptions& scene) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return load(console, LoadInput{bytes, path}, format, xp_layer, scene);
}

// An empty TMPDIR counts as unset. mkdtemp writes the name it picked over the six X characters, so
// it needs the string's own buffer, and path_ is set only once the directory exists.
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string{base != nullptr && *base != '\0' ? base : "/tmp"} + "/consoleart-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory from " + pattern);
  path_ = pattern;
}

// The overload with an error code is used because an exception must not leave a destructor; a
// directory that cannot be removed is left behind.
TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string example_path(const std::string& file_name) { return std::string{CONSOLEART_EXAMPLES_DIR} + "/" + file_name; }

namespace {

// Eight bytes, each number low byte first: 80 and 25 become 50 00 00 00 19 00 00 00. The cast to
// unsigned gives negative numbers a defined bit pattern, so -1 is four FF bytes.
std::string little_endian_pair(std::int32_t first, std::int32_t second) {
  std::string bytes;
  for (const std::int32_t value : {first, second}) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((bits >> shift) & 0xff));
  }
  return bytes;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the search would match everywhere
// and never end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

struct ForgedSize {
  const char* label;
  std::int32_t width;
  std::int32_t height;
};

// Sizes that fail in different ways: 2000000 by 2 is only 4 million cells but far too wide, the
// largest int squared overflows 32-bit arithmetic, and the zero and negative ones break loops and
// allocations that expect at least one cell.
constexpr ForgedSize forged_sizes[] = {
    {"huge", 5000, 5000},        {"wide", 2000000, 2},   {"tall", 2, 2000000},
    {"max", 2147483647, 2147483647}, {"zero", 0, 0},     {"zero-width", 0, 5},
    {"negative", -1, -1},        {"negative-width", -7, 3},
};

std::string little_endian(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  std::string bytes;
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((bits >> shift) & 0xff));
  return bytes;
}

// Every offset up to 64, where headers lie, then every 7th, to keep the number of files down: for
// 80 bytes that is 0 to 64, then 71 and 78. The size itself is left out, so a cut at any of these
// offsets really shortens the file.
std::vector<std::size_t> offsets_in(std::size_t size) {
  std::vector<std::size_t> offsets;
  for (std::size_t at = 0; at < size; at += at < 64 ? 1 : 7) offsets.push_back(at);
  return offsets;
}

// A gzip stream of zeros after a header that announces a picture large enough to need them: it
// inflates to far more than a trial load's memory, from a few hundred kilobytes.
std::string gzip_bomb() {
  constexpr std::int32_t side = 6000;
  const std::string header = little_endian(-1) + little_endian(1) + little_endian(side) + little_endian(side);
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
  if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
  std::string out;
  std::vector<unsigned char> zeros(std::size_t{1} << 20, 0);
  std::vector<unsigned char> buffer(std::size_t{1} << 16);
  // Runs deflate until it leaves room in the buffer, which shows that it has taken all the input
  // and has no more output waiting. Stopping sooner would lose compressed bytes.
  const auto feed = [&](const unsigned char* data, std::size_t size, int flush) {
    stream.next_in = const_cast<unsigned char*>(data);
    stream.avail_in = static_cast<uInt>(size);
    do {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<uInt>(buffer.size());
      deflate(&stream, flush);
      out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  };
  feed(reinterpret_cast<const unsigned char*>(header.data()), header.size(), Z_NO_FLUSH);
  // 6000 * 6000 cells of 10 bytes are 360,000,000 bytes. They are fed from one block of 1 MiB over
  // and over, so making the file does not itself need that memory; the last piece is the remaining
  // 338,432 bytes.
  const std::int64_t cell_bytes = std::int64_t{side} * side * 10;
  for (std::int64_t done = 0; done < cell_bytes; done += static_cast<std::int64_t>(zeros.size())) {
    feed(zeros.data(), static_cast<std::size_t>(std::min<std::int64_t>(cell_bytes - done, zeros.size())), Z_NO_FLUSH);
  }
  // Writes what zlib still holds and the gzip trailer. Without it the stream would merely be a cut
  // one.
  feed(nullptr, 0, Z_FINISH);
  deflateEnd(&stream);
  return out;
}

// Damages the file on two levels. Cuts and flips of the compressed bytes mostly test the
// unpacking; the later variants change the unpacked bytes and compress them again, so the gzip
// layer is valid and the damage reaches the code that reads the layers.
std::vector<BrokenFile> broken_xp(const std::string& good) {
  std::vector<BrokenFile> variants;
  for (const std::size_t length : offsets_in(good.size())) {
    variants.push_back({"cut-" + std::to_string(length) + ".xp", good.substr(0, length)});
  }
  for (const std::size_t at : offsets_in(good.size())) {
    std::string flipped = good;
    // Inverts all eight bits, so the byte is certain to change whatever it was.
    flipped[at] = static_cast<char>(~flipped[at]);
    variants.push_back({"flipped-" + std::to_string(at) + ".xp", flipped});
  }
  const std::string inside = gunzip(good);
  // Every boundary of the header and of the first cells, then every 7th byte of the cells.
  for (const std::size_t length : offsets_in(inside.size())) {
    variants.push_back({"truncated-" + std::to_string(length) + ".xp", gzip(inside.substr(0, length))});
  }
  // The version, the layer count and the first layer's width and height take 4 bytes each. The
  // slices below begin at 8, where the first layer starts, and at 16, where its cells do.
  if (inside.size() < 16) throw std::runtime_error("no layer in the good file");
  const std::string version = inside.substr(0, 4);
  const std::string first_layer = inside.substr(8);
  const std::string cells = inside.substr(16);
  for (const ForgedSize& forged : forged_sizes) {
    variants.push_back({std::string{"forged-"} + forged.label + ".xp",
                        gzip(version + little_endian(1) + little_endian_pair(forged.width, forged.height) + cells)});
  }
  struct LayerCount {
    const char* label;
    std::int32_t count;
  };
  // The layer data stays the same and only the count lies, so 10 promises layers that do not
  // follow and 0 leaves data nobody announced.
  for (const LayerCount& layers : {LayerCount{"0", 0}, LayerCount{"10", 10}, LayerCount{"negative", -1},
                                   LayerCount{"huge", 2147483647}}) {
    variants.push_back({std::string{"layers-"} + layers.label + ".xp", gzip(version + little_endian(layers.count) + first_layer)});
  }
  // The second layer is complete, 2 by 3 cells of 10 bytes, so the differing size is what sets
  // this file apart and not missing data.
  variants.push_back({"layers-two-sizes.xp", gzip(version + little_endian(2) + first_layer + little_endian_pair(2, 3) +
                                                  std::string(2 * 3 * 10, '\x20'))});
  // Begins with gzip's two identifying bytes, so a check of those alone lets it through to the
  // unpacking.
  variants.push_back({"not-gzip.xp", "\x1f\x8b" + std::string(100, 'x')});
  variants.push_back({"bomb.xp", gzip_bomb()});
  return variants;
}

}  // namespace

std::string gzip(const std::string& bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
  // deflateBound gives room for the worst case, so a single call with Z_FINISH can complete the
  // stream; the result check below catches it if not.
  std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("zlib could not compress");
  return out;
}

std::string gunzip(const std::string& gzipped) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) throw std::runtime_error("zlib");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzipped.data()));
  stream.avail_in = static_cast<uInt>(gzipped.size());
  std::string out;
  char buffer[1 << 14];
  int result = Z_OK;
  // A full buffer gives Z_OK and another round. Input that ends too soon gives an error code
  // instead, which leaves the loop and throws below, so a partial result is never returned.
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("not a whole gzip stream");
  return out;
}

// The layer count is a parameter of its own and is not taken from the vector, so a test can
// announce more or fewer layers than follow. The cells are not checked against the size either.
std::string xp_payload(std::int32_t layer_count, const std::vector<XpLayer>& layers) {
  std::string bytes = little_endian(-1) + little_endian(layer_count);
  for (const XpLayer& layer : layers) bytes += little_endian(layer.width) + little_endian(layer.height) + layer.cells;
  return bytes;
}

// The good file must really contain width and height in its format's notation, because the forged
// sizes are made by finding and replacing them. An .xp file goes its own way, as its sizes are
// inside the compressed stream.
std::vector<BrokenFile> broken_variants(const std::string& good, const std::string& extension, int width,
                                        int height) {
  if (extension == ".xp") return broken_xp(good);
  const std::vector<std::size_t> offsets = offsets_in(good.size());
  std::vector<BrokenFile> variants;
  for (const std::size_t length : offsets) {
    variants.push_back({"truncated-" + std::to_string(length) + extension, good.substr(0, length)});
  }
  for (const std::size_t at : offsets) {
    std::string flipped = good;
    flipped[at] = static_cast<char>(~flipped[at]);
    variants.push_back({"flipped-" + std::to_string(at) + extension, flipped});
  }
  // The line breaks on both sides keep the size from matching inside longer numbers: 80 25 is not
  // found in 180 250.
  const std::string text_size = "\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
  const std::string binary_size = little_endian_pair(width, height);
  for (const ForgedSize& forged : forged_sizes) {
    const std::string bytes =
        extension == ".asc"
            ? replace_all(good, text_size,
                          "\n" + std::to_string(forged.width) + " " + std::to_string(forged.height) + "\n")
            : replace_all(good, binary_size, little_endian_pair(forged.width, forged.height));
    // Nothing was replaced, or the forged size is the real one. Throwing keeps an undamaged file
    // from being passed off as a broken variant.
    if (bytes == good) throw std::runtime_error("no size to forge in the good file");
    variants.push_back({std::string{"forged-"} + forged.label + extension, bytes});
  }
  return variants;
}

}  // namespace consoleart::testing
