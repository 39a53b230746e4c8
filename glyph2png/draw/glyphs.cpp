// The glyph sources: the built-in glyphs, and a user's tileset sheet checked before libtcod's.
#include "glyphs.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "builtin_glyphs.hpp"
#include "font_file_glyphs.hpp"
#include "libtcod_ready.hpp"
#include "quoting.hpp"

namespace glyph2png {
namespace {

// A sheet is this many tiles across and down, CP437 in order.
constexpr int sheet_columns = 16;
constexpr int sheet_rows = 16;
constexpr int sheet_tiles = sheet_columns * sheet_rows;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::uint32_t be32(const unsigned char* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

using consoleart::failure;
using consoleart::Why;

// libtcod's complaint without the lines that say where in libtcod it arose.
std::string last_line_of_error() {
  const std::string error = TCOD_get_error();
  const std::size_t last = error.rfind('\n');
  return last == std::string::npos ? error : error.substr(last + 1);
}

// The sheet could not be opened or read: what errno says.
consoleart::Reason cannot_read(const std::string& path) {
  const int error_number = errno != 0 ? errno : EIO;
  return failure(Why::system, "cannot read the font " + consoleart::quoted(path) + ": " + std::strerror(error_number));
}

// Reads the sheet's signature and header chunk: done when it can be a sheet, or why it is none.
consoleart::Status check_sheet(const std::string& path) {
  errno = 0;
  const std::unique_ptr<std::FILE, FileCloser> file{std::fopen(path.c_str(), "rb")};
  if (!file) return cannot_read(path);
  // The signature, then IHDR: length, type, width, height.
  unsigned char head[24];
  static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const std::size_t got = std::fread(head, 1, sizeof head, file.get());
  if (got == 0 && std::ferror(file.get())) return cannot_read(path);
  if (got < sizeof head || std::memcmp(head, signature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) {
    return failure(Why::refused,
                   "the font " + consoleart::quoted(path) + " is not a PNG tileset (give 8x8, 8x16 or a PNG of 16 x 16 tiles)");
  }
  const std::uint32_t width = be32(head + 16);
  const std::uint32_t height = be32(head + 20);
  const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
  if (width == 0 || height == 0 || width % sheet_columns != 0 || height % sheet_rows != 0) {
    return failure(Why::refused, "the font " + consoleart::quoted(path) + " is " + size + ": not 16 columns and 16 rows of whole tiles");
  }
  const std::uint64_t bytes = std::uint64_t{width} * height * 4;
  if (bytes > largest_sheet_bytes) {
    return failure(Why::refused, "the font " + consoleart::quoted(path) + " is " + size + ": more than " +
                                     std::to_string(largest_sheet_bytes >> 20) + " MiB to load");
  }
  return {};
}

}  // namespace

GlyphSource::GlyphSource(int height, CoverageOf glyph_of)
    : width_(8), height_(height), coverage_of_(std::move(glyph_of)) {}

GlyphSource::GlyphSource(tcod::TilesetPtr tileset)
    : width_(tileset->tile_width), height_(tileset->tile_height), tileset_(tileset.release(), TCOD_tileset_delete) {}

bool GlyphSource::coverage_of(int code, CoverageRows& rows) const {
  rows.fill(0);
  return coverage_of_ && coverage_of_(code, rows);
}

const TCOD_ColorRGBA* GlyphSource::tile_of(int code) const {
  const TCOD_Tileset& tileset = *tileset_;
  // The art formats hold CP437 codes: 0-255 are the sheet's tiles in order, by way of the code
  // page's own characters; anything above is a Unicode character the sheet may hold.
  int tile = -1;
  if (code >= 0 && code < sheet_tiles) {
    const int character = TCOD_CHARMAP_CP437[code];
    if (character < tileset.character_map_length) tile = tileset.character_map[character];
  } else if (code >= sheet_tiles && code < tileset.character_map_length) {
    tile = tileset.character_map[code];
    if (tile == 0) tile = -1;  // the map's 0 is "none" for every character but U+0000
  }
  if (tile < 0 || tile >= tileset.tiles_count) return nullptr;
  return tileset.pixels + static_cast<std::size_t>(tile) * tileset.tile_length;
}

const GlyphSource& builtin_8x8() {
  static const GlyphSource source(builtin_font::cell_pixels, [](int code, CoverageRows& rows) {
    const auto glyph = builtin_font::glyph(code);
    if (!glyph) return false;
    std::copy(glyph->begin(), glyph->end(), rows.begin());
    return true;
  });
  return source;
}

const GlyphSource& builtin_8x16() {
  static const GlyphSource source(builtin_font::tall_cell_height, [](int code, CoverageRows& rows) {
    const auto glyph = builtin_font::glyph_8x16(code);
    if (!glyph) return false;
    std::copy(glyph->begin(), glyph->end(), rows.begin());
    return true;
  });
  return source;
}

consoleart::Result<std::shared_ptr<const GlyphSource>> load_font(const std::string& name) {
  // The built-in glyphs live for the whole program: their pointer owns nothing.
  if (name == "8x8") return std::shared_ptr<const GlyphSource>(&builtin_8x8(), [](const GlyphSource*) {});
  if (name == "8x16") return std::shared_ptr<const GlyphSource>(&builtin_8x16(), [](const GlyphSource*) {});
  // A console font file (PSF1, PSF2, raw DOS), told from a sheet by its first bytes or its extension.
  if (is_font_file(name)) return load_font_file(name);
  if (const consoleart::Status sheet = check_sheet(name); !sheet) return sheet.reason();
  if (const consoleart::Status ready = consoleart::prepare_for_libtcod(); !ready) {
    return failure(ready.reason().why, "the font " + consoleart::quoted(name) + " did not load: " + ready.reason().text);
  }
  TCOD_clear_error();
  tcod::TilesetPtr tileset{TCOD_tileset_load(name.c_str(), sheet_columns, sheet_rows, sheet_tiles, TCOD_CHARMAP_CP437)};
  if (!tileset) return failure(Why::refused, "the font " + consoleart::quoted(name) + " did not load: " + last_line_of_error());
  return std::shared_ptr<const GlyphSource>(std::make_shared<const GlyphSource>(std::move(tileset)));
}

}  // namespace glyph2png
