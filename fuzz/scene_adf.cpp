// Fuzz target: the scene parser of ArtWorx ADF (palette, font, 80-column cells) over any bytes, within the limits the trial load's child reads with.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::check_scene(data, size, consoleart::scene::Format::adf);
  return 0;
}
