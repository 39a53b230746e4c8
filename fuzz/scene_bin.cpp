// Fuzz target: the scene parser of BIN (two bytes a cell, width from SAUCE) over any bytes, within the limits the trial load's child reads with.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::check_scene(data, size, consoleart::scene::Format::bin);
  return 0;
}
