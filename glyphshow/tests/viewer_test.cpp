// The viewer's rules without a window: usage text, window fit, and what a trial load decides.
#include <cerrno>
#include <climits>
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_line.hpp"
#include "event_wait.hpp"
#include "project_version.hpp"
#include "viewer.hpp"

namespace glyphshow {
namespace {

using consoleart::default_load_limits;
using consoleart::LoadEnd;
using consoleart::LoadResult;

TEST(UsageText, IsTheTwoLinesByteForByte) {
  EXPECT_EQ(usage_text(), std::string("glyphshow <file1> <file2> ...\nversion ") + project_version + "\n");
}

TEST(CommandLine, HelpAndVersionAreAnsweredUntilTheDoubleDashAndEveryOtherArgumentIsAFile) {
  using Action = CommandLine::Action;
  struct Case {
    std::vector<const char*> arguments;
    Action action;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {{}, Action::usage, {}},
      {{"a.ans"}, Action::show, {"a.ans"}},
      {{"--help"}, Action::help, {}},
      {{"a.ans", "--version", "b.ans"}, Action::version, {}},
      {{"--version", "--help"}, Action::version, {}},
      {{"--", "--help"}, Action::show, {"--help"}},
      {{"a.ans", "--", "--", "--version"}, Action::show, {"a.ans", "--", "--version"}},
      {{"--"}, Action::usage, {}},
      // Only the two words: every other argument that starts with a dash, or is empty, is a file.
      {{"-h", "--helpful", "-", ""}, Action::show, {"-h", "--helpful", "-", ""}},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv{const_cast<char*>("glyphshow")};
    for (const char* argument : c.arguments) argv.push_back(const_cast<char*>(argument));
    SCOPED_TRACE(::testing::PrintToString(std::vector<std::string>(c.arguments.begin(), c.arguments.end())));
    const CommandLine line = read_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(std::vector<std::string>(line.files.begin(), line.files.end()), c.files);
  }
  EXPECT_EQ(version_text(), std::string("glyphshow ") + project_version + "\n");
  EXPECT_EQ(help_text().rfind(usage_text(), 0), 0u);
}

// --aspect=square or --aspect=legacy, anywhere before "--", is every file's aspect, the last one
// counting; any other value, or none, is a misuse said in one line, unless --help or --version
// comes first.
TEST(CommandLine, AspectIsForEveryFileAndTakesSquareOrLegacy) {
  using Action = CommandLine::Action;
  using consoleart::scene::AspectChoice;
  struct Case {
    std::vector<const char*> arguments;
    Action action;
    AspectChoice aspect;
    std::vector<std::string> files;
    const char* misuse;  // a part of the line
  };
  const Case cases[] = {
      {{"a.ans", "b.ans"}, Action::show, AspectChoice::automatic, {"a.ans", "b.ans"}, ""},
      {{"a.ans", "--aspect=legacy", "b.ans"}, Action::show, AspectChoice::legacy, {"a.ans", "b.ans"}, ""},
      {{"--aspect=square", "a.ans"}, Action::show, AspectChoice::square, {"a.ans"}, ""},
      {{"--aspect=legacy", "--aspect=square", "a.ans"}, Action::show, AspectChoice::square, {"a.ans"}, ""},
      {{"a.ans", "--", "--aspect=legacy"}, Action::show, AspectChoice::automatic, {"a.ans", "--aspect=legacy"}, ""},
      {{"--aspectual", "--aspect-legacy"}, Action::show, AspectChoice::automatic, {"--aspectual", "--aspect-legacy"}, ""},
      {{"--aspect=legacy"}, Action::usage, AspectChoice::legacy, {}, ""},
      {{"--aspect=wide", "a.ans"}, Action::misuse, AspectChoice::automatic, {}, "square or legacy, not 'wide'"},
      {{"--aspect=", "a.ans"}, Action::misuse, AspectChoice::automatic, {}, "square or legacy, not ''"},
      {{"--aspect", "legacy", "a.ans"}, Action::misuse, AspectChoice::automatic, {}, "--aspect=legacy"},
      {{"--aspect=Legacy", "--version"}, Action::version, AspectChoice::automatic, {}, ""},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv{const_cast<char*>("glyphshow")};
    for (const char* argument : c.arguments) argv.push_back(const_cast<char*>(argument));
    SCOPED_TRACE(::testing::PrintToString(std::vector<std::string>(c.arguments.begin(), c.arguments.end())));
    const CommandLine line = read_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.aspect, c.aspect);
    EXPECT_EQ(std::vector<std::string>(line.files.begin(), line.files.end()), c.files);
    EXPECT_NE(line.misuse.find(c.misuse), std::string::npos) << line.misuse;
    EXPECT_EQ(line.misuse.empty(), c.action != Action::misuse);
    EXPECT_EQ(line.misuse.find('\n'), std::string::npos);
  }
  for (const char* word : {"--aspect=square|legacy", "blink"}) EXPECT_NE(help_text().find(word), std::string::npos);
}

// The wait's clock: whole periods passed, and the time to the next one's end.
TEST(WaitTicks, CountsWholePeriodsAndTheTimeToTheNext) {
  struct Case {
    std::uint64_t elapsed_ms;
    int period_ms;
    std::uint64_t ticks, ms_to_next;
  };
  const Case cases[] = {{0, 229, 0, 229}, {228, 229, 0, 1}, {229, 229, 1, 229}, {500, 229, 2, 187},
                        {100000, 229, 436, 73}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.elapsed_ms << " ms");
    const TickCount count = count_ticks(c.elapsed_ms, c.period_ms);
    EXPECT_EQ(count.ticks, c.ticks);
    EXPECT_EQ(count.ms_to_next, c.ms_to_next);
  }
}

