// Hundreds of broken pictures: none reaches standard output, and whenever the trial load is trusted the real load does the same.
#include <sys/stat.h>

#include <cstdio>
#include <map>

#include <gtest/gtest.h>
#include <libtcod.hpp>

#include "safe_load.hpp"
#include "test_files.hpp"
#include "viewer.hpp"

namespace glyphshow {
namespace {

// A spinning load costs its whole processor-time limit, so the corpus runs with the shortest one.
constexpr ProbeLimits corpus_limits{std::chrono::milliseconds{10'000}, 1, default_probe_limits.extra_address_space_bytes};
constexpr WindowLimits system_font{13, 12, 16384};

const char* verdict(const ProbeResult& probe, const WindowLimits& limits) {
  switch (probe.end) {
    case ProbeEnd::normal:
      if (!fits_window(limits, probe.width, probe.height)) return "too large for a window";
      return probe.loaded ? "loaded" : "failed cleanly";
    case ProbeEnd::timed_out:
      return "rejected: timed out";
    case ProbeEnd::crashed:
      return "rejected: crashed";
    case ProbeEnd::out_of_memory:
      return "rejected: out of memory";
    case ProbeEnd::failed:
      return "rejected: failed";
    case ProbeEnd::wrote_to_stdout:
      return "rejected: wrote to stdout";
    case ProbeEnd::not_started:
      return "rejected: not started";
  }
  return "?";
}

class BrokenCorpus : public ::testing::TestWithParam<const char*> {};

TEST_P(BrokenCorpus, TrustedTrialLoadsMatchTheRealLoadAndNothingIsPrinted) {
  const std::string good_file = testing::example_path(GetParam());
  const std::string extension = good_file.substr(good_file.rfind('.'));
  TCODConsole good(1, 1);
  ASSERT_TRUE(load_picture(good, good_file.c_str(), loader_for(good_file)));
  const auto variants =
      testing::broken_variants(testing::read_bytes(good_file), extension, good.getWidth(), good.getHeight());

  testing::TempDir dir;
  std::map<std::string, int> counts;
  ::testing::internal::CaptureStdout();
  for (const testing::BrokenFile& broken : variants) {
    const std::string file = dir.file(broken.name);
    testing::write_bytes(file, broken.bytes);
    // Each file starts from a picture that loaded, as it would after a good file in the viewer.
    TCODConsole console(1, 1);
    load_picture(console, good_file.c_str(), loader_for(good_file));
    const ProbeResult probe = probe_load(
        console, [&](TCODConsole& c) { return load_picture(c, file.c_str(), loader_for(file)); }, corpus_limits);
    ++counts[verdict(probe, system_font)];
    if (probe.end == ProbeEnd::normal && fits_window(system_font, probe.width, probe.height)) {
      const bool loaded = load_picture(console, file.c_str(), loader_for(file));
      EXPECT_EQ(loaded, probe.loaded) << broken.name;
      EXPECT_EQ(console.getWidth(), probe.width) << broken.name;
      EXPECT_EQ(console.getHeight(), probe.height) << broken.name;
    }
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  std::string summary;
  for (const auto& [kind, count] : counts) summary += "  " + kind + ": " + std::to_string(count) + "\n";
  std::fprintf(stderr, "%zu broken variants of %s:\n%s", variants.size(), GetParam(), summary.c_str());
  RecordProperty("summary", summary);
}

INSTANTIATE_TEST_SUITE_P(Samples, BrokenCorpus, ::testing::Values("charset.asc", "charset.apf"),
                         [](const auto& info) { return std::string{info.param}.replace(7, 1, "_"); });

TEST(BrokenFiles, AnEmptyFileADirectoryAndAMissingFileLeaveTheConsoleAlone) {
  testing::TempDir dir;
  testing::write_bytes(dir.file("empty.asc"), "");
  testing::write_bytes(dir.file("empty.apf"), "");
  ASSERT_EQ(mkdir(dir.file("directory.asc").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.file("directory.apf").c_str(), 0700), 0);
  ::testing::internal::CaptureStdout();
  for (const char* name : {"empty.asc", "empty.apf", "directory.asc", "directory.apf", "missing.asc", "missing.apf"}) {
    SCOPED_TRACE(name);
    const std::string file = dir.file(name);
    TCODConsole console(1, 1);
    ASSERT_TRUE(load_picture(console, testing::example_path("charset.asc").c_str(), Loader::asc));
    const ProbeResult probe = probe_load(
        console, [&](TCODConsole& c) { return load_picture(c, file.c_str(), loader_for(file)); }, corpus_limits);
    // Either a clean failure that keeps the 19 x 5 picture, or a rejection.
    if (probe.end == ProbeEnd::normal) {
      EXPECT_FALSE(probe.loaded);
      EXPECT_EQ(probe.width, 19);
      EXPECT_EQ(probe.height, 5);
    } else {
      EXPECT_EQ(probe.end, ProbeEnd::wrote_to_stdout) << describe(probe, corpus_limits);
    }
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace glyphshow
