// Writing a 32-bit number most significant byte first, as PNG chunks and zlib's trailer hold it.
#pragma once

#include <cstdint>

namespace glyph2png {

inline void put_be32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

}  // namespace glyph2png
