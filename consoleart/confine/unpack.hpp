// A pack's members inflated in a forked, confined, limited child and handed back checked.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "input.hpp"
#include "result.hpp"

namespace consoleart {

struct PackLimits {
  std::chrono::milliseconds wall_time;    // counted from the fork
  int cpu_seconds;
  std::size_t extra_address_space_bytes;  // on top of what the process maps when it forks
  std::size_t most_member_bytes;          // a member inflated past this is a bomb
  std::size_t most_pack_bytes;            // and so is a pack whose members add up past this
  std::size_t most_ratio;                 // or one that inflates past so many times its compressed size
  std::size_t ratio_from_bytes;           // (the ratio counts only past this many bytes, so a small
                                          // member of blank art, which packs very tight, is no bomb)
  std::size_t most_members;               // a pack of more members is refused whole
};

// A pack as large as the largest file read (64 MiB) inflates in about a second; a member or the
// pack past 64 MiB, or past 200 times what it took in the pack, is taken for a bomb. The scene's
// packs hold a few to a few hundred members: 10,000 leaves room for the largest.
inline constexpr PackLimits default_pack_limits{std::chrono::milliseconds{20'000},
                                                10,
                                                std::size_t{256} << 20,
                                                std::size_t{64} << 20,
                                                std::size_t{64} << 20,
                                                200,
                                                std::size_t{1} << 20,
                                                10'000};

enum class MemberKind : std::int32_t { regular = 0, folder = 1, link = 2, other = 3 };

// One member as the child saw it: its name as the pack gives it, its kind, the size the pack says
// it holds (-1: not said), and its bytes, or why they were not read (encrypted, a bomb, a pack
// inside the pack, the pack cut inside it). Folders, links and other kinds come without bytes.
struct PackMember {
  std::string name;
  MemberKind kind = MemberKind::regular;
  std::int64_t size = -1;
  std::string bytes;
  Reason not_read;
  bool nested = false;  // a pack inside the pack (not_read says so): never opened
};

struct Unpacked {
  std::vector<PackMember> members;  // in the pack's order
  // The pack ends early, or is damaged past the members given: they are what it holds. Empty
  // when it was read to its end.
  std::string warning;
  // Why the pack gave no members, or why reading stopped (a bomb, too many members, the child's
  // end): the members before it are still given.
  Reason failure;
};

// Reads the pack in input (a zip, stored, deflated or ZIP64; an LHA or LZH; a RAR 4 or 5), through
// libarchive, in a child confined as the trial load's is and limited by limits. Every record the
// child sends is checked: a kind among MemberKind, a name of at most longest_member_name_bytes, a
// reason of one line, the bytes within the member and pack limits, no more members than allowed.
Unpacked unpack(const Input& input, const PackLimits& limits = default_pack_limits);

// What the child does, in the calling process, without forking or confining: the records it
// would send, written to fd. For the fuzzer and the tests of the records' reader.
void write_members(const char* bytes, std::size_t size, const PackLimits& limits, int fd);

// Reads records as the child writes them, checking each: the members and the end.
Unpacked read_members(const std::string& records, const PackLimits& limits);

}  // namespace consoleart
