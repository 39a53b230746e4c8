// Small scene-format files built in memory for the parsers' tests, and views of their cells.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "scene.hpp"

namespace scene_test {

using consoleart::scene::Canvas;
using consoleart::scene::Options;
using consoleart::scene::ParseResult;
using consoleart::scene::Rgb;

inline const std::string csi = "\x1b[";

struct SauceFields {
  std::string title, author, group, date;
  std::uint32_t file_size = 0;
  std::uint8_t data_type = 1, file_type = 1;
  std::uint16_t tinfo1 = 0, tinfo2 = 0;
  std::uint8_t flags = 0;
  std::string font;
  std::vector<std::string> comments;
  int comment_count = -1;  // -1: the number of comments
  bool eof = true;         // the EOF byte before the block
};

// art, then EOF, comments and the 128-byte record.
std::string with_sauce(const std::string& art, const SauceFields& fields);

ParseResult parse(const std::string& bytes, Options options = {});
ParseResult parse_as(consoleart::scene::Format format, const std::string& bytes, Options options = {});

// The glyphs of row y as bytes (codes above 255 as '?').
std::string row_text(const Canvas& canvas, int y);

Rgb rgb(std::uint32_t hex);

std::string u16le(unsigned v);
std::string u32be(std::uint32_t v);

// An XBin header and the parts that follow.
std::string xbin_header(unsigned width, unsigned height, unsigned font_height, unsigned flags);

}  // namespace scene_test

namespace consoleart::scene {
// Colours print as #RRGGBB in failure messages.
inline void PrintTo(const Rgb& c, std::ostream* os) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
  *os << text;
}
}  // namespace consoleart::scene
