// Tests of packs: names and signatures, member paths, art members, and the confined reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "read_pack.hpp"

namespace consoleart {
namespace {

// A member of a zip written by the tests: stored, or raw deflate bytes with the size it claims.
struct ZipEntry {
  std::string name;
  std::string data;
  std::uint16_t method = 0;
  std::uint32_t size = 0;  // 0: data's own
  std::uint16_t flags = 0;
  std::uint32_t external = 0;
  std::uint8_t system = 0;
};

void little(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A zip's bytes: local headers and data, the central directory, its end record.
std::string zip_of(const std::vector<ZipEntry>& entries) {
  std::string out;
  std::string central;
  for (const ZipEntry& entry : entries) {
    const auto crc = static_cast<std::uint32_t>(
        entry.method == 0 ? crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size()))
                          : 0);
    const std::uint32_t size = entry.size != 0 ? entry.size : static_cast<std::uint32_t>(entry.data.size());
    const auto offset = static_cast<std::uint32_t>(out.size());
    little(out, 0x04034B50, 4);
    for (const std::uint64_t field : {20, int(entry.flags), int(entry.method), 0, 0x21}) little(out, field, 2);
    little(out, crc, 4);
    little(out, entry.data.size(), 4);
    little(out, size, 4);
    little(out, entry.name.size(), 2);
    little(out, 0, 2);
    out += entry.name + entry.data;
    little(central, 0x02014B50, 4);
    little(central, (entry.system << 8) | 20, 2);
    for (const std::uint64_t field : {20, int(entry.flags), int(entry.method), 0, 0x21}) little(central, field, 2);
    little(central, crc, 4);
    little(central, entry.data.size(), 4);
    little(central, size, 4);
    little(central, entry.name.size(), 2);
    for (int i = 0; i < 4; ++i) little(central, 0, 2);
    little(central, entry.external, 4);
    little(central, offset, 4);
    central += entry.name;
  }
  const auto directory_at = static_cast<std::uint32_t>(out.size());
  out += central;
  little(out, 0x06054B50, 4);
  little(out, 0, 4);
  little(out, entries.size(), 2);
  little(out, entries.size(), 2);
  little(out, central.size(), 4);
  little(out, directory_at, 4);
  little(out, 0, 2);
  return out;
}

// Raw deflate of so many zero bytes.
std::string zeros_deflated(std::size_t count) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  const std::string zeros(std::size_t{1} << 20, '\0');
  std::string out;
  std::vector<unsigned char> buffer(std::size_t{1} << 16);
  for (std::size_t done = 0; done <= count; done += zeros.size()) {
    const bool last = done + zeros.size() > count;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = last ? 0 : static_cast<uInt>(zeros.size());
    do {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<uInt>(buffer.size());
      deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

Unpacked unpacked(const std::string& pack, const PackLimits& limits = default_pack_limits) {
  const Input input = input_of_bytes(pack);
  return unpack(input, limits);
}

const std::string art = "\x1b[1;33mHello\x1b[0m\r\n";

TEST(PackNames, MemberPaths) {
  struct Case {
    const char* name;
    const char* path;  // nullptr: refused
  } const cases[] = {
      {"a.ans", "a.ans"},          {"dir/b.ans", "dir/b.ans"}, {"dir\\b.ans", "dir/b.ans"},
      {"./a//b.ans", "a/b.ans"},   {"a/", "a"},                {"../evil.ans", nullptr},
      {"/tmp/evil.ans", nullptr},  {"\\evil.ans", nullptr},    {"C:\\evil.ans", nullptr},
      {"c:evil.ans", nullptr},     {"a/../b.ans", nullptr},    {"art\\..\\..\\x", nullptr},
      {"a\x01" "b", nullptr},      {"", nullptr},              {".", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::string> path = member_path(c.name);
    EXPECT_EQ(path.ok(), c.path != nullptr);
    if (path.ok() && c.path != nullptr) {
      EXPECT_EQ(*path, c.path);
    }
    if (!path.ok()) {
      EXPECT_EQ(path.reason().why, Why::refused);
    }
  }
  EXPECT_FALSE(member_path(std::string(longest_member_component_bytes + 1, 'x')).ok());
  EXPECT_TRUE(member_path(std::string(longest_member_component_bytes, 'x')).ok());
}

TEST(PackNames, PacksByNameAndSignature) {
  struct Case {
    const char* name;
    std::string bytes;
    bool pack;
  } const cases[] = {
      {"a.zip", "", true},           {"A.ZIP", "", true},          {"b.LzH", "", true},
      {"c.lha", "", true},           {"d.rar", "", true},          {"e.ans", "PK\x03\x04....", true},
      {"f", std::string("PK\x05\x06", 4), true}, {"g", "\x22\x10-lh5-xx", true}, {"h", "Rar!\x1a\x07\x00", true},
      {"i.ans", "\x1b[0mPK", false}, {"zip", "", false},           {"j.zip.ans", "Hello", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_pack(c.name, c.bytes), c.pack);
  }
}

// A FIFO is never opened to look for a signature: a reader there, even for a moment, would let its
// writer start writing into a pipe that the look then closes, losing what it wrote.
TEST(PackNames, AFifoIsNotOpenedToLook) {
  char folder[] = "/tmp/pack-fifo-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string fifo = std::string(folder) + "/art.ans";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> writer_in{false};
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // blocks until a reader comes
    writer_in = true;
    if (fd >= 0) close(fd);
  });
  // Looked at again and again while the writer waits in its open.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while (std::chrono::steady_clock::now() < until) {
    EXPECT_FALSE(names_a_pack(fifo));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(writer_in) << "the look opened the FIFO";
  // Lets the writer go.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer.join();
  if (reader >= 0) close(reader);
  unlink(fifo.c_str());
  rmdir(folder);
}

TEST(PackNames, ArtMembersAndLabels) {
  struct Case {
    const char* path;
    std::string bytes;
    bool art;
  } const cases[] = {
      {"a.ANS", art, true},      {"b.nfo", "text", true},      {"FILE_ID.DIZ", "x", true},  {"c.ASC", "ascii", true},
      {"d.txt", "read me", true}, {"e.xb", "XBIN\x1a", true},  {"f.exe", "MZ", false},       {"g.png", "\x89PNG", false},
      {"h.mod", "M.K.", false},  {"i.zip", "PK\x03\x04", false}, {"README", "plain text\r\n", true},
      {"blob", std::string("\x00\x01\x02\x03\x00", 5), false}, {"inner", "PK\x03\x04", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(member_is_art(c.path, c.bytes), c.art);
  }
  EXPECT_TRUE(is_file_id("file_id.ans"));
  EXPECT_TRUE(is_file_id("FILE_ID.DIZ"));
  EXPECT_FALSE(is_file_id("art/FILE_ID.DIZ"));
  EXPECT_FALSE(is_file_id("FILE_ID.TXT"));
}

TEST(PackSorting, LabelsFirstAndEveryRefusalByName) {
  Unpacked members;
  const auto add = [&](const char* name, MemberKind kind, std::string bytes, Reason not_read = {}, bool nested = false) {
    PackMember member;
    member.name = name;
    member.kind = kind;
    member.bytes = std::move(bytes);
    member.not_read = std::move(not_read);
    member.nested = nested;
    members.members.push_back(std::move(member));
  };
  add("art/", MemberKind::folder, "");
  add("art/one.ans", MemberKind::regular, art);
  add("link.ans", MemberKind::link, "");
  add("FILE_ID.DIZ", MemberKind::regular, "label");
  add("art\\one.ans", MemberKind::regular, art);
  add("../up.ans", MemberKind::regular, art);
  add("tool.exe", MemberKind::regular, "MZ");
  add("inner.zip", MemberKind::regular, "", failure(Why::refused, "a pack inside the pack: not opened"), true);
  add("lock.ans", MemberKind::regular, "", failure(Why::refused, "encrypted: not read"));
  const Pack pack = sort_members(std::move(members));
  ASSERT_EQ(pack.art.size(), 2u);
  EXPECT_EQ(pack.art[0].path, "FILE_ID.DIZ");
  EXPECT_EQ(pack.art[1].path, "art/one.ans");
  EXPECT_EQ(pack.art[1].input.size(), art.size());
  EXPECT_EQ(pack.not_art, 2u);
  struct Refusal {
    const char* name;
    const char* words;
    bool passed_over;
  } const refusals[] = {
      {"link.ans", "a link: not followed", false},
      {"art\\one.ans", "a second member of that name: not written", false},
      {"../up.ans", "a name that climbs out of its folder (..): not written", false},
      {"inner.zip", "a pack inside the pack: not opened", true},
      {"lock.ans", "encrypted: not read", false},
  };
  ASSERT_EQ(pack.refused.size(), std::size(refusals));
  for (std::size_t i = 0; i < std::size(refusals); ++i) {
    SCOPED_TRACE(refusals[i].name);
    EXPECT_EQ(pack.refused[i].name, refusals[i].name);
    EXPECT_EQ(pack.refused[i].why.text, refusals[i].words);
    EXPECT_EQ(pack.refused[i].passed_over, refusals[i].passed_over);
  }
}

TEST(PackReader, MembersOfAZipAndWhatIsRefused) {
  ZipEntry link{"out.ans", "/etc/passwd"};
  link.system = 3;
  link.external = 0120777u << 16;
  ZipEntry locked{"locked.ans", art};
  locked.flags = 1;
  ZipEntry bomb{"bomb.ans", zeros_deflated(std::size_t{80} << 20), 8, 1000};
  const std::string pack = zip_of({{"a.ans", art}, {"dir/", ""}, link, locked, {"inner.zip", zip_of({{"x", "x"}})}, bomb,
                                   {"after.ans", art}});
  const Unpacked read = unpacked(pack);
  ASSERT_EQ(read.members.size(), 6u);
  EXPECT_EQ(read.members[0].name, "a.ans");
  EXPECT_EQ(read.members[0].bytes, art);
  EXPECT_FALSE(read.members[0].not_read);
  EXPECT_EQ(read.members[1].kind, MemberKind::folder);
  EXPECT_EQ(read.members[2].kind, MemberKind::link);
  EXPECT_TRUE(read.members[2].bytes.empty());
  EXPECT_EQ(read.members[3].not_read.text, "encrypted: not read");
  EXPECT_TRUE(read.members[4].nested);
  EXPECT_EQ(read.members[5].not_read.why, Why::too_large);
  EXPECT_NE(read.members[5].not_read.text.find("a bomb"), std::string::npos) << read.members[5].not_read.text;
  // Reading stops at a bomb: the member after it is not inflated.
  EXPECT_TRUE(read.failure);
}

TEST(PackReader, CutDamagedAndCrowdedPacks) {
  const std::string whole = zip_of({{"a.ans", art}, {"b.ans", std::string(4096, 'b')}, {"c.ans", art}});
  {
    SCOPED_TRACE("cut");
    const Unpacked read = unpacked(whole.substr(0, 100));
    EXPECT_FALSE(read.members.empty());
    EXPECT_NE(read.warning.find("cut or damaged"), std::string::npos) << read.warning;
  }
  {
    SCOPED_TRACE("a corrupt central directory");
    std::string corrupt = whole;
    corrupt.replace(corrupt.find(std::string("PK\x01\x02", 4)), 4, "JUNK");
    const Unpacked read = unpacked(corrupt);
    EXPECT_TRUE(read.members.empty());
    EXPECT_EQ(read.failure.why, Why::bad_header);
  }
  {
    SCOPED_TRACE("too many members");
    std::vector<ZipEntry> many;
    for (int i = 0; i < 11; ++i) many.push_back({std::to_string(i), ""});
    PackLimits limits = default_pack_limits;
    limits.most_members = 10;
    const Unpacked read = unpacked(zip_of(many), limits);
    EXPECT_EQ(read.members.size(), 10u);
    EXPECT_EQ(read.failure.text, "more than 10 members: not read");
  }
  {
    SCOPED_TRACE("no pack at all");
    const Unpacked read = unpacked("not a pack, just words");
    EXPECT_TRUE(read.members.empty());
    EXPECT_TRUE(read.failure);
  }
}

TEST(PackReader, RecordsNoReaderMakesAreRefused) {
  const std::string cases[] = {"", "short", std::string(200, '\xff'), std::string(64, '\0')};
  for (const std::string& records : cases) {
    SCOPED_TRACE(records.size());
    const Unpacked read = read_members(records, default_pack_limits);
    EXPECT_TRUE(read.members.empty());
    EXPECT_EQ(read.failure.why, Why::bad_header);
  }
}

}  // namespace
}  // namespace consoleart
