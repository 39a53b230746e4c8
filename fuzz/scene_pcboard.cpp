// Fuzz target: the scene parser of PCBoard (@X colour codes over ANSI) over any bytes, within the limits the trial load's child reads with.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::check_scene(data, size, consoleart::scene::Format::pcboard);
  return 0;
}
