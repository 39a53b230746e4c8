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
#include "stretched_rows.hpp"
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

// Why a trial load gave no picture: the loader's own code when it gave one, else the nearest.
Why why_not_loaded(const consoleart::LoadResult& result) {
  switch (result.end) {
    case LoadEnd::refused:
      return result.reason.why != Why::none ? result.reason.why : Why::refused;
    case LoadEnd::unreadable:
    case LoadEnd::not_started:
      return Why::system;
    case LoadEnd::file_empty:
    case LoadEnd::no_cells:
      return Why::empty;
    case LoadEnd::file_too_large:
    case LoadEnd::too_large:
      return Why::too_large;
    case LoadEnd::complained:
      return Why::complained;
    default:
      return Why::refused;
  }
}

// Whether the name itself says the format chosen for it: every name that says none is read as .apf.
bool name_says(const std::string& file, consoleart::Format format) {
  if (format != consoleart::Format::apf) return true;
  static constexpr char extension[] = ".apf";
  constexpr std::size_t length = sizeof extension - 1;
  if (file.size() < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (std::tolower(static_cast<unsigned char>(file[file.size() - length + i])) != extension[i]) return false;
  }
  return true;
}

// What the file was taken for, when no loader found a picture in it and the user chose no format:
// the format its name chose (or the default of a name that says none), and the one its bytes
// chose when a loader of that other format had the last word.
std::string taken_for(const std::string& file, const consoleart::Choice& choice, consoleart::Format last) {
  const std::string named = consoleart::name_of(choice.format);
  std::string taken = "read as " + named + ", ";
  if (file == standard_stream_name) {
    taken += "as standard input has no name to say its format";
  } else if (name_says(file, choice.format)) {
    taken += "the format its name says";
  } else {
    taken += "as its name says no format";
  }
  if (last != choice.format) taken += std::string{", then as "} + consoleart::name_of(last) + ", the format its bytes look like";
  return taken;
}

// The loader gave up on the file (rather than on its size or the trial load's limits).
bool no_picture_found(consoleart::LoadEnd end) {
  return end == LoadEnd::not_a_picture || end == LoadEnd::complained || end == LoadEnd::refused;
}

consoleart::Reason not_loaded(const consoleart::Art& art, const std::string& file, const consoleart::Choice& choice) {
  const consoleart::LoadResult& result = art.result;
  const std::string why = consoleart::reason(result, consoleart::default_load_limits);
  if (choice.forced || !no_picture_found(result.end)) return failure(why_not_loaded(result), "not loaded: " + why);
  return failure(why_not_loaded(result), "not loaded: " + taken_for(file, choice, art.format) + ": " + why +
                                             "; give its format with -t TYPE (" + consoleart::format_names() + ")");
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
  if (result.end != LoadEnd::loaded) return {not_loaded(art, file, choice_for(file, reading)), {}};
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
  // A legacy screen's picture is stretched taller before it is scaled.
  const scene::Stretch stretch = scene::legacy_aspect(canvas, reading.aspect) ? scene::legacy_stretch(cell_width)
                                                                              : scene::square_pixels;
  const std::uint64_t height_pixels =
      static_cast<std::uint64_t>(scene::stretched_height(std::int64_t{canvas.height} * cell_height, stretch)) * scale;
  const std::uint64_t pixels = std::uint64_t(canvas.width) * cell_width * scale * height_pixels;
  if (canvas.cells.size() > largest_scene_cells || pixels > largest_scene_pixels) {
    return failure(Why::too_large,
                   "a PNG of " + std::to_string(std::uint64_t(canvas.width) * cell_width * scale) + " x " +
                       std::to_string(height_pixels) + " pixels (" +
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
    SceneFraming framing;
    framing.stretch = stretch;
    framing.animate_blink = !reading.still;
    return encode_canvas(canvas, look, framing, texts, 0, sink);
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
  if (stretch.output_rows == stretch.source_rows) return encode_rows(rows, texts, 0, sink);
  return encode_rows(StretchedRows(rows, scale, stretch), texts, 0, sink);
}

consoleart::Result<std::string> sauce_of(const std::string& file, const Reading& reading) {
  const consoleart::Art art = read(file, reading, png_cells(1));
  if (art.result.end != LoadEnd::loaded && art.result.end != LoadEnd::too_large) {
    return not_loaded(art, file, choice_for(file, reading));
  }
  // A file that reads but carries no record: nothing to print for what was asked.
  if (art.canvas == nullptr || !art.canvas->sauce.present) return failure(Why::refused, "no SAUCE record");
  return sauce_report(art.canvas->sauce);
}

}  // namespace glyph2png
