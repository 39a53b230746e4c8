// Fuzz target: the scene parser of ANSI art (.ans .asc .diz .nfo .ice) under each wrap, any bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::check_scene_wraps(data, size, consoleart::scene::Format::ansi);
  return 0;
}
