// Scene art files built in memory for tests: XBin with a font of its own, BIN with a SAUCE record.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "scene.hpp"

namespace glyphshow::testing {

inline std::string u16le(unsigned v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// An uncompressed XBin of width x height cells (character, attribute pairs) with a font of the
// given height and 256 or 512 glyphs, glyph g's row y = font_row(g, y).
template <typename FontRow>
std::string xbin_with_font(int width, int height, int font_height, int glyphs, FontRow font_row,
                           const std::vector<std::uint8_t>& pairs) {
  std::string bytes = "XBIN\x1a" + u16le(width) + u16le(height);
  bytes += static_cast<char>(font_height);
  bytes += static_cast<char>(0x02 | (glyphs == 512 ? 0x10 : 0x00));  // a font; 512 glyphs
  for (int g = 0; g < glyphs; ++g) {
    for (int y = 0; y < font_height; ++y) bytes += static_cast<char>(font_row(g, y));
  }
  bytes.append(pairs.begin(), pairs.end());
  return bytes;
}

// A BIN of cells (character, attribute pairs), width columns, with a SAUCE record that states
// the width and asks for 9-pixel cells when nine is set.
inline std::string bin_with_sauce(int width, const std::vector<std::uint8_t>& pairs, bool nine) {
  std::string bytes(pairs.begin(), pairs.end());
  bytes += '\x1a';
  std::string record = "SAUCE00";
  record += std::string(35 + 20 + 20 + 8, ' ');
  record += std::string(4, '\0');                  // file size
  record += '\x05';                                // BinaryText
  record += static_cast<char>(width / 2);          // its width over two
  record += std::string(8, '\0');                  // TInfo1-4
  record += '\0';                                  // no comments
  record += static_cast<char>(nine ? 0x04 : 0x02); // the font's width: 9 or 8
  record += std::string(22, '\0');
  return bytes + record;
}

inline consoleart::scene::Canvas parsed(const std::string& bytes, const char* name) {
  consoleart::scene::Options options;
  options.file_name = name;
  consoleart::scene::ParseResult result =
      consoleart::scene::parse(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), options);
  if (!result.ok()) throw std::runtime_error(result.failure.text);
  return std::move(result.canvas);
}

}  // namespace glyphshow::testing
