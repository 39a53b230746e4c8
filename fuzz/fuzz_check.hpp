// What the fuzz targets hold our parsers to, beyond not crashing: a broken promise aborts, which libFuzzer and the replay test both report as a fault.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "art_format.hpp"
#include "scene.hpp"

#define FUZZ_REQUIRE(condition)                                                         \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (false)

namespace fuzz {

inline std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A count never holds more cells than its header announces, nor fewer than none; a header of no
// cells announces none; and, where each cell takes cell_bytes of the file itself (0: the cells are
// compressed), the cells counted as present are there in the bytes.
inline void check_count(std::string_view bytes, consoleart::Format format, std::int64_t cell_bytes) {
  const consoleart::CellCount count = consoleart::count_cells(bytes, format);
  if (!count.known) return;
  FUZZ_REQUIRE(count.announced >= 0);
  FUZZ_REQUIRE(count.present >= 0);
  FUZZ_REQUIRE(count.present <= count.announced);
  if (count.width < 1 || count.height < 1) FUZZ_REQUIRE(count.announced == 0);
  if (cell_bytes > 0) FUZZ_REQUIRE(count.present <= static_cast<std::int64_t>(bytes.size()) / cell_bytes);
}

// A scene parse within the trial load's limits: a picture whose cells fill width x height within
// them, each glyph in its font, the font and cell sizes a window can be made of; or a reason.
inline consoleart::scene::ParseResult check_scene(
    const std::uint8_t* data, std::size_t size, consoleart::scene::Format format,
    consoleart::scene::Wrap wrap = consoleart::scene::Wrap::automatic) {
  namespace scene = consoleart::scene;
  scene::Options options;
  options.format = format;
  options.wrap = wrap;
  options.limits.max_cells = std::size_t{1} << 20;  // many runs a second; the limit's handling is the same
  scene::ParseResult result = scene::parse(data, size, options);
  if (!result.ok()) {
    FUZZ_REQUIRE(!result.failure.text.empty());
    FUZZ_REQUIRE(result.canvas.cells.empty());
    return result;
  }
  const scene::Canvas& canvas = result.canvas;
  FUZZ_REQUIRE(canvas.format == format);
  FUZZ_REQUIRE(canvas.width >= 1 && canvas.width <= options.limits.max_columns && canvas.height >= 1);
  FUZZ_REQUIRE(canvas.cells.size() == static_cast<std::size_t>(canvas.width) * canvas.height);
  FUZZ_REQUIRE(canvas.cells.size() <= options.limits.max_cells);
  FUZZ_REQUIRE(canvas.cell_width == 8 || canvas.cell_width == 9);
  if (canvas.font_kind == scene::FontKind::file) {
    FUZZ_REQUIRE(canvas.font.height >= 1 && canvas.font.height <= 32);
    FUZZ_REQUIRE(canvas.font.glyph_count == 256 || canvas.font.glyph_count == 512);
    FUZZ_REQUIRE(canvas.font.rows.size() == static_cast<std::size_t>(canvas.font.glyph_count) * canvas.font.height);
  }
  const int glyphs = canvas.glyph_count();
  for (const scene::Cell& cell : canvas.cells) FUZZ_REQUIRE(cell.glyph < glyphs);
  if (result.cut) FUZZ_REQUIRE(!result.cut.text.empty() && result.cut.text.find('\n') == std::string::npos);
  return result;
}

inline bool same_picture(const consoleart::scene::ParseResult& a, const consoleart::scene::ParseResult& b) {
  return a.ok() == b.ok() && a.canvas.width == b.canvas.width && a.canvas.height == b.canvas.height &&
         a.canvas.cells == b.canvas.cells && a.canvas.palette == b.canvas.palette;
}

// A text format read with each wrap: every one keeps check_scene's promises; the forced ones never
// change whether there is a picture nor its width (only where rows break); and the automatic wrap
// is one of the two forced ones, cell for cell.
inline void check_scene_wraps(const std::uint8_t* data, std::size_t size, consoleart::scene::Format format) {
  namespace scene = consoleart::scene;
  const scene::ParseResult automatic = check_scene(data, size, format, scene::Wrap::automatic);
  const scene::ParseResult dos = check_scene(data, size, format, scene::Wrap::dos);
  const scene::ParseResult terminal = check_scene(data, size, format, scene::Wrap::terminal);
  FUZZ_REQUIRE(dos.ok() == terminal.ok() || dos.failure.why == scene::Why::too_large ||
               terminal.failure.why == scene::Why::too_large);
  if (dos.ok() && terminal.ok()) FUZZ_REQUIRE(dos.canvas.width == terminal.canvas.width);
  FUZZ_REQUIRE(same_picture(automatic, dos) || same_picture(automatic, terminal));
}

}  // namespace fuzz
