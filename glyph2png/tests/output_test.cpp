// Outputs refused with their reasons; PNGs written whole, unnamed until complete, nothing left.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "closer.hpp"
#include "output_name.hpp"
#include "said.hpp"
#include "target.hpp"
#include "write_file.hpp"

namespace glyph2png {
namespace {

namespace fs = std::filesystem;

class Replacing : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "glyph2png-output-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    png_ = (folder_ / "picture.png").string();
    write_text(png_, "the PNG before");
    ASSERT_EQ(chmod(png_.c_str(), 0640), 0);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  static void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  static std::string text_of(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::size_t open_descriptors() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
  }


  static std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
  std::string png_;
};

TEST_F(Replacing, EachPngTakesTheNameWholeAndEveryFileItReplacedIsLetGo) {
  const std::size_t open_before = open_descriptors();
  struct Case {
    const char* what;
    std::string failure;  // what the encoder says; empty: it wrote the bytes
    std::string bytes;
  };
  const Case cases[] = {
      {"a first PNG over the file", "", "the first PNG"},
      {"a second over the first", "", "the second PNG"},
      {"a failed one, which leaves the second", "No space left on device", "half a PNG"},
      {"a third over the second", "", "the third PNG"},
  };
  std::string expected = "the PNG before";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const consoleart::Result<Target> target = prepare_output("picture.ans", png_);
    ASSERT_EQ(said(target), "");
    ASSERT_EQ(target->kind, Target::Kind::replaced_file);
    const consoleart::Status written = write_output(*target, [&](ByteSink& sink) -> consoleart::Status {
      if (consoleart::Status wrote = sink.write(c.bytes.data(), c.bytes.size()); !wrote) return wrote;
      if (c.failure.empty()) return {};
      return consoleart::failure(consoleart::Why::output, c.failure);
    });
    EXPECT_EQ(said(written), c.failure.empty() ? "" : "cannot write " + png_ + ": " + c.failure);
    if (!c.failure.empty()) {
      EXPECT_EQ(written.reason().why, consoleart::Why::output);
    }
    if (c.failure.empty()) expected = c.bytes;
    EXPECT_EQ(text_of(png_), expected);
    struct stat status {};
    ASSERT_EQ(stat(png_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
  }
  let_go_of_replaced_files();
  EXPECT_EQ(open_descriptors(), open_before) << "a replaced file still held";
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator{}), 1) << "a partial file left";
}

