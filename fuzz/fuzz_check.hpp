// What the fuzz targets hold our parsers to, beyond not crashing: a broken promise aborts, which libFuzzer and the replay test both report as a fault.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "art_format.hpp"

#define FUZZ_REQUIRE(condition)                                                         \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (false)

namespace fuzz {

inline std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A count never holds more cells than its header announces, nor fewer than none; a header of no
// cells announces none; and, where each cell takes cell_bytes of the file itself (0: the cells are
// compressed), the cells counted as present are there in the bytes.
inline void check_count(std::string_view bytes, consoleart::Format format, std::int64_t cell_bytes) {
  const consoleart::CellCount count = consoleart::count_cells(bytes, format);
  if (!count.known) return;
  FUZZ_REQUIRE(count.announced >= 0);
  FUZZ_REQUIRE(count.present >= 0);
  FUZZ_REQUIRE(count.present <= count.announced);
  if (count.width < 1 || count.height < 1) FUZZ_REQUIRE(count.announced == 0);
  if (cell_bytes > 0) FUZZ_REQUIRE(count.present <= static_cast<std::int64_t>(bytes.size()) / cell_bytes);
}

}  // namespace fuzz
