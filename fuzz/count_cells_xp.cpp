// Fuzz target: the cell count of a .xp file (REXPaint's gzip format, inflated as a stream) from any bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::check_count(fuzz::bytes_of(data, size), consoleart::Format::xp, 0);  // the cells are compressed
  return 0;
}
