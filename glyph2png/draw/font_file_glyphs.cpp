// Console font files drawn as coverage glyphs, told from tileset sheets by their first bytes.
#include "font_file_glyphs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "descriptor.hpp"
#include "descriptor_io.hpp"
#include "font_file.hpp"
#include "format_choice.hpp"

namespace glyph2png {
namespace {

namespace scene = consoleart::scene;

// Enough of the file to hold PNG's signature, the longest of the marks that tell it.
constexpr std::size_t first_bytes_looked_at = 8;

bool has_font_extension(const std::string& path) {
  static constexpr const char* extensions[] = {".psf", ".psfu", ".psf.gz", ".psfu.gz", ".f08", ".f14", ".f16"};
  return std::any_of(std::begin(extensions), std::end(extensions),
                     [&](const char* extension) { return consoleart::ends_with_folded(path, extension); });
}

enum class Mark { none, png, font };

Mark mark_of(const std::uint8_t* bytes, std::size_t size) {
  static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const auto starts = [&](std::initializer_list<std::uint8_t> magic) {
    return size >= magic.size() && std::equal(magic.begin(), magic.end(), bytes);
  };
  if (size >= sizeof png && std::equal(std::begin(png), std::end(png), bytes)) return Mark::png;
  if (starts({0x36, 0x04}) || starts({0x72, 0xb5, 0x4a, 0x86}) || starts({0x1f, 0x8b})) return Mark::font;
  return Mark::none;
}

}  // namespace

bool is_font_file(const std::string& path) {
  // O_NONBLOCK: a FIFO's open waits for no writer; its first read then gives nothing, and the
  // extension decides.
  const consoleart::Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.get() < 0) return has_font_extension(path);
  std::uint8_t first[first_bytes_looked_at];
  std::size_t got = 0;
  while (got < sizeof first) {
    const ssize_t read = consoleart::read_some(file.get(), first + got, sizeof first - got);
    if (read <= 0) break;
    got += static_cast<std::size_t>(read);
  }
  switch (mark_of(first, got)) {
    case Mark::png:
      return false;
    case Mark::font:
      return true;
    case Mark::none:
      break;
  }
  return has_font_extension(path);
}

consoleart::Result<std::shared_ptr<const GlyphSource>> load_font_file(const std::string& path) {
  consoleart::Result<scene::Font> read = consoleart::fonts::read_font_file(path);
  if (!read) return read.reason();
  const auto font = std::make_shared<const scene::Font>(std::move(*read));
  return std::shared_ptr<const GlyphSource>(std::make_shared<const GlyphSource>(font->height, [font](int code, CoverageRows& rows) {
    if (code < 0 || code >= font->glyph_count) return false;
    const auto first = font->rows.begin() + static_cast<std::ptrdiff_t>(code) * font->height;
    std::copy(first, first + font->height, rows.begin());
    return true;
  }));
}

}  // namespace glyph2png
