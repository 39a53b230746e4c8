// How many cells a file's header announces and how many of them its bytes hold.
#pragma once

#include <cstdint>
#include <string_view>

#include "format_choice.hpp"

namespace consoleart {

// What a file's header announces and how many of those cells its bytes hold; known is false when
// the header itself cannot be read.
struct CellCount {
  bool known = false;
  std::int64_t announced = 0;
  std::int64_t present = 0;
  std::int32_t width = 0;  // the size the header gives (the first layer's, for .xp)
  std::int32_t height = 0;
};

// Counts the cells of a whole file in that format (none known for the scene formats).
CellCount count_cells(std::string_view bytes, Format format);

}  // namespace consoleart
