// Reading a FILE or a pack's members with consoleart's own parsers, their cells as characters.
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

namespace {

consoleart::Result<Read> picture_of_art(const consoleart::Art& art, const std::string& file,
                                        const consoleart::Choice& choice) {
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

// Every picture up to largest_side_cells on a side is taken; the caller cuts its columns.
constexpr consoleart::CellLimit largest_picture{largest_side_cells, largest_side_cells};

std::string plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

consoleart::Result<Read> read_picture(const std::string& file, const Reading& reading) {
  // Standard input is read, like any file, once in the trial load.
  const std::string source = file == standard_stream_name ? "/dev/stdin" : file;
  const consoleart::Choice choice = choice_for(file, reading);
  const tcod::ConsolePtr no_picture;
  return picture_of_art(consoleart::read_art(no_picture, source, choice, largest_picture), file, choice);
}

consoleart::Result<Read> read_member(const consoleart::ArtMember& member, const std::string& file,
                                     const Reading& reading) {
  // The member's path, not the name shown, chooses its format, as it would once extracted.
  const consoleart::Choice choice = choice_for(member.path, reading);
  const tcod::ConsolePtr no_picture;
  return picture_of_art(consoleart::read_art(no_picture, member.input, choice, largest_picture), file, choice);
}

PackEnd read_pack_members(const std::string& pack, const consoleart::Pack& read, const Reading& reading,
                          const PackCalls& calls) {
  PackEnd end;
  // A pack that gave nothing at all has one thing to say.
  if (read.failure && read.art.empty() && read.refused.empty() && read.not_art == 0) {
    calls.say(pack, read.failure.text);
    end.whole = false;
    return end;
  }
  const std::string prefix = pack + "/";
  for (const consoleart::RefusedMember& refused : read.refused) {
    calls.say(prefix + refused.name, refused.why.text);
    // A pack inside the pack is said but counts as passed over, not as refused.
    if (!refused.passed_over) end.whole = false;
  }
  std::size_t pictures = 0;
  for (std::size_t i = 0; i < read.art.size(); ++i) {
    const std::string file = prefix + read.art[i].name;
    const consoleart::Result<Read> member = read_member(read.art[i], file, reading);
    if (!member) {
      calls.say(file, member.reason().text);
      end.whole = false;
      continue;
    }
    if (!calls.picture(file, *member, i, read.art.size())) {
      end.whole = false;
      end.stopped = true;
      return end;
    }
    ++pictures;
  }
  if (read.failure) {
    calls.say(pack, read.failure.text);
    end.whole = false;
  }
  if (!read.warning.empty()) {
    calls.say(pack, read.warning);
    end.whole = false;
  }
  // A pack that gave no picture has said why, but for one that holds nothing at all.
  if (pictures == 0) end.whole = false;
  if (read.art.empty() && read.refused.empty() && read.not_art == 0 && !read.failure) {
    calls.say(pack, "no member of the pack is art");
  }
  if (read.not_art > 0) {
    calls.say(pack, plural(pictures, "picture", "pictures") + " written, " +
                        plural(read.not_art, "member that is not art", "members that are not art") + " passed over");
  }
  return end;
}

}  // namespace glyphcat
