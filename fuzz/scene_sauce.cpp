// Fuzz target: SAUCE's record and comments split off the end of any bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace scene = consoleart::scene;
  const scene::SauceSplit split = scene::split_sauce(data, size);
  // The art is what comes before the record, and the record's texts fit their fields.
  FUZZ_REQUIRE(split.art_size <= size);
  const scene::Sauce& sauce = split.sauce;
  if (!sauce.present) {
    FUZZ_REQUIRE(split.art_size == size);
    return 0;
  }
  FUZZ_REQUIRE(size >= 128 && split.art_size <= size - 128);
  FUZZ_REQUIRE(sauce.version.size() <= 2 && sauce.title.size() <= 35 && sauce.author.size() <= 20);
  FUZZ_REQUIRE(sauce.group.size() <= 20 && sauce.date.size() <= 8 && sauce.font_name.size() <= 22);
  FUZZ_REQUIRE(sauce.comments.size() <= 255);
  for (const std::string& comment : sauce.comments) FUZZ_REQUIRE(comment.size() <= 64);
  const int width = sauce.cell_width();
  FUZZ_REQUIRE(width == 8 || width == 9);
  (void)scene::cp437_to_utf8(sauce.title);
  return 0;
}
