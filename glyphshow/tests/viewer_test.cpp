// The viewer's rules without a window: usage text, loader choice, window fit, and what a trial load decides.
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "safe_load.hpp"
#include "viewer.hpp"

namespace glyphshow {
namespace {

TEST(UsageText, IsTheTwoLinesByteForByte) {
  EXPECT_EQ(usage_text(), "glyphshow <file1> <file2> ...\nversion 1\n");
}

TEST(LoaderChoice, DotAscAnywhereCaseSensitivePicksTheAscLoader) {
  struct Case {
    const char* argument;
    Loader loader;
  };
  const Case cases[] = {
      {"picture.asc", Loader::asc},
      {"picture.ASC", Loader::apf},
      {"picture.Asc", Loader::apf},
      {"picture.apf", Loader::apf},
      {"notes.ascii", Loader::asc},
      {"x.asc.apf", Loader::asc},
      {"dir.asc/picture.apf", Loader::asc},
      {"/home/me/art/picture.asc", Loader::asc},
      {".asc", Loader::asc},
      {"asc", Loader::apf},
      {"picture.as", Loader::apf},
      {"picture_asc", Loader::apf},
      {"-x.asc", Loader::asc},
      {"", Loader::apf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(loader_for(c.argument), c.loader);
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
    EXPECT_EQ(fits_window(system_font, c.columns, c.rows), c.fits);
  }
}

TEST(WindowFit, ASmallerLargestSideFromTheRendererBinds) {
  const WindowLimits small_textures{13, 12, 8192};
  EXPECT_TRUE(fits_window(small_textures, 630, 682));
  EXPECT_FALSE(fits_window(small_textures, 631, 10));
  EXPECT_FALSE(fits_window(small_textures, 10, 683));
}

ProbeResult ended_normally(bool loaded, int width, int height) {
  ProbeResult probe;
  probe.end = ProbeEnd::normal;
  probe.loaded = loaded;
  probe.width = width;
  probe.height = height;
  return probe;
}

TEST(SafeLoadDecision, APictureThatFitsIsLoadedAndShownWithoutAWord) {
  const Decision decision = decide(ended_normally(true, 40, 14), default_probe_limits, system_font);
  EXPECT_EQ(decision.step, Step::load_and_show);
  EXPECT_EQ(decision.message, "");
}

TEST(SafeLoadDecision, ALoadThatFailsCleanlyIsStillLoadedAsLibtcodLeavesIt) {
  // A missing file: the loader returns false and the console keeps its size.
  const Decision decision = decide(ended_normally(false, 1, 1), default_probe_limits, system_font);
  EXPECT_EQ(decision.step, Step::load_and_show);
  EXPECT_EQ(decision.message, "");
}

TEST(SafeLoadDecision, APictureNoWindowHoldsIsSkippedWithItsSize) {
  struct Case {
    int width;
    int height;
  };
  const Case cases[] = {{5000, 5000}, {2752515, 2}, {-7, 3}, {0, 0}};
  for (const Case& c : cases) {
    const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
    SCOPED_TRACE(size);
    const Decision decision = decide(ended_normally(true, c.width, c.height), default_probe_limits, system_font);
    EXPECT_EQ(decision.step, Step::skip);
    EXPECT_EQ(decision.message,
              "not shown: no window holds a picture of " + size + " cells (at most 1260 x 1365)");
  }
}

TEST(SafeLoadDecision, AnUntrustedTrialLoadLeavesThePreviousPictureAndSaysWhy) {
  struct Case {
    ProbeEnd end;
    int signal;
    int exit_status;
    const char* message;
  };
  const Case cases[] = {
      {ProbeEnd::timed_out, 0, 0,
       "not loaded: the loader did not finish in time (2 s of processor time, 10 s in all)"},
      {ProbeEnd::crashed, SIGSEGV, 0, "not loaded: the loader crashed (Segmentation fault)"},
      {ProbeEnd::crashed, SIGABRT, 0, "not loaded: the loader crashed (Aborted)"},
      {ProbeEnd::out_of_memory, 0, 0, "not loaded: the loader needed more than 256 MiB"},
      {ProbeEnd::failed, 0, 3, "not loaded: the trial load ended with status 3"},
      {ProbeEnd::wrote_to_stdout, 0, 0, "not loaded: the loader wrote to standard output"},
      {ProbeEnd::not_started, 0, 0, "not loaded: no trial load could be started"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ProbeResult probe;
    probe.end = c.end;
    probe.signal = c.signal;
    probe.exit_status = c.exit_status;
    // Whatever size a rejected child reported is not believed.
    probe.width = 5000;
    probe.height = 5000;
    const Decision decision = decide(probe, default_probe_limits, system_font);
    EXPECT_EQ(decision.step, Step::show_previous);
    EXPECT_EQ(decision.message, c.message);
  }
}

}  // namespace
}  // namespace glyphshow
