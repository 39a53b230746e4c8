// Fuzz target: our own .asc and .apf parsers against libtcod's loaders, in this process, on every input libtcod survives (those our parsers do not refuse).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include <libtcod.hpp>

#include "ascii_paint.hpp"
#include "fuzz_check.hpp"

namespace {

// Larger pictures are left to the trial load's limits: a finding is a fault, not a size.
constexpr std::int64_t most_cells = std::int64_t{1} << 20;

bool same(const TCOD_ConsoleTile& a, const TCOD_ConsoleTile& b) {
  return a.ch == b.ch && a.fg.r == b.fg.r && a.fg.g == b.fg.g && a.fg.b == b.fg.b && a.fg.a == b.fg.a &&
         a.bg.r == b.bg.r && a.bg.g == b.bg.g && a.bg.b == b.bg.b && a.bg.a == b.bg.a;
}

}  // namespace

// Bytes that start with "RIFF" are read as .apf, the rest as .asc.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace consoleart;
  const std::string_view bytes = fuzz::bytes_of(data, size);
  const bool apf = bytes.substr(0, 4) == "RIFF";
  // libtcod's .apf loader makes a console at each "imgd" chunk: larger ones, and negative sizes, are
  // left out before it runs; ours refuses a larger final size itself.
  for (std::size_t at = bytes.find("imgd"); apf && at != std::string_view::npos; at = bytes.find("imgd", at + 1)) {
    if (at + 20 > size) break;
    const auto word = [&](std::size_t from) {
      return std::int64_t{static_cast<std::int32_t>(std::uint32_t{data[from]} | std::uint32_t{data[from + 1]} << 8 |
                                                    std::uint32_t{data[from + 2]} << 16 | std::uint32_t{data[from + 3]} << 24)};
    };
    // A negative side: libtcod asks calloc for a negative count (null in glibc, a report under ASan).
    const std::int64_t width = word(at + 12);
    const std::int64_t height = word(at + 16);
    if (width < 0 || height < 0 || width * height > most_cells) return 0;
  }
  tcod::ConsolePtr console{TCOD_console_new(1, 1)};
  AsciiPaintLoad own;
  try {
    own = apf ? load_apf(bytes, *console, most_cells) : load_asc(bytes, *console, most_cells);
  } catch (const std::bad_alloc&) {
    return 0;  // a larger picture, of the size libtcod's loader would make too
  }
  // A refusal stands for a crash, an endless loop or memory read unfilled: libtcod is not run.
  if (own.refusal) {
    FUZZ_REQUIRE(!own.loaded && own.console == nullptr);
    return 0;
  }
  if (size == 0) return 0;
  const int fd = memfd_create("own_parsers", 0);
  FUZZ_REQUIRE(fd >= 0);
  FUZZ_REQUIRE(write(fd, data, size) == static_cast<ssize_t>(size));
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const bool loaded = apf ? TCOD_console_load_apf(console.get(), path.c_str()) : TCOD_console_load_asc(console.get(), path.c_str());
  close(fd);
  // What libtcod printed is what ours says: a complaint is a load that failed.
  FUZZ_REQUIRE(loaded == own.loaded);
  if (!own.said.empty()) FUZZ_REQUIRE(!loaded);
  // The console libtcod left: the one ours made, or the one it was given.
  const int width = own.console != nullptr ? own.console->width : 1;
  const int height = own.console != nullptr ? own.console->height : 1;
  FUZZ_REQUIRE(console->w == width && console->h == height);
  // Cells read past the end hold fresh memory in libtcod's: those files are compared by size alone.
  if (own.console == nullptr || own.beyond_end || width < 1 || height < 1) return 0;
  for (std::size_t i = 0; i < own.console->tiles.size(); ++i) FUZZ_REQUIRE(same(console->tiles[i], own.console->tiles[i]));
  return 0;
}
