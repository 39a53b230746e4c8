// The ending signals: handled only over their default action, a named partial file and the line taken down.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "signals.hpp"

namespace glyph2png {
namespace {

namespace fs = std::filesystem;

// How a child forked for one case ended: by the signal's number, or by its exit status.
struct Ending {
  bool signalled = false;
  int code = 0;
};

// Forks a child that runs body and then exits 0; how it ended.
template <class Body>
Ending in_child(const Body& body) {
  const pid_t child = fork();
  if (child == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  if (WIFSIGNALED(status)) return {true, WTERMSIG(status)};
  return {false, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

class EndingSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "glyph2png-signals-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  fs::path folder_;
};

// Each signal, default or ignored when the program starts: a default one takes the named partial
// file and the progress line down and ends the child as it would have; an ignored one stays
// ignored, and the child goes on to its end, the file still there.
TEST_F(EndingSignals, OnlyADefaultActionGetsTheHandler) {
  struct Case {
    int signal_number;
    bool ignored_from_the_start;
  };
  const Case cases[] = {{SIGHUP, true},   {SIGHUP, false},  {SIGINT, true},  {SIGINT, false},  {SIGQUIT, true},
                        {SIGQUIT, false}, {SIGTERM, false}, {SIGUSR1, false}, {SIGALRM, false}, {SIGPIPE, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string{strsignal(c.signal_number)} + (c.ignored_from_the_start ? ", ignored" : ", default"));
    const std::string partial = (folder_ / "out.png.partial-abcdef").string();
    int line[2];
    ASSERT_EQ(pipe(line), 0);
    const Ending ending = in_child([&] {
      struct sigaction start {};
      start.sa_handler = c.ignored_from_the_start ? SIG_IGN : SIG_DFL;
      sigaction(c.signal_number, &start, nullptr);
      // No core file for SIGQUIT's default action.
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      handle_ending_signals();
      if (create_partial_file(partial, 0600) < 0) _exit(3);
      note_progress_line(line[1]);
      raise(c.signal_number);
    });
    close(line[1]);
    char got[16] = {};
    const ssize_t length = read(line[0], got, sizeof got - 1);
    close(line[0]);
    if (c.ignored_from_the_start) {
      EXPECT_FALSE(ending.signalled);
      EXPECT_EQ(ending.code, 0);
      EXPECT_TRUE(fs::exists(partial));
      EXPECT_EQ(length, 0);
    } else {
      EXPECT_TRUE(ending.signalled);
      EXPECT_EQ(ending.code, c.signal_number);
      EXPECT_FALSE(fs::exists(partial));
      EXPECT_EQ(std::string(got, length > 0 ? length : 0), line_wipe);
    }
    fs::remove(partial);
  }
}

// A child forked from the handling process (as the trial load forks one) ends by the signal with
// nothing removed: the file is its parent's.
TEST_F(EndingSignals, AForkedChildLeavesItsParentsFile) {
  const std::string partial = (folder_ / "out.png.partial-ghijkl").string();
  const Ending parent = in_child([&] {
    handle_ending_signals();
    if (create_partial_file(partial, 0600) < 0) _exit(3);
    const Ending child = in_child([] { raise(SIGTERM); });
    _exit(child.signalled && child.code == SIGTERM && fs::exists(partial) ? 0 : 4);
  });
  EXPECT_FALSE(parent.signalled);
  EXPECT_EQ(parent.code, 0);
}

}  // namespace
}  // namespace glyph2png
