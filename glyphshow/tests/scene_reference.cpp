// glyphshow_scene_reference: prints a scene art file as parsed, for end-to-end tests to compare.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builtin_font.hpp"
#include "canvas_tiles.hpp"
#include "scene.hpp"

namespace {

namespace scene = consoleart::scene;

// The file is parsed here, in this process: only a test parses untrusted files outside the
// confined child; glyphshow reads them in it.
bool parse_file(const char* file, scene::ParseResult& parsed) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "glyphshow_scene_reference: %s: cannot be read\n", file);
    return false;
  }
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  scene::Options options;
  options.file_name = file;
  parsed = scene::parse(bytes.data(), bytes.size(), options);
  if (!parsed.ok()) {
    std::fprintf(stderr, "glyphshow_scene_reference: %s: %s\n", file, parsed.failure.text.c_str());
    return false;
  }
  return true;
}

int print_cells(const char* file) {
  scene::ParseResult parsed;
  if (!parse_file(file, parsed)) return 1;
  const scene::Canvas& canvas = parsed.canvas;
  const glyphshow::PixelSize cell = glyphshow::canvas_cell(canvas);
  std::printf("%d %d %d %d\n", canvas.width, canvas.height, cell.width, cell.height);
  for (const scene::Cell& c : canvas.cells) {
    std::printf("%d %d %d %d %d %d %d %d\n", c.glyph, c.fg.r, c.fg.g, c.fg.b, c.bg.r, c.bg.g, c.bg.b,
                c.blink && !canvas.ice ? 1 : 0);
  }
  return 0;
}

int print_font(const char* file) {
  scene::ParseResult parsed;
  if (!parse_file(file, parsed)) return 1;
  const scene::Canvas& canvas = parsed.canvas;
  for (int glyph = 0; glyph < canvas.glyph_count(); ++glyph) {
    std::string line;
    char hex[3];
    if (canvas.font_kind == scene::FontKind::file) {
      for (int y = 0; y < canvas.font.height; ++y) {
        std::snprintf(hex, sizeof hex, "%02x", canvas.font.rows[static_cast<std::size_t>(glyph) * canvas.font.height + y]);
        line += hex;
      }
    } else {
      const auto rows = builtin_font::glyph_8x16(glyph);
      for (const std::uint8_t row : *rows) {
        std::snprintf(hex, sizeof hex, "%02x", row);
        line += hex;
      }
    }
    std::printf("%s\n", line.c_str());
  }
  return 0;
}

}  // namespace

//   glyphshow_scene_reference --cells FILE    the parsed picture: "width height cell_width cell_height",
//                                             then one line a cell: glyph fg r g b bg r g b blinks
//                                             (blinks: 1 for a cell that blinks, 0 otherwise)
//   glyphshow_scene_reference --font FILE     the picture's font, 8 pixels wide: one line a glyph, its
//                                             rows in hex, high bit leftmost
int main(int argc, char* argv[]) {
  if (argc == 3 && std::strcmp(argv[1], "--cells") == 0) return print_cells(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--font") == 0) return print_font(argv[2]);
  std::fputs("usage: glyphshow_scene_reference --cells FILE | --font FILE\n", stderr);
  return 2;
}
