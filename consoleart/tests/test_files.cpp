// Files for the tests.
#include "test_files.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace consoleart::testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string{base != nullptr && *base != '\0' ? base : "/tmp"} + "/consoleart-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory from " + pattern);
  path_ = pattern;
}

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

std::string little_endian_pair(std::int32_t first, std::int32_t second) {
  std::string bytes;
  for (const std::int32_t value : {first, second}) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((bits >> shift) & 0xff));
  }
  return bytes;
}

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

constexpr ForgedSize forged_sizes[] = {
    {"huge", 5000, 5000},        {"wide", 2000000, 2},   {"tall", 2, 2000000},
    {"max", 2147483647, 2147483647}, {"zero", 0, 0},     {"zero-width", 0, 5},
    {"negative", -1, -1},        {"negative-width", -7, 3},
};

}  // namespace

std::vector<BrokenFile> broken_variants(const std::string& good, const std::string& extension, int width,
                                        int height) {
  std::vector<std::size_t> offsets;
  for (std::size_t at = 0; at < good.size(); at += at < 64 ? 1 : 7) offsets.push_back(at);
  std::vector<BrokenFile> variants;
  for (const std::size_t length : offsets) {
    variants.push_back({"truncated-" + std::to_string(length) + extension, good.substr(0, length)});
  }
  for (const std::size_t at : offsets) {
    std::string flipped = good;
    flipped[at] = static_cast<char>(~flipped[at]);
    variants.push_back({"flipped-" + std::to_string(at) + extension, flipped});
  }
  const std::string text_size = "\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
  const std::string binary_size = little_endian_pair(width, height);
  for (const ForgedSize& forged : forged_sizes) {
    const std::string bytes =
        extension == ".asc"
            ? replace_all(good, text_size,
                          "\n" + std::to_string(forged.width) + " " + std::to_string(forged.height) + "\n")
            : replace_all(good, binary_size, little_endian_pair(forged.width, forged.height));
    if (bytes == good) throw std::runtime_error("no size to forge in the good file");
    variants.push_back({std::string{"forged-"} + forged.label + extension, bytes});
  }
  return variants;
}

}  // namespace consoleart::testing
