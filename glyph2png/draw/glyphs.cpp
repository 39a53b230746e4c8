// The glyph sources: the built-in glyphs, and a user's tileset sheet checked before libtcod's.
#include "glyphs.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "builtin_glyphs.hpp"
#include "font_file_glyphs.hpp"
#include "libtcod_ready.hpp"
#include "named_font.hpp"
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

// Code page 437's code of a character above 255 that it has (127's house included), or -1.
int cp437_code_of(int character) {
  static const std::array<int, 0x10000> codes = [] {
    std::array<int, 0x10000> table{};
    table.fill(-1);
    for (int code = 255; code >= 0; --code) {
      const int unicode = code == 127 ? 0x2302 : TCOD_CHARMAP_CP437[code];
      if (unicode > 255 && unicode < 0x10000) table[static_cast<std::size_t>(unicode)] = code;
    }
    return table;
  }();
  return character > 255 && character < 0x10000 ? codes[static_cast<std::size_t>(character)] : -1;
}

bool starts_with_word(const std::string& name, const char* word) {
  const std::size_t length = std::strlen(word);
  if (name.size() <= length || name[length] != ' ') return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(word[i]))) return false;
  }
  return true;
}

bool is_file(const std::string& name) {
  struct stat status {};
  return ::stat(name.c_str(), &status) == 0;
}

std::string builtin_names_text() {
  std::string text;
  for (const std::string& name : consoleart::builtin_font_names()) text += (text.empty() ? "" : ", ") + name;
  return text;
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

bool names_builtin_font(const std::string& name) {
  if (name == "8x8" || name == "8x14" || name == "8x16") return true;
  const bool sauce_name = starts_with_word(name, "IBM") || starts_with_word(name, "Amiga") ||
                          starts_with_word(name, "C64") || starts_with_word(name, "Atari");
  return sauce_name && !is_file(name);
}

consoleart::Result<std::shared_ptr<const GlyphSource>> builtin_named(const std::string& name) {
  const std::string sauce_name = name == "8x14" ? "IBM EGA" : name;
  const std::optional<consoleart::IbmFontName> ibm = consoleart::ibm_font_name(sauce_name);
  const std::optional<consoleart::scene::Font> font = consoleart::builtin_named_font(sauce_name);
  if (!ibm || !font) {
    return failure(Why::refused, "the font " + consoleart::quoted_value(name) +
                                     " is not built in (the built-in fonts: 8x8, 8x14, 8x16, " + builtin_names_text() + ")");
  }
  const bool cp437 = ibm->code_page.empty() || ibm->code_page == "437";
  // CP437's 8 x 8 and 8 x 16 fonts are the built-in glyphs that also hold other characters.
  if (cp437 && font->height == builtin_font::cell_pixels) {
    return std::shared_ptr<const GlyphSource>(&builtin_8x8(), [](const GlyphSource*) {});
  }
  if (cp437 && font->height == builtin_font::tall_cell_height) {
    return std::shared_ptr<const GlyphSource>(&builtin_8x16(), [](const GlyphSource*) {});
  }
  auto rows = std::make_shared<const std::vector<std::uint8_t>>(font->rows);
  const int height = font->height;
  return std::shared_ptr<const GlyphSource>(
      std::make_shared<const GlyphSource>(height, [rows, height, cp437](int code, CoverageRows& out) {
        if (cp437 && code > 255) code = cp437_code_of(code);
        if (code < 0 || code > 255) return false;
        const auto first = rows->begin() + static_cast<std::ptrdiff_t>(code) * height;
        std::copy(first, first + height, out.begin());
        return true;
      }));
}

consoleart::Result<std::shared_ptr<const GlyphSource>> load_font(const std::string& name) {
  // The built-in glyphs live for the whole program: their pointer owns nothing.
  if (name == "8x8") return std::shared_ptr<const GlyphSource>(&builtin_8x8(), [](const GlyphSource*) {});
  if (name == "8x16") return std::shared_ptr<const GlyphSource>(&builtin_8x16(), [](const GlyphSource*) {});
  // Built-in fonts by their SAUCE names, and CP437's 8 x 14.
  if (names_builtin_font(name)) return builtin_named(name);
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
