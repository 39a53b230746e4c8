// Reading a pack for a program: its members inflated in the child, named safely, art sorted out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "input.hpp"
#include "pack_names.hpp"
#include "result.hpp"
#include "unpack.hpp"

namespace consoleart {

// Whether file is read as a pack: its name says so (pack_by_name), or it is a regular file that
// begins with a pack's signature (pack_by_bytes). Nothing but a regular file is looked into, so
// that standard input or a FIFO is never read here.
bool names_a_pack(const std::string& file);

// A member that holds art: its name as the pack gives it, its path inside the pack's folder
// (member_path), and its bytes, read as a file's are.
struct ArtMember {
  std::string name;
  std::string path;
  Input input;
};

// A member that gives nothing, and why, in a user's words.
struct RefusedMember {
  std::string name;
  Reason why;
  // A pack inside the pack: said, never opened, and passed over as not art rather than refused.
  bool passed_over = false;
};

struct Pack {
  // The pack gave no members, or reading stopped (the members before are still here).
  Reason failure;
  // The pack is cut or damaged past the members here.
  std::string warning;
  // Every member that is art, in the pack's order but FILE_ID.ANS and FILE_ID.DIZ first.
  std::vector<ArtMember> art;
  // Refused by name: a name that is no safe path (member_path), a link (never followed), a kind
  // that is no file, a second member of a path already taken (the first is kept), one whose
  // bytes were not read (encrypted, a bomb, a pack inside the pack).
  std::vector<RefusedMember> refused;
  // Regular members passed over as not art (member_is_art), packs inside the pack among them;
  // folders need no word.
  std::size_t not_art = 0;
};

// Reads file whole (as read_input does, at most limits.largest_file_bytes), unpacks it in the
// child (unpack), and sorts its members.
Pack read_pack(const std::string& file, std::size_t largest_file_bytes, const PackLimits& limits = default_pack_limits,
               const InputWatch& watch = {});

// The sorting alone, over what the child gave.
Pack sort_members(Unpacked unpacked);

// The input's own words for why it was not read: unreadable, empty, too large or abandoned.
std::string input_failure(const Input& input, std::size_t largest_file_bytes);

}  // namespace consoleart
