// Fuzz target: the scene parser of ANSI art (and the text formats .asc/.diz/.nfo/.ice) over any bytes, within the limits the trial load's child reads with.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::check_scene(data, size, consoleart::scene::Format::ansi);
  return 0;
}
