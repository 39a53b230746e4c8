// Fuzz target: the format that a name and that a file's first bytes call for, from any bytes taken as both.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace consoleart;
  const std::string_view bytes = fuzz::bytes_of(data, size);
  // The first signature_bytes decide the format, whatever follows them.
  FUZZ_REQUIRE(format_of_bytes(bytes) == format_of_bytes(bytes.substr(0, signature_bytes)));
  // Every name chooses one of the formats, and the user's word for that format names it again.
  const Format by_name = format_for(bytes);
  FUZZ_REQUIRE(format_named(name_of(by_name)) == by_name);
  const std::optional<Format> named = format_named(bytes);
  if (named) FUZZ_REQUIRE(bytes == name_of(*named));
  return 0;
}
