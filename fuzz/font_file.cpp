// Fuzz target: the console font parser over any bytes, held to what its fonts promise.
#include <cstddef>
#include <cstdint>
#include <string>

#include "font_file.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fonts = consoleart::fonts;
  const std::string name = "fuzzed.psf";
  const consoleart::Result<consoleart::scene::Font> font = fonts::parse_font(data, size, name);
  if (!font) {
    // One line that names the font; a refusal, or (zlib out of memory) the system's failure.
    const consoleart::Reason& reason = font.reason();
    FUZZ_REQUIRE(reason.why == consoleart::Why::refused || reason.why == consoleart::Why::system);
    FUZZ_REQUIRE(reason.text.find("the font " + name + " ") != std::string::npos);
    FUZZ_REQUIRE(reason.text.find('\n') == std::string::npos);
    return 0;
  }
  FUZZ_REQUIRE(font->height >= 1 && font->height <= 32);
  FUZZ_REQUIRE(font->glyph_count == 256 || font->glyph_count == 512);
  FUZZ_REQUIRE(font->rows.size() == static_cast<std::size_t>(font->glyph_count) * static_cast<std::size_t>(font->height));
  // Uncompressed, the glyphs are in the bytes themselves.
  if (size < 2 || data[0] != 0x1f || data[1] != 0x8b) FUZZ_REQUIRE(font->rows.size() <= size);
  return 0;
}
