// One conversion: the trial load, the output checks and the encoder.
#include "convert.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "encode.hpp"
#include "options.hpp"
#include "output_name.hpp"
#include "sauce_text.hpp"
#include "shrink.hpp"
#include "stretched_rows.hpp"
#include "target.hpp"
#include "write_file.hpp"

namespace glyph2png {
namespace {

namespace scene = consoleart::scene;
using consoleart::failure;
using consoleart::LoadEnd;
using consoleart::Why;

// Columns and rows come in as 64-bit so that the products cannot overflow an int for the sizes
// reported here, which are those already refused as too large.
std::string pixels_text(std::int64_t columns, std::int64_t rows, int scale, const GlyphSource& glyphs) {
  return std::to_string(columns * glyphs.width() * scale) + " x " + std::to_string(rows * glyphs.height() * scale);
}

// A picture's rows at full size, with the memory they draw from when it is their own (the cells
// of a scene picture drawn with a tileset) and the text chunks its PNGs carry; or why there are
// none. rows is the picture as written (stretched for a legacy screen); hidden, when not null, the
// blink's second frame, its blinking cells' glyphs hidden. Held by pointer: the rows keep the
// cells' address.
struct FullRows {
  std::vector<TCOD_ConsoleTile> tiles;
  TCOD_Console cells{};
  std::unique_ptr<RowSource> drawn;
  std::unique_ptr<RowSource> drawn_hidden;
  std::unique_ptr<RowSource> stretched;
  std::unique_ptr<RowSource> stretched_hidden;
  const RowSource* rows = nullptr;
  const RowSource* hidden = nullptr;
  std::vector<TextChunk> texts;
};
using MadeRows = consoleart::Result<std::unique_ptr<FullRows>>;

MadeRows scene_rows(const scene::Canvas& canvas, int scale, const Reading& reading, const GlyphSource& glyphs) {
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
  if (canvas.width <= 0 || canvas.height <= 0 ||
      canvas.cells.size() != static_cast<std::size_t>(canvas.width) * canvas.height) {
    return failure(Why::empty, "the picture has no cells");
  }
  auto made = std::make_unique<FullRows>();
  made->texts = sauce_texts(canvas.sauce);
  if (font == nullptr || font->coverage()) {
    CanvasLook look;
    look.scale = scale;
    look.cell_width = reading.bits;
    look.font = font;
    // Both frames of a blinking picture are drawn by the same code, with one palette.
    const bool blinks = !reading.still && scene::has_blinking_cells(canvas);
    look.blink = blinks ? BlinkFrame::shown : BlinkFrame::still;
    made->drawn = std::make_unique<CanvasRows>(canvas, look);
    if (blinks) {
      look.blink = BlinkFrame::hidden;
      made->drawn_hidden = std::make_unique<CanvasRows>(canvas, look);
    }
  } else {
    // A tileset draws as it does libtcod's pictures: the cells as a console of CP437 codes, in
    // memory of its own that only the drawing reads (no libtcod call sees it, none frees it).
    // Its pictures do not blink: its rows build a palette of their own, one frame's.
    made->tiles.resize(canvas.cells.size());
    TCOD_Console& cells = made->cells;
    cells.w = canvas.width;
    cells.h = canvas.height;
    cells.elements = static_cast<int>(made->tiles.size());
    cells.tiles = made->tiles.data();
    for (std::size_t i = 0; i < canvas.cells.size(); ++i) {
      const scene::Cell& cell = canvas.cells[i];
      cells.tiles[i] = {cell.glyph & 0xFF, {cell.fg.r, cell.fg.g, cell.fg.b, 255}, {cell.bg.r, cell.bg.g, cell.bg.b, 255}};
    }
    made->drawn = std::make_unique<PngRows>(cells, scale, std::vector<std::uint8_t>{}, glyphs);
  }
  made->rows = made->drawn.get();
  made->hidden = made->drawn_hidden.get();
  if (stretch.output_rows != stretch.source_rows) {
    made->stretched = std::make_unique<StretchedRows>(*made->drawn, std::max(1, scale), stretch);
    made->rows = made->stretched.get();
    if (made->drawn_hidden) {
      made->stretched_hidden = std::make_unique<StretchedRows>(*made->drawn_hidden, std::max(1, scale), stretch);
      made->hidden = made->stretched_hidden.get();
    }
  }
  return made;
}

MadeRows console_rows(const TCOD_Console& picture, int scale, const std::vector<std::uint8_t>& transparent_cells,
                      const GlyphSource& glyphs) {
  if (picture.w <= 0 || picture.h <= 0) return failure(Why::empty, "the picture has no cells");
  if (!transparent_cells.empty() && transparent_cells.size() != static_cast<std::size_t>(picture.w) * picture.h) {
    return failure(Why::refused, "the transparency mask does not match the picture");
  }
  auto made = std::make_unique<FullRows>();
  made->drawn = std::make_unique<PngRows>(picture, scale, transparent_cells, glyphs);
  made->rows = made->drawn.get();
  return made;
}

}  // namespace

std::string thumbnail_name(const std::string& output) {
  static constexpr char extension[] = ".png";
  constexpr std::size_t length = sizeof extension - 1;
  if (output.size() > length && named_as_png(output)) return output.substr(0, output.size() - length) + ".thumb.png";
  return output + ".thumb.png";
}

// Both divisions round down, so a side of that many cells never passes the limit: glyphs 8 wide at
// scale 3 give 16384 / 24 = 682 columns, 16368 pixels. The scale and the glyph's sides must be
// above zero.
consoleart::CellLimit png_cells(int scale, const GlyphSource& glyphs) {
  return {largest_side_pixels / (glyphs.width() * scale), largest_side_pixels / (glyphs.height() * scale)};
}

bool named_as_png(const std::string& file) { return consoleart::ends_with_folded(file, ".png"); }

consoleart::Choice choice_for(const std::string& file, const Reading& reading) {
  consoleart::Choice choice = consoleart::choose(file, reading.type);
  if (reading.layer > 0) choice = {consoleart::Format::xp, true, reading.layer, {}};
  return choice;
}

namespace {

// The art's warnings, one a line.
std::string warning_lines(const consoleart::Art& art) {
  std::string lines;
  for (const std::string& line : art.warnings()) lines += (lines.empty() ? "" : "\n") + line;
  return lines;
}

}  // namespace

consoleart::Choice reading_choice(const std::string& file, const Reading& reading) {
  consoleart::Choice choice = choice_for(file, reading);
  choice.scene.columns = reading.columns;
  choice.scene.ice = reading.ice ? scene::Ice::on : scene::Ice::automatic;
  choice.scene.bits = reading.bits;
  choice.scene.wrap = reading.wrap;
  choice.scene.most_cells = largest_scene_cells;
  // libtcod's formats too are read by consoleart's own parsers: a conversion loads no libtcod.
  choice.own_parsers = true;
  return choice;
}

consoleart::Art read(const std::string& file, const Reading& reading, const consoleart::CellLimit& limit) {
  // Standard input is read, like any file, once in the trial load.
  const std::string source = file == standard_stream_name ? "/dev/stdin" : file;
  // No picture before this one: the trial load starts from a blank cell of its own.
  const tcod::ConsolePtr no_picture;
  return consoleart::read_art(no_picture, source, reading_choice(file, reading), limit);
}

// The picture read from file (its name chose the format) into target, and its thumbnail into
// thumbnail_target when there is one, or why not.
Outcome write_art(consoleart::Art& art, const std::string& file, const std::string& output, const Target& target,
                  const std::string& thumbnail, const std::optional<Target>& thumbnail_target, int scale,
                  const Reading& reading, const GlyphSource& glyphs, const Sizes& sizes) {
  const consoleart::LoadResult& result = art.result;
  if (result.end == LoadEnd::too_large) {
    return {failure(Why::too_large, "not converted: a PNG of " + pixels_text(result.width, result.height, scale, glyphs) +
                                        " pixels is more than " + std::to_string(largest_side_pixels) + " on a side"),
            {},
            {}};
  }
  if (result.end != LoadEnd::loaded) return {consoleart::not_loaded(art, file, choice_for(file, reading)), {}, {}};
  const TCOD_Console plain = result.plain_picture != nullptr ? result.plain_picture->view() : TCOD_Console{};
  const std::vector<std::uint8_t> none;
  const MadeRows made = art.canvas != nullptr ? scene_rows(*art.canvas, scale, reading, glyphs)
                                              : console_rows(result.plain_picture != nullptr ? plain : *result.picture,
                                                             scale, reading.transparent ? art.transparent_cells : none,
                                                             glyphs);
  // A picture that gives no rows is reported as its PNG's failure, in the encoder's words.
  if (!made) return {write_output(target, [&](ByteSink&) { return consoleart::Status{made.reason()}; }), warning_lines(art), {}};
  const FullRows& full = **made;

  Outcome outcome;
  outcome.warning = warning_lines(art);
  Picture& picture = outcome.picture;
  picture.columns = result.width;
  picture.rows = result.height;
  if (art.canvas != nullptr) picture.sauce = art.canvas->sauce;
  const int full_width = static_cast<int>(full.rows->layout().width);
  const ShrunkRows narrowed(*full.rows, sizes.max_width > 0 ? sizes.max_width : full_width);
  // A blinking picture is an animation at its full size; shrunk, it is its first frame alone.
  const bool animated = full.hidden != nullptr && (sizes.max_width <= 0 || sizes.max_width >= full_width);
  outcome.status = write_output(target, [&](ByteSink& sink) {
    return animated ? encode_frames({full.rows, full.hidden}, blink_frame_delay, full.texts, 0, sink)
                    : encode_rows(narrowed, full.texts, 0, sink);
  });
  if (!outcome.status) return outcome;
  picture.output = output;
  picture.width = narrowed.layout().width;
  picture.height = narrowed.layout().height;
  if (thumbnail_target) {
    const ShrunkRows thumb(*full.rows, sizes.thumbnail_width, Tall::top);
    outcome.status = write_output(*thumbnail_target, [&](ByteSink& sink) { return encode_rows(thumb, full.texts, 0, sink); });
    if (!outcome.status) return outcome;
    picture.thumbnail = thumbnail;
    picture.thumbnail_width = thumb.layout().width;
    picture.thumbnail_height = thumb.layout().height;
  }
  return outcome;
}

Outcome convert(const std::string& file, const std::string& output_name, int scale, const Reading& reading,
                const GlyphSource& glyphs, const Sizes& sizes) {
  // A PNG among the FILEs is most likely a PNG written before: the .apf loader would only fail on it.
  if (named_as_png(file)) return {failure(Why::refused, "not converted: a PNG picture, not console art"), {}, {}};
  std::string output = output_name;
  if (output.empty()) {
    consoleart::Result<std::string> named = default_output(file);
    if (!named) return {named.reason(), {}, {}};
    output = std::move(*named);
  }
  const consoleart::Result<Target> target = prepare_output(file, output);
  if (!target) return {target.reason(), {}, {}};
  const std::string thumbnail =
      sizes.thumbnail_width <= 0 ? "" : !sizes.thumbnail.empty() ? sizes.thumbnail : thumbnail_name(output);
  std::optional<Target> thumbnail_target;
  if (!thumbnail.empty()) {
    consoleart::Result<Target> checked = prepare_output(file, thumbnail);
    if (!checked) return {checked.reason(), {}, {}};
    thumbnail_target = std::move(*checked);
  }

  consoleart::Art art = read(file, reading, png_cells(scale, glyphs));
  return write_art(art, file, output, *target, thumbnail, thumbnail_target, scale, reading, glyphs, sizes);
}

Outcome convert_member(const std::string& pack, const std::string& path, const consoleart::Input& input,
                       const std::string& output, int scale, const Reading& reading, const GlyphSource& glyphs,
                       const Sizes& sizes) {
  const consoleart::Result<Target> target = prepare_output(pack, output);
  if (!target) return {target.reason(), {}, {}};
  const std::string thumbnail = sizes.thumbnail_width <= 0 ? "" : thumbnail_name(output);
  std::optional<Target> thumbnail_target;
  if (!thumbnail.empty()) {
    consoleart::Result<Target> checked = prepare_output(pack, thumbnail);
    if (!checked) return {checked.reason(), {}, {}};
    thumbnail_target = std::move(*checked);
  }
  const tcod::ConsolePtr no_picture;
  consoleart::Art art =
      consoleart::read_art(no_picture, input, reading_choice(path, reading), png_cells(scale, glyphs));
  return write_art(art, path, output, *target, thumbnail, thumbnail_target, scale, reading, glyphs, sizes);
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
