// Fuzz target: the scene parser of PCBoard (@X colours over ANSI) under each wrap, any bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::check_scene_wraps(data, size, consoleart::scene::Format::pcboard);
  return 0;
}
