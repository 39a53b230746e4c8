// Fuzz target: a pack's members read by libarchive as the confined child reads them, then checked.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.hpp"
#include "read_pack.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Smaller than the programs' limits, for speed; the bombs' and the count's checks are the same.
  consoleart::PackLimits limits = consoleart::default_pack_limits;
  limits.most_member_bytes = std::size_t{4} << 20;
  limits.most_pack_bytes = std::size_t{8} << 20;
  limits.most_members = 2000;
  const int records_fd = memfd_create("records", MFD_CLOEXEC);
  FUZZ_REQUIRE(records_fd >= 0);
  // The child's own code, in this process: what it writes, the parent's reader must take.
  consoleart::write_members(reinterpret_cast<const char*>(data), size, limits, records_fd);
  const off_t written = lseek(records_fd, 0, SEEK_END);
  std::string records(static_cast<std::size_t>(written), '\0');
  FUZZ_REQUIRE(pread(records_fd, records.data(), records.size(), 0) == written);
  close(records_fd);
  consoleart::Unpacked unpacked = consoleart::read_members(records, limits);
  FUZZ_REQUIRE(unpacked.failure.why != consoleart::Why::bad_header ||
               unpacked.failure.text.rfind("not read as a pack: ", 0) == 0);
  FUZZ_REQUIRE(unpacked.members.size() <= limits.most_members);
  std::size_t total = 0;
  for (const consoleart::PackMember& member : unpacked.members) {
    FUZZ_REQUIRE(member.bytes.size() <= limits.most_member_bytes);
    FUZZ_REQUIRE(member.name.size() <= consoleart::longest_member_name_bytes + 1);
    FUZZ_REQUIRE(member.bytes.empty() || !member.not_read);
    total += member.bytes.size();
  }
  FUZZ_REQUIRE(total <= limits.most_pack_bytes);
  // Every art member's path stays inside the pack's folder.
  const consoleart::Pack pack = consoleart::sort_members(std::move(unpacked));
  for (const consoleart::ArtMember& member : pack.art) {
    const std::string& path = member.path;
    FUZZ_REQUIRE(!path.empty() && path[0] != '/' && path.find('\\') == std::string::npos);
    FUZZ_REQUIRE(path != ".." && path.rfind("../", 0) != 0 && path.find("/../") == std::string::npos);
    FUZZ_REQUIRE(path.size() < 3 || path.compare(path.size() - 3, 3, "/..") != 0);
    FUZZ_REQUIRE(path.find('\0') == std::string::npos);
  }
  return 0;
}
