// Header fields as libtcod's formats store them: 32-bit words, gzip's signature, cell counts.
#pragma once

#include <cstdint>
#include <string_view>

namespace consoleart::detail {

// A .xp file compressed as REXPaint writes it starts with gzip's signature.
inline constexpr std::string_view gzip_signature = "\x1f\x8b";

// A 32-bit little-endian word, read as a signed number.
inline std::int32_t little_endian(const unsigned char* bytes) {
  return static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                   std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
}

// a x b for counts of at least 0, held at the largest std::int64_t where the product would pass it:
// a forged header may announce more cells than any file holds, never a count that wraps.
inline std::int64_t saturating_product(std::int64_t a, std::int64_t b) {
  return b != 0 && a > INT64_MAX / b ? INT64_MAX : a * b;
}

// The cells of a width x height picture; none for a side below 1.
inline std::int64_t cells_of(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 ? saturating_product(width, height) : 0;
}

}  // namespace consoleart::detail
