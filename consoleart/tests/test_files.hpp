// Files for the tests: a private temporary directory, byte-exact reads and writes, and broken variants of a good picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loaders.hpp"

namespace consoleart::testing {

// load over the file at path, read first, in this process (no trial load).
LoadReport load_file(TCOD_Console& console, const char* path, Format format, int xp_layer = 0,
                     const SceneOptions& scene = {});

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::string& bytes);

std::string example_path(const std::string& file_name);

struct BrokenFile {
  std::string name;   // says how it was broken, and ends in the good file's extension
  std::string bytes;
};

// gzip around bytes, and the bytes inside a gzip stream (throws when it is not one).
std::string gzip(const std::string& bytes);
std::string gunzip(const std::string& gzipped);

// The inside of a REXPaint file: a version, a layer count and the layers as given, each its 32-bit
// width and height and then its cells (column by column: 32-bit code, foreground and background RGB).
struct XpLayer {
  std::int32_t width;
  std::int32_t height;
  std::string cells;  // 10 bytes a cell; shorter or longer to forge a file
};
std::string xp_payload(std::int32_t layer_count, const std::vector<XpLayer>& layers);

// Truncations and inverted bytes of a good picture of width x height cells, at every offset in its
// first 64 bytes (the headers) and then at every 7th (coprime to the 9-byte .asc and 7-byte .apf
// cells, so every field of a cell is hit); and forged sizes (huge, zero, negative) wherever the file
// holds its size (the text line of an .asc header, each pair of 32-bit little-endian integers in an
// .apf). For a .xp file: its gzip stream cut and inverted the same way; its inside cut at the same
// offsets and zipped again; forged sizes in its first layer; layer counts of 0, 10, negative and
// huge; layers of different sizes; bytes that are no gzip; and a gzip bomb that inflates past the
// trial load's memory.
std::vector<BrokenFile> broken_variants(const std::string& good, const std::string& extension, int width,
                                        int height);

}  // namespace consoleart::testing
