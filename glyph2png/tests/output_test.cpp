// Outputs refused with their reasons; PNGs written over a file whole, in its mode, nothing left.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
      sink.write(c.bytes.data(), c.bytes.size());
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
