// Fuzz target: the cell count of a .apf file (Ascii Paint's RIFF format) from any bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"

// Bytes of one cell in the file: a code and two RGB colours.
constexpr std::int64_t cell_bytes = 7;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::check_count(fuzz::bytes_of(data, size), consoleart::Format::apf, cell_bytes);
  return 0;
}