// The system font of this machine is 13 x 12 pixels; SDL refuses windows wider or taller than 16384.
constexpr WindowLimits system_font{13, 12, 16384};

TEST(WindowFit, AWindowHoldsAtLeastOneCellAndAtMostTheLargestSide) {
  struct Case {
    int columns;
    int rows;
    bool fits;
  };
  const Case cases[] = {
      {1, 1, true},        {80, 50, true},          {1260, 1, true},   {1261, 1, false},
      {1, 1365, true},     {1, 1366, false},        {1260, 1365, true}, {0, 5, false},
      {5, 0, false},       {0, 0, false},           {-3, 5, false},     {5, -3, false},
      {2752515, 2, false}, {5000, 5000, false},     {INT_MAX, 1, false}, {1, INT_MAX, false},
      {INT_MIN, INT_MIN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    EXPECT_EQ(consoleart::fits(window_cells(system_font), c.columns, c.rows), c.fits);
  }
}

TEST(WindowFit, ASmallerLargestSideFromTheRendererBinds) {
  const WindowLimits small_textures{13, 12, 8192};
  EXPECT_TRUE(consoleart::fits(window_cells(small_textures), 630, 682));
  EXPECT_FALSE(consoleart::fits(window_cells(small_textures), 631, 10));
  EXPECT_FALSE(consoleart::fits(window_cells(small_textures), 10, 683));
}

LoadResult ended(LoadEnd end, int width = 0, int height = 0) {
  LoadResult result;
  result.end = end;
  result.width = width;
  result.height = height;
  return result;
}

TEST(LoadDecision, APictureThatLoadedIsShownWithoutAWord) {
  const Decision decision = decide(ended(LoadEnd::loaded, 40, 14), default_load_limits, system_font);
  EXPECT_EQ(decision.step, Step::show_loaded);
  EXPECT_EQ(decision.message, "");
}

TEST(LoadDecision, ALoaderThatGaveUpLeavesWhatItLeftAndSaysSo) {
  // The console as the loader left it is shown: unchanged for most, resized and blank for some .apf.
  const Decision decision = decide(ended(LoadEnd::not_a_picture, 1, 1), default_load_limits, system_font);
  EXPECT_EQ(decision.step, Step::show_loaded);
  EXPECT_EQ(decision.message, "not loaded: the loader found no picture in it");
}

TEST(LoadDecision, APictureNoWindowHoldsIsSkippedWithItsSize) {
  struct Case {
    int width;
    int height;
  };
  const Case cases[] = {{5000, 5000}, {2752515, 2}, {1261, 1}};
  for (const Case& c : cases) {
    const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
    SCOPED_TRACE(size);
    const Decision decision = decide(ended(LoadEnd::too_large, c.width, c.height), default_load_limits, system_font);
    EXPECT_EQ(decision.step, Step::skip);
    EXPECT_EQ(decision.message, "not shown: no window holds a picture of " + size +
                                    " cells (at most 1260 x 1365); glyph2png converts it to a PNG");
  }
}

TEST(LoadDecision, AFileOfNoCellsIsAFailedLoadThatSaysSo) {
  for (const auto& [width, height] : {std::pair{0, 0}, std::pair{-1, -1}, std::pair{-7, 3}, std::pair{5, 0}}) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    SCOPED_TRACE(size);
    const Decision decision = decide(ended(LoadEnd::no_cells, width, height), default_load_limits, system_font);
    EXPECT_EQ(decision.step, Step::show_previous);
    EXPECT_EQ(decision.message, "not loaded: the file holds no cells (its header gives " + size + ")");
  }
}

