// Reading a FILE with consoleart's own parsers, and its cells as characters and colours.
#include "read_picture.hpp"

namespace glyphcat {
namespace {

using consoleart::failure;
using consoleart::LoadEnd;
using consoleart::Why;

consoleart::Choice choice_for(const std::string& file, const Reading& reading) {
  consoleart::Choice choice = consoleart::choose(file, reading.type);
  if (reading.layer > 0) choice = {consoleart::Format::xp, true, reading.layer, {}};
  choice.scene.columns = reading.columns;
  choice.scene.ice = reading.ice ? consoleart::scene::Ice::on : consoleart::scene::Ice::automatic;
  choice.scene.most_cells = largest_scene_cells;
  // libtcod's formats too are read by consoleart's own parsers: glyphcat loads no libtcod.
  choice.own_parsers = true;
  return choice;
}

}  // namespace

Picture picture_of(const consoleart::scene::Canvas& canvas) {
  Picture picture;
  picture.width = canvas.width;
  picture.height = canvas.height;
  picture.cells.resize(canvas.cells.size());
  for (std::size_t i = 0; i < canvas.cells.size(); ++i) {
    const consoleart::scene::Cell& cell = canvas.cells[i];
    // A 512-glyph font's second half is drawn by the built-in font as the first half's glyph.
    picture.cells[i] = {unicode_of_cp437(static_cast<std::uint8_t>(cell.glyph & 0xFF)), cell.fg, cell.bg, cell.blink};
  }
  return picture;
}

Picture picture_of(const TCOD_Console& console) {
  Picture picture;
  if (console.w <= 0 || console.h <= 0) return picture;
  picture.width = console.w;
  picture.height = console.h;
  picture.cells.resize(static_cast<std::size_t>(console.w) * static_cast<std::size_t>(console.h));
  for (std::size_t i = 0; i < picture.cells.size(); ++i) {
    const TCOD_ConsoleTile& tile = console.tiles[i];
    // Alpha is not looked at: the loaders leave backgrounds at 0, and glyph2png draws them opaque.
    picture.cells[i] = {unicode_of_code(tile.ch), {tile.fg.r, tile.fg.g, tile.fg.b}, {tile.bg.r, tile.bg.g, tile.bg.b},
                        false};
  }
  return picture;
}

consoleart::Result<Read> read_picture(const std::string& file, const Reading& reading) {
  // Standard input is read, like any file, once in the trial load.
  const std::string source = file == standard_stream_name ? "/dev/stdin" : file;
  const consoleart::Choice choice = choice_for(file, reading);
  const tcod::ConsolePtr no_picture;
  const consoleart::CellLimit limit{largest_side_cells, largest_side_cells};
  const consoleart::Art art = consoleart::read_art(no_picture, source, choice, limit);
  const consoleart::LoadResult& result = art.result;
  if (result.end == LoadEnd::too_large) {
    return failure(Why::too_large, "not written: " + std::to_string(result.width) + " x " +
                                       std::to_string(result.height) + " cells is more than " +
                                       std::to_string(largest_side_cells) + " on a side");
  }
  if (result.end != LoadEnd::loaded) return consoleart::not_loaded(art, file, choice);
  Read read;
  read.warning = art.warning;
  if (art.canvas != nullptr) {
    read.picture = picture_of(*art.canvas);
  } else if (result.plain_picture != nullptr) {
    const TCOD_Console cells = result.plain_picture->view();
    read.picture = picture_of(cells);
  } else if (result.picture != nullptr) {
    read.picture = picture_of(*result.picture);
  }
  return read;
}

}  // namespace glyphcat
