// Fuzz target: the format a file's bytes call for (format_of_content, looks_like_text) and the formats tried under each kind of name.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "read_art.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace consoleart;
  const std::string_view bytes = fuzz::bytes_of(data, size);
  const ContentFormat content = format_of_content(bytes);
  // Text is never the mark of a format, and only ANSI or PCBoard is text's.
  if (content.format && !content.marked) {
    FUZZ_REQUIRE(*content.format == Format::ansi || *content.format == Format::pcboard);
  }
  // Bytes of no format are no text before their SAUCE record.
  const std::size_t art_size = scene::split_sauce(data, size).art_size;
  if (!content.format) FUZZ_REQUIRE(!looks_like_text(bytes.substr(0, art_size)));
  // A libtcod start decides, whatever follows it.
  if (const std::optional<Format> start = format_of_bytes(bytes.substr(0, signature_bytes))) {
    FUZZ_REQUIRE(content.format == start && content.marked);
  }
  for (const char* name : {"/dev/stdin", "art.asc", "art.xp", "art.ans", "art.BIN", "art.xb", "art.tnd"}) {
    const Choice choice = choose(name);
    const std::vector<Format> formats = formats_to_try(choice, bytes);
    // One or two formats, never the same twice, and the name's among them.
    FUZZ_REQUIRE(!formats.empty() && formats.size() <= 2);
    if (formats.size() == 2) FUZZ_REQUIRE(formats[0] != formats[1]);
    FUZZ_REQUIRE(formats[0] == choice.format || formats.back() == choice.format);
    for (const Format format : every_format) {
      FUZZ_REQUIRE(formats_to_try(choose(name, format), bytes) == std::vector<Format>{format});
    }
  }
  return 0;
}
