// Tests of a pack's output folder: its name, and the folders made along each member's path.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "pack_output.hpp"

namespace glyph2png {
namespace {

namespace fs = std::filesystem;

TEST(PackOutput, TheFolderIsNamedAfterThePack) {
  struct Case {
    const char* pack;
    const char* output_dir;
    const char* folder;
  } const cases[] = {
      {"pack.zip", "", "pack"},           {"art/ACID-9601.ZIP", "", "art/ACID-9601"},
      {"/srv/p.lzh", "", "/srv/p"},       {"pack.zip", "out", "out/pack"},
      {"a/pack.rar", "out/", "out/pack"}, {"noextension", "", "noextension.d"},
      {".hidden", "", ".hidden.d"},       {"two.dots.zip", "", "two.dots"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pack);
    EXPECT_EQ(pack_folder(c.pack, c.output_dir), c.folder);
  }
}

class PackFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "pack-folders-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
  }
  void TearDown() override { fs::remove_all(base_); }
  fs::path base_;
};

TEST_F(PackFolders, EachFolderIsMadeAndNoLinkIsFollowed) {
  ASSERT_TRUE(make_folders(base_.string(), "pack/a/b").ok());
  EXPECT_TRUE(fs::is_directory(base_ / "pack" / "a" / "b"));
  // Made again, it is as good.
  EXPECT_TRUE(make_folders(base_.string(), "pack/a/b").ok());
  fs::create_directory(base_ / "elsewhere");
  fs::create_directory_symlink(base_ / "elsewhere", base_ / "pack" / "link");
  {
    std::FILE* file = std::fopen((base_ / "pack" / "file").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  struct Case {
    const char* folders;
    const char* words;
  } const refused[] = {
      {"pack/link/c", "is a link or no folder: nothing written through it"},
      {"pack/file/c", "is a link or no folder: nothing written through it"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.folders);
    const consoleart::Status made = make_folders(base_.string(), c.folders);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.reason().why, consoleart::Why::output);
    EXPECT_NE(made.reason().text.find(c.words), std::string::npos) << made.reason().text;
  }
  EXPECT_TRUE(fs::is_empty(base_ / "elsewhere"));
}

// The records the workers send: every field comes back, whatever bytes the texts hold, and a record
// that arrives in pieces is taken once it is whole.
TEST(PackOutput, AMembersRecordComesBackWholeFromItsBytes) {
  MemberDone converted;
  converted.converted = true;
  converted.lines = {"pack.zip/a.ans: ends early", std::string("\0\xff\n", 3)};
  converted.entry.picture = "sub dir/a b#c%d?.ans.png";
  converted.entry.thumbnail = "sub dir/a b#c%d?.ans.thumb.png";
  converted.entry.name = "sub dir/a b#c%d?.ans";
  converted.entry.columns = 80;
  converted.entry.rows = 52428;
  converted.entry.picture_width = 640;
  converted.entry.picture_height = 838848;
  converted.entry.thumbnail_width = 320;
  converted.entry.thumbnail_height = 640;
  converted.entry.sauce = true;
  converted.entry.title = "<script>alert('x')</script>";
  converted.entry.author = "A & B";
  converted.entry.group = "";
  converted.entry.date = "1996-05-01";
  MemberDone failed;
  failed.lines = {"pack.zip/b.ans: not converted"};

  const std::string bytes = member_record(2, converted) + member_record(0, failed) + member_record(9, failed);
  struct Case {
    const char* name;
    std::size_t piece;  // bytes given at a time
  } const cases[] = {{"at once", bytes.size()}, {"a byte at a time", 1}, {"in sevens", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::optional<MemberDone>> done(3);
    std::string pending;
    for (std::size_t at = 0; at < bytes.size(); at += c.piece) {
      pending += bytes.substr(at, c.piece);
      take_member_records(pending, done);
    }
    EXPECT_TRUE(pending.empty());
    ASSERT_TRUE(done[0] && done[2]);
    EXPECT_FALSE(done[1]);  // never sent; index 9 is past the end and dropped
    EXPECT_FALSE(done[0]->converted);
    EXPECT_EQ(done[0]->lines, failed.lines);
    const MemberDone& back = *done[2];
    EXPECT_TRUE(back.converted);
    EXPECT_EQ(back.lines, converted.lines);
    const GalleryEntry& e = back.entry;
    const GalleryEntry& sent = converted.entry;
    EXPECT_EQ(std::make_tuple(e.picture, e.thumbnail, e.name, e.title, e.author, e.group, e.date),
              std::make_tuple(sent.picture, sent.thumbnail, sent.name, sent.title, sent.author, sent.group, sent.date));
    EXPECT_EQ(std::make_tuple(e.columns, e.rows, e.picture_width, e.picture_height, e.thumbnail_width,
                              e.thumbnail_height, e.sauce),
              std::make_tuple(sent.columns, sent.rows, sent.picture_width, sent.picture_height, sent.thumbnail_width,
                              sent.thumbnail_height, sent.sauce));
  }
}

// Every conversion is handed back once, in order, with what its worker made, whether workers or
// this process did it; one whose worker died gets the lost record in its place.
TEST(Workers, EachConversionComesBackOnceInOrder) {
  struct Case {
    std::size_t count;
    std::size_t dies;  // the conversion at which its worker ends, or count for none
  };
  const Case cases[] = {{0, 0}, {3, 3}, {8, 8}, {29, 29}, {12, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " conversions, a worker dying at " + std::to_string(c.dies));
    if (c.dies < c.count && worker_count(c.count) < 2) continue;  // no worker to die on one processor
    const pid_t parent = getpid();
    std::vector<std::size_t> order;
    std::vector<std::string> lines;
    convert_in_order(
        c.count,
        [&](std::size_t i) {
          if (i == c.dies && getpid() != parent) _exit(1);
          MemberDone done;
          done.converted = i % 3 != 0;
          done.lines = {"line " + std::to_string(i)};
          if (done.converted) done.entry.name = "entry " + std::to_string(i);
          return done;
        },
        [&](std::size_t i, MemberDone& done) {
          order.push_back(i);
          lines.push_back(done.lines.empty() ? "" : done.lines.front());
          if (done.converted) {
            EXPECT_EQ(done.entry.name, "entry " + std::to_string(i));
          }
        },
        [&](std::size_t i) { return MemberDone{false, {"lost " + std::to_string(i)}, {}}; });
    ASSERT_EQ(order.size(), c.count);
    const unsigned workers = worker_count(c.count);
    for (std::size_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(order[i], i);
      // The dying worker's share from the death on is lost; the rest came through.
      const bool lost = c.dies < c.count && i >= c.dies && (i - c.dies) % workers == 0;
      EXPECT_EQ(lines[i], (lost ? "lost " : "line ") + std::to_string(i));
    }
  }
}

}  // namespace
}  // namespace glyph2png
