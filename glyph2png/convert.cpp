// One conversion: the trial load, the output checks and the encoder.
#include "convert.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "encode.hpp"
#include "options.hpp"
#include "output_name.hpp"
#include "sauce_text.hpp"
#include "target.hpp"
#include "write_file.hpp"

namespace glyph2png {
namespace {

namespace scene = consoleart::scene;
using consoleart::failure;
using consoleart::LoadEnd;
using consoleart::Why;

std::string pixels_text(std::int64_t columns, std::int64_t rows, int scale, const GlyphSource& glyphs) {
  return std::to_string(columns * glyphs.width() * scale) + " x " + std::to_string(rows * glyphs.height() * scale);
}

}  // namespace

consoleart::CellLimit png_cells(int scale, const GlyphSource& glyphs) {
  return {largest_side_pixels / (glyphs.width() * scale), largest_side_pixels / (glyphs.height() * scale)};
}

bool named_as_png(const std::string& file) {
  static constexpr char extension[] = ".png";
  constexpr std::size_t length = sizeof extension - 1;
  if (file.size() < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (std::tolower(static_cast<unsigned char>(file[file.size() - length + i])) != extension[i]) return false;
  }
  return true;
}

consoleart::Choice choice_for(const std::string& file, const Reading& reading) {
  consoleart::Choice choice = consoleart::choose(file, reading.type);
  if (reading.layer > 0) choice = {consoleart::Format::xp, true, reading.layer, {}};
  return choice;
}

consoleart::Art read(const std::string& file, const Reading& reading, const consoleart::CellLimit& limit) {
  // Standard input is read, like any file, once in the trial load.
  const std::string source = file == standard_stream_name ? "/dev/stdin" : file;
  consoleart::Choice choice = choice_for(file, reading);
  choice.scene.columns = reading.columns;
  choice.scene.ice = reading.ice ? scene::Ice::on : scene::Ice::automatic;
  choice.scene.bits = reading.bits;
  choice.scene.wrap = reading.wrap;
  choice.scene.most_cells = largest_scene_cells;
  // libtcod's formats too are read by consoleart's own parsers: a conversion loads no libtcod.
  choice.own_parsers = true;
  // No picture before this one: the trial load starts from a blank cell of its own.
  const tcod::ConsolePtr no_picture;
  return consoleart::read_art(no_picture, source, choice, limit);
}

Outcome convert(const std::string& file, const std::string& output_name, int scale, const Reading& reading,
                const GlyphSource& glyphs) {
  // A PNG among the FILEs is most likely a PNG written before: the .apf loader would only fail on it.
  if (named_as_png(file)) return {failure(Why::refused, "not converted: a PNG picture, not console art"), {}};
  std::string output = output_name;
  if (output.empty()) {
    consoleart::Result<std::string> named = default_output(file);
    if (!named) return {named.reason(), {}};
    output = std::move(*named);
  }
  const consoleart::Result<Target> target = prepare_output(file, output);
  if (!target) return {target.reason(), {}};

  consoleart::Art art = read(file, reading, png_cells(scale, glyphs));
  const consoleart::LoadResult& result = art.result;
  if (result.end == LoadEnd::too_large) {
    return {failure(Why::too_large, "not converted: a PNG of " + pixels_text(result.width, result.height, scale, glyphs) +
                                        " pixels is more than " + std::to_string(largest_side_pixels) + " on a side"),
            {}};
  }
  if (result.end != LoadEnd::loaded) return {consoleart::not_loaded(art, file, choice_for(file, reading)), {}};
  if (art.canvas != nullptr) {
    return {write_output(*target, [&](ByteSink& sink) { return encode_scene(*art.canvas, scale, reading, glyphs, sink); }),
            art.warning};
  }
  EncodeOptions encoding;
  encoding.scale = scale;
  encoding.glyphs = &glyphs;
  if (reading.transparent) encoding.transparent_cells = std::move(art.transparent_cells);
  const TCOD_Console plain = result.plain_picture != nullptr ? result.plain_picture->view() : TCOD_Console{};
  const TCOD_Console& cells = result.plain_picture != nullptr ? plain : *result.picture;
  return {write_output(*target, [&](ByteSink& sink) { return encode_png(cells, encoding, sink); }), art.warning};
}

consoleart::Status encode_scene(const scene::Canvas& canvas, int scale, const Reading& reading,
                                const GlyphSource& glyphs, ByteSink& sink) {
  const GlyphSource* font = reading.font_given ? &glyphs : nullptr;
  const int cell_width = font != nullptr && !font->coverage() ? font->width()
                         : reading.bits > 0                   ? reading.bits
                                                              : canvas.cell_width;
  const int cell_height = font != nullptr ? font->height()
                          : canvas.font_kind == scene::FontKind::file ? canvas.font.height
                                                                      : 16;
  const std::uint64_t pixels = std::uint64_t(canvas.width) * cell_width * scale * canvas.height * cell_height * scale;
  if (canvas.cells.size() > largest_scene_cells || pixels > largest_scene_pixels) {
    return failure(Why::too_large,
                   "a PNG of " + std::to_string(std::uint64_t(canvas.width) * cell_width * scale) + " x " +
                       std::to_string(std::uint64_t(canvas.height) * cell_height * scale) + " pixels (" +
                       std::to_string(canvas.cells.size()) + " cells) is more than the " +
                       std::to_string(largest_scene_pixels >> 20) + " Mpixels or " +
                       std::to_string(largest_scene_cells >> 20) + " Mi cells glyph2png draws");
  }
  const std::vector<TextChunk> texts = sauce_texts(canvas.sauce);
  if (font == nullptr || font->coverage()) {
    CanvasLook look;
    look.scale = scale;
    look.cell_width = reading.bits;
    look.font = font;
    return encode_canvas(canvas, look, texts, 0, sink);
  }
  // A tileset draws as it does libtcod's pictures: the cells as a console of CP437 codes, in
  // memory of its own that only the drawing reads (no libtcod call sees it, none frees it).
  std::vector<TCOD_ConsoleTile> tiles(canvas.cells.size());
  TCOD_Console cells{};
  cells.w = canvas.width;
  cells.h = canvas.height;
  cells.elements = static_cast<int>(tiles.size());
  cells.tiles = tiles.data();
  for (std::size_t i = 0; i < canvas.cells.size(); ++i) {
    const scene::Cell& cell = canvas.cells[i];
    cells.tiles[i] = {cell.glyph & 0xFF, {cell.fg.r, cell.fg.g, cell.fg.b, 255}, {cell.bg.r, cell.bg.g, cell.bg.b, 255}};
  }
  const PngRows rows(cells, scale, {}, glyphs);
  return encode_rows(rows, texts, 0, sink);
}

consoleart::Result<std::string> sauce_of(const std::string& file, const Reading& reading) {
  const consoleart::Art art = read(file, reading, png_cells(1));
  if (art.result.end != LoadEnd::loaded && art.result.end != LoadEnd::too_large) {
    return consoleart::not_loaded(art, file, choice_for(file, reading));
  }
  // A file that reads but carries no record: nothing to print for what was asked.
  if (art.canvas == nullptr || !art.canvas->sauce.present) return failure(Why::refused, "no SAUCE record");
  return sauce_report(art.canvas->sauce);
}

}  // namespace glyph2png
