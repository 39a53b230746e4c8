// Small scene-format files built in memory for the parsers' tests.
#include "scene_test_files.hpp"

#include <algorithm>

namespace scene_test {
namespace {

std::string field(const std::string& text, std::size_t length) {
  std::string f = text.substr(0, length);
  f.resize(length, ' ');
  return f;
}

}  // namespace

std::string u16le(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

std::string u32be(std::uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF),
                     static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

std::string with_sauce(const std::string& art, const SauceFields& f) {
  std::string out = art;
  if (f.eof) out += '\x1a';
  if (!f.comments.empty()) {
    out += "COMNT";
    for (const std::string& c : f.comments) out += field(c, 64);
  }
  std::string record = "SAUCE00";
  record += field(f.title, 35) + field(f.author, 20) + field(f.group, 20) + field(f.date, 8);
  record += std::string{static_cast<char>(f.file_size & 0xFF), static_cast<char>((f.file_size >> 8) & 0xFF),
                        static_cast<char>((f.file_size >> 16) & 0xFF), static_cast<char>(f.file_size >> 24)};
  record += static_cast<char>(f.data_type);
  record += static_cast<char>(f.file_type);
  record += u16le(f.tinfo1) + u16le(f.tinfo2) + u16le(0) + u16le(0);
  record += static_cast<char>(f.comment_count < 0 ? f.comments.size() : f.comment_count);
  record += static_cast<char>(f.flags);
  std::string font = f.font.substr(0, 22);
  font.resize(22, '\0');
  record += font;
  return out + record;
}

ParseResult parse(const std::string& bytes, Options options) {
  return consoleart::scene::parse(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), options);
}

ParseResult parse_as(consoleart::scene::Format format, const std::string& bytes, Options options) {
  options.format = format;
  return parse(bytes, options);
}

std::string row_text(const Canvas& canvas, int y) {
  std::string s;
  for (int x = 0; x < canvas.width; ++x) {
    const int g = canvas.at(x, y).glyph;
    s += g < 256 ? static_cast<char>(g) : '?';
  }
  return s;
}

Rgb rgb(std::uint32_t hex) {
  return Rgb{static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>((hex >> 8) & 0xFF),
             static_cast<std::uint8_t>(hex & 0xFF)};
}

std::string xbin_header(unsigned width, unsigned height, unsigned font_height, unsigned flags) {
  return std::string("XBIN\x1a") + u16le(width) + u16le(height) + static_cast<char>(font_height) +
         static_cast<char>(flags);
}

}  // namespace scene_test
