// Hundreds of broken pictures through the trial load: each ends in a known way, printing nothing.
#include <malloc.h>

#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <libtcod.hpp>

#include "path_loader.hpp"
#include "test_files.hpp"
#include "trial_load.hpp"
#include "read_art.hpp"

namespace consoleart {
namespace {

// A spinning load costs its whole processor-time limit, so the corpus runs with the shortest one.
constexpr LoadLimits corpus_limits{std::chrono::milliseconds{10'000}, 1, default_load_limits.extra_address_space_bytes,
                                   default_load_limits.largest_file_bytes};
constexpr CellLimit eight_by_eight{2048, 2048};

const char* name_of(LoadEnd end) {
  switch (end) {
    case LoadEnd::loaded: return "loaded";
    case LoadEnd::not_a_picture: return "not a picture";
    case LoadEnd::unreadable: return "unreadable";
    case LoadEnd::file_empty: return "empty";
    case LoadEnd::file_too_large: return "file too large";
    case LoadEnd::complained: return "complained";
    case LoadEnd::no_cells: return "no cells";
    case LoadEnd::too_large: return "too large for a window";
    case LoadEnd::crashed: return "crashed";
    case LoadEnd::timed_out: return "timed out";
    case LoadEnd::out_of_memory: return "out of memory";
    case LoadEnd::failed: return "failed";
    case LoadEnd::not_started: return "not started";
    case LoadEnd::refused: return "refused";
    case LoadEnd::bad_report: return "bad report";
  }
  return "?";
}

std::vector<TCOD_ConsoleTile> cells(const TCOD_Console& console) {
  return {console.begin(), console.end()};
}

// A direct load in this process, from a copy of start. Some broken .apf files leave cells that the
// loader never writes, which hold whatever its fresh memory held: with glibc's malloc filling new
// memory with a byte of our choosing, two loads with different bytes tell those cells apart.
struct DirectLoad {
  int width = 0;
  int height = 0;
  std::vector<TCOD_ConsoleTile> written;
  bool every_cell_written = false;  // both loads gave the same cells
};

DirectLoad load_directly(const TCOD_Console& start, const std::string& file, Format loader) {
  std::vector<TCOD_ConsoleTile> loads[2];
  DirectLoad direct;
  for (int i = 0; i < 2; ++i) {
    tcod::ConsolePtr console{TCOD_console_new(start.w, start.h)};
    std::copy(start.begin(), start.end(), console->begin());
    mallopt(M_PERTURB, i == 0 ? 0x5a : 0xa5);
    testing::load_file(*console, file.c_str(), loader);
    mallopt(M_PERTURB, 0);
    direct.width = console->w;
    direct.height = console->h;
    loads[i] = cells(*console);
  }
  direct.written = loads[0];
  direct.every_cell_written = loads[0] == loads[1];
  return direct;
}

// The cells that the trial load gave otherwise than the direct load. A file that leaves any cell
// unwritten may leave more than malloc's fresh memory unwritten (the loader's own buffers), and a
// console of a new size is new memory, where glibc may reuse what other code left (libtcod 1.24
// does so for a flipped .apf size): of those only the size is compared. AddressSanitizer's
// allocator ignores M_PERTURB, so there no unwritten cell can be told apart.
int differing_cells(const std::vector<TCOD_ConsoleTile>& trial, const DirectLoad& direct, bool resized) {
#if defined(__SANITIZE_ADDRESS__)
  return 0;
#endif
  if (!direct.every_cell_written || resized) return 0;
  int differing = 0;
  for (std::size_t i = 0; i < trial.size() && i < direct.written.size(); ++i) differing += trial[i] != direct.written[i] ? 1 : 0;
  return differing;
}

// None reaches standard output, every one ends in a known way, and whatever comes back is what a
// direct load gives.
class BrokenCorpus : public ::testing::TestWithParam<const char*> {};

TEST_P(BrokenCorpus, EveryFileEndsInAKnownWayAndWhatComesBackIsWhatADirectLoadGives) {
  const std::string good_file = testing::example_path(GetParam());
  const Format loader = format_for(good_file);
  const std::string extension = good_file.substr(good_file.rfind('.'));
  tcod::ConsolePtr good{TCOD_console_new(1, 1)};
  ASSERT_TRUE(testing::load_file(*good, good_file.c_str(), loader));
  const auto variants =
      testing::broken_variants(testing::read_bytes(good_file), extension, good->w, good->h);
  const auto accept = [](int columns, int rows) { return fits(eight_by_eight, columns, rows); };

  testing::TempDir dir;
  std::map<LoadEnd, int> counts;
  ::testing::internal::CaptureStdout();
  for (const testing::BrokenFile& broken : variants) {
    SCOPED_TRACE(broken.name);
    const std::string file = dir.file(broken.name);
    testing::write_bytes(file, broken.bytes);
    // Each file starts from a picture that loaded, as it would after a good file in the viewer.
    tcod::ConsolePtr current{TCOD_console_new(1, 1)};
    ASSERT_TRUE(testing::load_file(*current, good_file.c_str(), loader));
    const LoadResult result = testing::trial_load_file(current, file, {loader_of(loader)}, accept, corpus_limits);
    ++counts[result.end];
    // A file on disk can always be read, and the child always hands back a report.
    const std::set<LoadEnd> possible{LoadEnd::loaded,    LoadEnd::not_a_picture, LoadEnd::complained,
                                     LoadEnd::refused,   LoadEnd::file_empty,    LoadEnd::too_large,
                                     LoadEnd::no_cells,  LoadEnd::crashed,       LoadEnd::timed_out,
                                     LoadEnd::out_of_memory};
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer ends a child whose loader asks for an impossible size with its own report
    // and exit status, where a plain build crashes or runs out of memory.
    if (result.end == LoadEnd::failed) continue;
#endif
    EXPECT_EQ(possible.count(result.end), 1u) << name_of(result.end);
    if (result.end == LoadEnd::loaded || result.end == LoadEnd::not_a_picture) {
      // What came back is what loading the file here gives, cell for cell. A crash-free trial is
      // what makes loading it here safe.
      ASSERT_NE(result.picture, nullptr);
      const DirectLoad direct = load_directly(*current, file, loader);
      EXPECT_EQ(result.picture->w, direct.width);
      EXPECT_EQ(result.picture->h, direct.height);
      EXPECT_EQ(differing_cells(cells(*result.picture), direct,
                                direct.width != good->w || direct.height != good->h),
                0);
    } else {
      EXPECT_EQ(result.picture, nullptr);
    }
    // A forged size never comes back as a picture of that size.
    if (broken.name.rfind("forged-", 0) == 0 && result.picture != nullptr) {
      EXPECT_TRUE(accept(result.picture->w, result.picture->h));
    }
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // The corpus reaches both the loads that work and those that do not.
  EXPECT_GT(counts[LoadEnd::loaded], 0);
  EXPECT_GT(counts[LoadEnd::not_a_picture] + counts[LoadEnd::complained] + counts[LoadEnd::refused], 0);

  std::string summary;
  for (const auto& [end, count] : counts) summary += std::string{"  "} + name_of(end) + ": " + std::to_string(count) + "\n";
  std::fprintf(stderr, "%zu broken variants of %s:\n%s", variants.size(), GetParam(), summary.c_str());
  RecordProperty("summary", summary);
}

INSTANTIATE_TEST_SUITE_P(Samples, BrokenCorpus, ::testing::Values("charset.asc", "charset.apf", "charset.xp"),
                         [](const auto& info) { return std::string{info.param}.replace(7, 1, "_"); });

}  // namespace
}  // namespace consoleart
