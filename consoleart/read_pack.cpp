// Reading a pack for a program: the file, the child's members, their paths and what is art.
#include "read_pack.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

namespace consoleart {

bool names_a_pack(const std::string& file) {
  if (pack_by_name(file)) return true;
  // Only a regular file is opened to look: opening a FIFO, even for a moment, would let its writer
  // start, and what it wrote before the close would be lost to the reading that follows.
  struct stat named {};
  if (stat(file.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat status {};
  char first[pack_signature_bytes];
  ssize_t got = -1;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) got = pread(fd, first, sizeof first, 0);
  close(fd);
  return got > 0 && pack_by_bytes({first, static_cast<std::size_t>(got)}).has_value();
}

std::string input_failure(const Input& input, std::size_t largest_file_bytes) {
  switch (input.end()) {
    case InputEnd::read:
      return {};
    case InputEnd::unreadable:
      return std::strerror(input.error_number());
    case InputEnd::empty:
      return "the file is empty";
    case InputEnd::too_large:
      return "the file is larger than " + std::to_string(largest_file_bytes >> 20) + " MiB";
    case InputEnd::abandoned:
      return "abandoned";
  }
  return "not read";
}

Pack sort_members(Unpacked unpacked) {
  Pack pack;
  pack.failure = std::move(unpacked.failure);
  pack.warning = std::move(unpacked.warning);
  std::set<std::string> taken;
  std::vector<ArtMember> labels;
  for (PackMember& member : unpacked.members) {
    if (member.kind == MemberKind::folder) continue;
    if (member.kind == MemberKind::link) {
      pack.refused.push_back({member.name, failure(Why::refused, "a link: not followed")});
      continue;
    }
    if (member.kind == MemberKind::other) {
      pack.refused.push_back({member.name, failure(Why::refused, "not a regular file: not read")});
      continue;
    }
    Result<std::string> path = member_path(member.name);
    if (!path) {
      pack.refused.push_back({member.name, failure(Why::refused, path.reason().text + ": not written")});
      continue;
    }
    if (!taken.insert(*path).second) {
      pack.refused.push_back({member.name, failure(Why::refused, "a second member of that name: not written")});
      continue;
    }
    if (member.not_read) {
      pack.refused.push_back({member.name, member.not_read, member.nested});
      if (member.nested) ++pack.not_art;
      continue;
    }
    if (!member_is_art(*path, member.bytes)) {
      ++pack.not_art;
      continue;
    }
    ArtMember art{member.name, *path, input_of_bytes(member.bytes)};
    std::string().swap(member.bytes);
    if (is_file_id(*path)) {
      labels.push_back(std::move(art));
    } else {
      pack.art.push_back(std::move(art));
    }
  }
  pack.art.insert(pack.art.begin(), std::make_move_iterator(labels.begin()), std::make_move_iterator(labels.end()));
  return pack;
}

Pack read_pack(const std::string& file, std::size_t largest_file_bytes, const PackLimits& limits,
               const InputWatch& watch) {
  const Input input = read_input(file, largest_file_bytes, watch);
  if (input.end() != InputEnd::read) {
    Pack pack;
    pack.failure = failure(input.end() == InputEnd::too_large ? Why::too_large : Why::system,
                           "not read: " + input_failure(input, largest_file_bytes));
    return pack;
  }
  return sort_members(unpack(input, limits));
}

}  // namespace consoleart
