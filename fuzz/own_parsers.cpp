// Fuzz target: our own .asc and .apf parsers against libtcod's loaders (in a fresh child where the two disagree), on every input our parsers do not refuse.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include <libtcod.hpp>

#include "ascii_paint.hpp"
#include "descriptor_io.hpp"
#include "fuzz_check.hpp"

namespace {

// Larger pictures are left to the trial load's limits: a finding is a fault, not a size.
constexpr std::int64_t most_cells = std::int64_t{1} << 20;

bool same(const TCOD_ConsoleTile& a, const TCOD_ConsoleTile& b) {
  return a.ch == b.ch && a.fg.r == b.fg.r && a.fg.g == b.fg.g && a.fg.b == b.fg.b && a.fg.a == b.fg.a &&
         a.bg.r == b.bg.r && a.bg.g == b.bg.g && a.bg.b == b.bg.b && a.bg.a == b.bg.a;
}

// What libtcod's loader left: whether it loaded, the console's size and its cells.
struct LibtcodLoad {
  bool loaded = false;
  int width = 0;
  int height = 0;
  std::vector<TCOD_ConsoleTile> tiles;
};

// Reads all size bytes; false at an error or the end of the file before them.
bool read_all(int fd, void* into, std::size_t size) {
  auto* at = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t got = consoleart::read_some(fd, at, size);
    if (got <= 0) return false;
    at += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// libtcod's loader over the file at path, in this process.
LibtcodLoad libtcod_load_here(bool apf, const std::string& path) {
  tcod::ConsolePtr console{TCOD_console_new(1, 1)};
  LibtcodLoad load;
  load.loaded = apf ? TCOD_console_load_apf(console.get(), path.c_str()) : TCOD_console_load_asc(console.get(), path.c_str());
  load.width = console->w;
  load.height = console->h;
  if (load.width > 0 && load.height > 0) {
    load.tiles.assign(console->tiles, console->tiles + static_cast<std::size_t>(load.width) * load.height);
  }
  return load;
}

// libtcod's loader over the file at path, in a child of this process whose libtcod starts as a
// fresh process's: the loaders keep state of their own from one call to the next (a broken .apf
// file's size can depend on the files read before it).
LibtcodLoad libtcod_load_fresh(bool apf, const std::string& path) {
  int ends[2];
  FUZZ_REQUIRE(pipe(ends) == 0);
  const pid_t child = fork();
  FUZZ_REQUIRE(child >= 0);
  if (child == 0) {
    close(ends[0]);
    const LibtcodLoad load = libtcod_load_here(apf, path);
    const int head[3] = {load.loaded ? 1 : 0, load.width, load.height};
    const bool ok = consoleart::write_all(ends[1], head, sizeof head) &&
                    consoleart::write_all(ends[1], load.tiles.data(), sizeof(TCOD_ConsoleTile) * load.tiles.size());
    _exit(ok ? 0 : 1);
  }
  close(ends[1]);
  LibtcodLoad load;
  int head[3] = {};
  const bool got = read_all(ends[0], head, sizeof head);
  load.loaded = head[0] != 0;
  load.width = head[1];
  load.height = head[2];
  if (got && load.width > 0 && load.height > 0) {
    load.tiles.resize(static_cast<std::size_t>(load.width) * load.height);
    FUZZ_REQUIRE(read_all(ends[0], load.tiles.data(), sizeof(TCOD_ConsoleTile) * load.tiles.size()));
  }
  close(ends[0]);
  int status = 0;
  FUZZ_REQUIRE(waitpid(child, &status, 0) == child);
  // A loader that crashes on a file ours reads is a finding: ours should refuse it.
  FUZZ_REQUIRE(got && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return load;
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
  // The console libtcod leaves: the one ours made, or the one it was given, and its cells but
  // where they lie past the file's end (fresh memory in libtcod's).
  const int width = own.console != nullptr ? own.console->width : 1;
  const int height = own.console != nullptr ? own.console->height : 1;
  const bool cells_compared = own.console != nullptr && !own.beyond_end && width >= 1 && height >= 1;
  const auto agrees = [&](const LibtcodLoad& libtcod) {
    // What libtcod printed is what ours says: a complaint is a load that failed.
    if (libtcod.loaded != own.loaded || (!own.said.empty() && libtcod.loaded)) return false;
    if (libtcod.width != width || libtcod.height != height) return false;
    if (!cells_compared) return true;
    for (std::size_t i = 0; i < own.console->tiles.size(); ++i) {
      if (!same(libtcod.tiles[i], own.console->tiles[i])) return false;
    }
    return true;
  };
  // Here first, which is quick; a disagreement is judged by a fresh libtcod. libtcod's loader
  // leaves the file open on some broken files: every descriptor above the file's is its own.
  const bool agreed_here = agrees(libtcod_load_here(apf, path));
  close_range(static_cast<unsigned>(fd) + 1, ~0u, 0);
  const bool agreed = agreed_here || agrees(libtcod_load_fresh(apf, path));
  close(fd);
  FUZZ_REQUIRE(agreed);
  return 0;
}
