// A FILE, or a pack's art members, read through the trial load into the cells glyphcat writes.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "read_art.hpp"
#include "read_pack.hpp"
#include "result.hpp"
#include "terminal_text.hpp"

namespace glyphcat {

// The name that stands for standard input.
inline constexpr const char* standard_stream_name = "-";

// How to read the files: the format forced on every one (none: from each name), the one layer of
// a .xp file to take alone (0: every layer, composited); the art scene's columns (0: SAUCE's or
// the format's) and iCE colours forced on.
struct Reading {
  std::optional<consoleart::Format> type;
  int layer = 0;
  int columns = 0;
  bool ice = false;
};

// The art scene's pictures are bounded by memory, as glyph2png bounds them: 4 Mi cells of canvas.
inline constexpr std::size_t largest_scene_cells = std::size_t{4} << 20;
// libtcod's formats by the same count on a side.
inline constexpr std::int64_t largest_side_cells = 16384;

// A picture read, and the line to say about it (a file that ends early), empty when none.
struct Read {
  Picture picture;
  std::string warning;
};

// Reads file (standard input for "-") in the format chosen for it, in a trial load, into its
// cells: a scene picture's glyphs as code page 437's characters, a libtcod picture's codes as
// unicode_of_code says. Every FILE comes through here: the one place a FILE is opened and read.
consoleart::Result<Read> read_picture(const std::string& file, const Reading& reading);

// Reads a pack's art member as read_picture reads a FILE of the member's path, over the bytes the
// pack gave; file names it in the reasons (PACK/MEMBER).
consoleart::Result<Read> read_member(const consoleart::ArtMember& member, const std::string& file,
                                     const Reading& reading);

// What the caller is told while a pack's members are read.
struct PackCalls {
  // One line for standard error about file (the pack, or PACK/MEMBER).
  std::function<void(const std::string& file, const std::string& line)> say;
  // The picture of the index-th of count art members, file its PACK/MEMBER; false stops the pack
  // (its text could not be written), and nothing more is said about it.
  std::function<bool(const std::string& file, const Read& read, std::size_t index, std::size_t count)> picture;
};

// How a pack's reading went.
struct PackEnd {
  bool whole = true;     // a picture came, every art member read, none refused, the pack read whole
  bool stopped = false;  // calls.picture said stop
};

// Hands each art member of the pack read (consoleart::read_pack: FILE_ID.ANS and FILE_ID.DIZ
// first, then in the pack's order) to calls.picture in turn. Says one line for each member
// refused, before the pictures; one for each member that gives no picture, in its place; then the
// pack's failure and its warning (cut or damaged: the members it held were still given); that no
// member is art, for a pack that holds nothing else either; and, when members that are not art
// were passed over, how many pictures came and how many were passed over.
PackEnd read_pack_members(const std::string& pack, const consoleart::Pack& read, const Reading& reading,
                          const PackCalls& calls);

// The cells of a scene picture and of a console, as glyphcat writes them.
Picture picture_of(const consoleart::scene::Canvas& canvas);
Picture picture_of(const TCOD_Console& console);

}  // namespace glyphcat
