// How many cells a file's header announces and its bytes hold, read from the header alone.
#include "cell_count.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "header_fields.hpp"
#include "xp_parse.hpp"

namespace consoleart {
namespace {

using detail::cells_of;
using detail::little_endian;

// Bytes of one cell in each format: .asc a code, two colours and two flags; .apf a code and two
// colours.
constexpr std::int64_t asc_cell_bytes = 9;
constexpr std::int64_t apf_cell_bytes = 7;

// .asc: a line "ASCII-Paint v...", a line "WIDTH HEIGHT", one marker byte, then the cells.
CellCount count_asc(std::string_view bytes) {
  const std::size_t first = bytes.find('\n');
  if (first == std::string_view::npos) return {};
  const std::size_t second = bytes.find('\n', first + 1);
  if (second == std::string_view::npos) return {};
  const std::string size_line{bytes.substr(first + 1, second - first - 1)};
  long long width = 0;
  long long height = 0;
  if (std::sscanf(size_line.c_str(), "%lld %lld", &width, &height) != 2) return {};
  const std::int64_t announced = cells_of(width, height);
  const auto cell_bytes = static_cast<std::int64_t>(bytes.size()) - static_cast<std::int64_t>(second) - 2;
  return {true, announced, std::clamp<std::int64_t>(cell_bytes / asc_cell_bytes, 0, announced),
          static_cast<std::int32_t>(std::clamp<long long>(width, INT32_MIN, INT32_MAX)),
          static_cast<std::int32_t>(std::clamp<long long>(height, INT32_MIN, INT32_MAX))};
}

// .apf: RIFF chunks; "imgd" holds a version, the width and the height, and the first "layr" chunk
// a 32-byte header before its cells.
CellCount count_apf(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  constexpr std::size_t riff_header = 12;
  constexpr std::size_t layer_header = 32;
  CellCount count;
  for (std::size_t at = riff_header; at + 8 <= bytes.size();) {
    const std::string_view id = bytes.substr(at, 4);
    const auto size = static_cast<std::uint32_t>(little_endian(data + at + 4));
    if (id == "imgd" && at + 20 <= bytes.size()) {
      count.known = true;
      count.width = little_endian(data + at + 12);
      count.height = little_endian(data + at + 16);
      count.announced = cells_of(count.width, count.height);
    } else if (id == "layr" && count.known) {
      const auto cell_bytes = static_cast<std::int64_t>(bytes.size()) - static_cast<std::int64_t>(at + 8 + layer_header);
      count.present = std::clamp<std::int64_t>(cell_bytes / apf_cell_bytes, 0, count.announced);
      return count;
    }
    at += 8 + std::size_t{size} + (size & 1);  // in size_t: a chunk of 2^32 - 8 bytes must not wrap to none
  }
  return count;
}

}  // namespace

CellCount count_cells(std::string_view bytes, Format format) {
  switch (format) {
    case Format::asc: return count_asc(bytes);
    case Format::apf: return count_apf(bytes);
    // A .xp file's cells are compressed, most often: only a parse knows how many are there.
    case Format::xp: return parse_xp(bytes).cells();
    case Format::ansi:
    case Format::pcboard:
    case Format::bin:
    case Format::xbin:
    case Format::adf:
    case Format::idf:
    case Format::tundra: break;
  }
  return {};
}

}  // namespace consoleart