// While the PNG is written, the folder holds no name it did not hold before: the new file has
// none until it is complete, whether it is new or replaces one, however long the target's name
// (250 bytes, which leaves no room to add to it).
TEST_F(Replacing, NoNameIsSeenUntilThePngIsComplete) {
  const int unnamed = open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (unnamed < 0) GTEST_SKIP() << "the temporary folder's file system makes no unnamed files";
  close(unnamed);
  const std::string long_name(250, 'n');
  struct Case {
    const char* what;
    std::string name;
    bool there_before;
  };
  const Case cases[] = {
      {"a new file", "new.png", false},
      {"a file replaced", "picture.png", true},
      {"a new file of a 250-byte name", long_name, false},
      {"a file of a 250-byte name replaced", long_name, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (folder_ / c.name).string();
    if (c.there_before) write_text(path, "before");
    const std::vector<std::string> before = names_in(folder_);
    const consoleart::Result<Target> target = prepare_output("picture.ans", path);
    ASSERT_EQ(said(target), "");
    std::vector<std::string> meanwhile;
    const consoleart::Status written = write_output(*target, [&](ByteSink& sink) -> consoleart::Status {
      if (consoleart::Status wrote = sink.write("half", 4); !wrote) return wrote;
      meanwhile = names_in(folder_);
      return sink.write(" and the rest", 13);
    });
    EXPECT_EQ(said(written), "");
    EXPECT_EQ(meanwhile, before);
    EXPECT_EQ(text_of(path), "half and the rest");
    std::vector<std::string> after = before;
    if (!c.there_before) {
      after.push_back(c.name);
      std::sort(after.begin(), after.end());
    }
    EXPECT_EQ(names_in(folder_), after);
  }
}

// The partial name of a file system without unnamed files: the target's name and ".partial-" and
// the letters, the name cut (never inside a UTF-8 character) to fit the longest a name may be.
TEST(PartialNames, EachFitsTheLongestNameAFolderTakes) {
  const std::string e_acute = "\xc3\xa9";
  struct Case {
    std::string path;
    std::size_t longest;
    std::string expected;
  };
  const Case cases[] = {
      {"out.png", NAME_MAX, "out.png.partial-abcdef"},
      {"dir/sub/out.png", NAME_MAX, "dir/sub/out.png.partial-abcdef"},
      {"/abs/out.png", NAME_MAX, "/abs/out.png.partial-abcdef"},
      {"d/" + std::string(240, 'x'), NAME_MAX, "d/" + std::string(240, 'x') + ".partial-abcdef"},
      {"d/" + std::string(241, 'x'), NAME_MAX, "d/" + std::string(240, 'x') + ".partial-abcdef"},
      {"d/" + std::string(255, 'x'), NAME_MAX, "d/" + std::string(240, 'x') + ".partial-abcdef"},
      {"d/" + std::string(239, 'x') + e_acute, NAME_MAX, "d/" + std::string(239, 'x') + ".partial-abcdef"},
      {"d/" + std::string(238, 'x') + e_acute, NAME_MAX, "d/" + std::string(238, 'x') + e_acute + ".partial-abcdef"},
      {"out.png", 20, "out.p.partial-abcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 20) + "... (" + std::to_string(c.path.size()) + " bytes)");
    const std::string made = partial_name(c.path, "abcdef", c.longest);
    EXPECT_EQ(made, c.expected);
    EXPECT_LE(made.size() - (made.rfind('/') == std::string::npos ? 0 : made.rfind('/') + 1), c.longest);
  }
}

// Each output refused before anything is written says why in the words a user sees, with the code
// of its kind: what the user asked that will not be done, an output that cannot be written, a
// folder that cannot be looked at.
TEST_F(Replacing, EachRefusalSaysWhyWithItsCode) {
  using consoleart::Why;
  const std::string input = (folder_ / "picture.ans").string();
  write_text(input, "art");
  const std::string missing = (folder_ / "none").string();
  struct Case {
    const char* what;
    consoleart::Status status;
    std::string says;
    Why why;
  };
  const auto prepared = [](const std::string& file, const std::string& output) -> consoleart::Status {
    const consoleart::Result<Target> target = prepare_output(file, output);
    if (!target) return target.reason();
    return {};
  };
  const auto named = [](const std::string& file) -> consoleart::Status {
    const consoleart::Result<std::string> name = default_output(file);
    if (!name) return name.reason();
    return {};
  };
  const Case cases[] = {
      {"a PNG over its own input", prepared(input, input), "not written: " + input + " is " + input + " itself",
       Why::refused},
      {"a PNG into a folder", prepared(input, folder_.string()), "cannot write " + folder_.string() + ": Is a directory",
       Why::output},
      {"standard input's own name", named("-"),
       "standard input has no name for its PNG: give one with -o (- for standard output)", Why::refused},
      {"a folder that is not there", check_folder(missing), "the output folder " + missing + ": No such file or directory",
       Why::system},
      {"a folder that is a file", check_folder(input), "the output folder " + input + " is not a folder", Why::refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.status);
    EXPECT_EQ(c.status.reason().text, c.says);
    EXPECT_EQ(c.status.reason().why, c.why);
  }
  const consoleart::Result<std::string> beside = default_output(input);
  ASSERT_TRUE(beside);
  EXPECT_EQ(*beside, input + ".png");
  EXPECT_TRUE(check_folder(folder_.string()));
}

}  // namespace
}  // namespace glyph2png
