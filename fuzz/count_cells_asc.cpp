// Fuzz target: the cell count of a .asc file (Ascii Paint's text format) from any bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"

// Bytes of one cell in the file: a code, two RGB colours and two flags.
constexpr std::int64_t cell_bytes = 9;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::check_count(fuzz::bytes_of(data, size), consoleart::Format::asc, cell_bytes);
  return 0;
}
