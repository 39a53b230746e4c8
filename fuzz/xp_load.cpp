// Fuzz target: REXPaint's reading (gzip or plain) and the compositing of its layers, on any bytes.
#include <cstddef>
#include <cstdint>

#include <libtcod.hpp>

#include "fuzz_check.hpp"

namespace {

// The trial load gives a loader a few hundred MiB; a picture of more cells than the largest one a
// program takes (2048 x 2048) is left uncomposited here, as those limits would stop it, so that a
// finding is a fault and not a size.
constexpr std::int64_t most_cells = std::int64_t{2048} * 2048;
constexpr std::int64_t cell_bytes = 10;  // a 32-bit code, two RGB colours

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace consoleart;
  const std::string_view bytes = fuzz::bytes_of(data, size);
  const XpPicture picture = parse_xp(bytes);
  // No layer holds more cells than it announces, and a plain file no more than its bytes hold.
  std::int64_t held = 0;
  for (const XpLayer& layer : picture.layers) {
    FUZZ_REQUIRE(static_cast<std::int64_t>(layer.cells.size()) <= layer.announced());
    held += static_cast<std::int64_t>(layer.cells.size());
  }
  if (!picture.compressed) FUZZ_REQUIRE(held * cell_bytes <= static_cast<std::int64_t>(size));
  if (picture.problem || picture.layers.empty()) return 0;
  // A sound picture has the size that the count of its cells reads from its header.
  const CellCount count = picture.cells();
  const XpLayer& first = picture.layers.front();
  FUZZ_REQUIRE(count.known && count.width == first.width && count.height == first.height);
  if (first.announced() > most_cells) return 0;
  const tcod::ConsolePtr made = composite(picture);
  FUZZ_REQUIRE(made != nullptr && made->w == first.width && made->h == first.height);
  return 0;
}
