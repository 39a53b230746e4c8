// Files for the tests: a private temporary directory, byte-exact reads and writes, and broken variants of a good picture.
#pragma once

#include <string>
#include <vector>

namespace consoleart::testing {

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

// Truncations and inverted bytes of a good picture of width x height cells, at every offset in its
// first 64 bytes (the headers) and then at every 7th (coprime to the 9-byte .asc and 7-byte .apf
// cells, so every field of a cell is hit); and forged sizes (huge, zero, negative) wherever the file
// holds its size (the text line of an .asc header, each pair of 32-bit little-endian integers in an
// .apf).
std::vector<BrokenFile> broken_variants(const std::string& good, const std::string& extension, int width,
                                        int height);

}  // namespace consoleart::testing
