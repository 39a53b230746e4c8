// Tests of a pack's output folder: its name, and the folders made along each member's path.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace glyph2png