TEST(LoadDecision, EveryOtherEndLeavesThePreviousPictureAndSaysWhyInWords) {
  struct Case {
    LoadResult result;
    const char* message;
  };
  const auto with = [](LoadEnd end, auto set) {
    LoadResult result = ended(end, 5000, 5000);  // a size from a child that is not believed
    set(result);
    return result;
  };
  const auto error = [&](LoadEnd end, int number) { return with(end, [=](LoadResult& r) { r.error_number = number; }); };
  const auto none = [](LoadResult&) {};
  const Case cases[] = {
      {error(LoadEnd::unreadable, ENOENT), "not loaded: No such file or directory"},
      {error(LoadEnd::unreadable, EISDIR), "not loaded: Is a directory"},
      {error(LoadEnd::unreadable, ENOTDIR), "not loaded: Not a directory"},
      {error(LoadEnd::unreadable, EACCES), "not loaded: Permission denied"},
      {with(LoadEnd::file_empty, none), "not loaded: the file is empty"},
      {with(LoadEnd::file_too_large, none), "not loaded: the file is larger than 64 MiB"},
      {with(LoadEnd::complained, [](LoadResult& r) { r.complaint = "Error: a newer version"; }),
       "not loaded: the loader said: Error: a newer version"},
      {with(LoadEnd::refused,
            [](LoadResult& r) { r.reason = {consoleart::Why::layer_count, "the file announces 65 layers"}; }),
       "not loaded: the file announces 65 layers"},
      {with(LoadEnd::timed_out, none),
       "not loaded: the loader did not finish in time (3 s of processor time, 10 s in all)"},
      {with(LoadEnd::crashed, [](LoadResult& r) { r.signal = SIGSEGV; }),
       "not loaded: the loader crashed (Segmentation fault)"},
      {with(LoadEnd::crashed, [](LoadResult& r) { r.signal = SIGABRT; }), "not loaded: the loader crashed (Aborted)"},
      {with(LoadEnd::out_of_memory, none), "not loaded: the loader needed more than 256 MiB"},
      {with(LoadEnd::failed, [](LoadResult& r) { r.exit_status = 3; }),
       "not loaded: the trial load ended with status 3"},
      {error(LoadEnd::not_started, EAGAIN),
       "not loaded: no trial load could be started (Resource temporarily unavailable)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Decision decision = decide(c.result, default_load_limits, system_font);
    EXPECT_EQ(decision.step, Step::show_previous);
    EXPECT_EQ(decision.message, c.message);
  }
}

}  // namespace
}  // namespace glyphshow
