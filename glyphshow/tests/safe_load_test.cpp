// Trial loads in a forked child: each way a load can go wrong is caught, and a good load is reported as it happened.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>
#include <libtcod.hpp>

#include "safe_load.hpp"
#include "test_files.hpp"
#include "viewer.hpp"

namespace glyphshow {
namespace {

using std::chrono::milliseconds;

// Short limits keep the failing cases quick; the budget is still far above what a load here needs.
constexpr ProbeLimits quick{milliseconds{3000}, 1, std::size_t{64} << 20};

TEST(TrialLoad, ReportsTheLoadersResultAndSizeAndLeavesTheConsoleAlone) {
  TCODConsole console(1, 1);
  const ProbeResult probe = probe_load(
      console, [](TCODConsole& c) { return load_picture(c, testing::example_path("boxes.apf").c_str(), Loader::apf); },
      quick);
  EXPECT_EQ(probe.end, ProbeEnd::normal) << describe(probe, quick);
  EXPECT_TRUE(probe.loaded);
  EXPECT_EQ(probe.width, 40);
  EXPECT_EQ(probe.height, 14);
  EXPECT_EQ(console.getWidth(), 1);
  EXPECT_EQ(console.getHeight(), 1);
}

TEST(TrialLoad, StartsFromTheConsoleAsItIs) {
  // A loader that fails leaves the console as it was: the child sees the picture loaded before.
  TCODConsole console(1, 1);
  ASSERT_TRUE(console.loadAsc(testing::example_path("charset.asc").c_str()));
  const ProbeResult probe = probe_load(
      console, [](TCODConsole& c) { return load_picture(c, "/nonexistent/picture.asc", Loader::asc); }, quick);
  EXPECT_EQ(probe.end, ProbeEnd::normal) << describe(probe, quick);
  EXPECT_FALSE(probe.loaded);
  EXPECT_EQ(probe.width, 19);
  EXPECT_EQ(probe.height, 5);
}

TEST(TrialLoad, OutputOnStandardOutputIsCaughtAndGoesNowhere) {
  TCODConsole console(1, 1);
  ::testing::internal::CaptureStdout();
  // Left in stdio's buffer, not flushed: it still counts.
  const ProbeResult probe = probe_load(
      console,
      [](TCODConsole&) {
        std::printf("Error: the loader's chatter\n");
        return true;
      },
      quick);
  const std::string reached_stdout = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(probe.end, ProbeEnd::wrote_to_stdout);
  EXPECT_EQ(reached_stdout, "");
}

TEST(TrialLoad, AMissingApfNeverReachesStandardOutput) {
  // libtcod 1.18's .apf loader prints "The file ... could not be loaded." for a missing file.
  TCODConsole console(1, 1);
  ::testing::internal::CaptureStdout();
  const ProbeResult probe = probe_load(
      console, [](TCODConsole& c) { return load_picture(c, "/nonexistent/picture.apf", Loader::apf); }, quick);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(probe.end == ProbeEnd::wrote_to_stdout || (probe.end == ProbeEnd::normal && !probe.loaded))
      << describe(probe, quick);
}

TEST(TrialLoad, ACrashIsReportedWithItsSignal) {
  TCODConsole console(1, 1);
  const ProbeResult probe = probe_load(
      console,
      [](TCODConsole&) {
        std::raise(SIGSEGV);
        return true;
      },
      quick);
  EXPECT_EQ(probe.end, ProbeEnd::crashed) << describe(probe, quick);
  EXPECT_EQ(probe.signal, SIGSEGV);
}

TEST(TrialLoad, AnExitFromInsideTheLoaderIsAFailure) {
  TCODConsole console(1, 1);
  const ProbeResult probe = probe_load(
      console,
      [](TCODConsole&) -> bool {
        _exit(3);
      },
      quick);
  EXPECT_EQ(probe.end, ProbeEnd::failed) << describe(probe, quick);
  EXPECT_EQ(probe.exit_status, 3);
}

TEST(TrialLoad, ALoadThatSpinsIsStopped) {
  TCODConsole console(1, 1);
  const ProbeResult probe = probe_load(
      console,
      [](TCODConsole&) {
        for (volatile unsigned long spin = 0;; spin = spin + 1) {
        }
        return true;
      },
      quick);
  EXPECT_EQ(probe.end, ProbeEnd::timed_out) << describe(probe, quick);
}

TEST(TrialLoad, ALoadThatBlocksIsStoppedByTheWallClock) {
  testing::TempDir dir;
  const std::string fifo = dir.file("never-written.asc");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TCODConsole console(1, 1);
  const ProbeLimits short_wall{milliseconds{300}, 1, quick.extra_address_space_bytes};
  // Opening a FIFO that nobody writes blocks for ever.
  const ProbeResult probe =
      probe_load(console, [&](TCODConsole& c) { return load_picture(c, fifo.c_str(), Loader::asc); }, short_wall);
  EXPECT_EQ(probe.end, ProbeEnd::timed_out) << describe(probe, short_wall);
}

TEST(TrialLoad, ALoadThatClosesEveryFileAndWaitsIsStoppedByTheWallClock) {
  TCODConsole console(1, 1);
  const ProbeLimits short_wall{milliseconds{300}, 1, quick.extra_address_space_bytes};
  const ProbeResult probe = probe_load(
      console,
      [](TCODConsole&) {
        for (int fd = 0; fd < 1024; ++fd) close(fd);
        pause();
        return true;
      },
      short_wall);
  EXPECT_EQ(probe.end, ProbeEnd::timed_out) << describe(probe, short_wall);
}

TEST(TrialLoad, ALoadPastTheMemoryBudgetIsNotTrusted) {
  TCODConsole console(1, 1);
  const ProbeResult probe = probe_load(
      console,
      [](TCODConsole&) {
        std::vector<char> hog(quick.extra_address_space_bytes * 2, 'x');
        return hog.back() == 'x';
      },
      quick);
  EXPECT_NE(probe.end, ProbeEnd::normal) << describe(probe, quick);
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's allocator reports the failure and exits instead of throwing.
  EXPECT_EQ(probe.end, ProbeEnd::out_of_memory) << describe(probe, quick);
#endif
}

TEST(TrialLoad, AForgedHugeAscHeaderIsNotLoaded) {
  // 46 bytes that libtcod 1.18 loads as a 5000 x 5000 console, at about 300 MB and 2 s.
  testing::TempDir dir;
  const std::string file = dir.file("forged.asc");
  testing::write_bytes(file, std::string{"ASCII-Paint v0.3\n5000 5000\n#A\377\377\377\0\0\200\0\001B\377\377\377\0\0\200\0\001", 46});
  TCODConsole console(1, 1);
  const ProbeResult probe =
      probe_load(console, [&](TCODConsole& c) { return load_picture(c, file.c_str(), Loader::asc); }, quick);
  EXPECT_NE(probe.end, ProbeEnd::normal) << describe(probe, quick);
}

}  // namespace
}  // namespace glyphshow
