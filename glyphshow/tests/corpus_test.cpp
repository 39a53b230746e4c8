// Hundreds of broken pictures: none reaches standard output, every one ends in a known way, and whatever comes back is what a direct load gives.
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <libtcod.hpp>

#include "test_files.hpp"
#include "trial_load.hpp"
#include "viewer.hpp"

namespace glyphshow {
namespace {

// A spinning load costs its whole processor-time limit, so the corpus runs with the shortest one.
constexpr LoadLimits corpus_limits{std::chrono::milliseconds{10'000}, 1, default_load_limits.extra_address_space_bytes,
                                   default_load_limits.largest_file_bytes};
constexpr WindowLimits eight_by_eight{8, 8, 16384};

const char* name_of(LoadEnd end) {
  switch (end) {
    case LoadEnd::loaded: return "loaded";
    case LoadEnd::not_a_picture: return "not a picture";
    case LoadEnd::unreadable: return "unreadable";
    case LoadEnd::file_too_large: return "file too large";
    case LoadEnd::complained: return "complained";
    case LoadEnd::too_large: return "too large for a window";
    case LoadEnd::crashed: return "crashed";
    case LoadEnd::timed_out: return "timed out";
    case LoadEnd::out_of_memory: return "out of memory";
    case LoadEnd::failed: return "failed";
    case LoadEnd::not_started: return "not started";
  }
  return "?";
}

std::vector<TCOD_ConsoleTile> cells(const TCODConsole& console) {
  return {console.get_data()->begin(), console.get_data()->end()};
}

class BrokenCorpus : public ::testing::TestWithParam<const char*> {};

TEST_P(BrokenCorpus, EveryFileEndsInAKnownWayAndWhatComesBackIsWhatADirectLoadGives) {
  const std::string good_file = testing::example_path(GetParam());
  const Loader loader = loader_for(good_file);
  const std::string extension = good_file.substr(good_file.rfind('.'));
  TCODConsole good(1, 1);
  ASSERT_TRUE(load_picture(good, good_file.c_str(), loader));
  const auto variants =
      testing::broken_variants(testing::read_bytes(good_file), extension, good.getWidth(), good.getHeight());
  const auto fits = [](int columns, int rows) { return fits_window(eight_by_eight, columns, rows); };

  testing::TempDir dir;
  std::map<LoadEnd, int> counts;
  ::testing::internal::CaptureStdout();
  for (const testing::BrokenFile& broken : variants) {
    SCOPED_TRACE(broken.name);
    const std::string file = dir.file(broken.name);
    testing::write_bytes(file, broken.bytes);
    // Each file starts from a picture that loaded, as it would after a good file in the viewer.
    TCODConsole current(1, 1);
    ASSERT_TRUE(load_picture(current, good_file.c_str(), loader));
    const LoadResult result = trial_load(
        current, file, [loader](TCODConsole& c, const char* path) { return load_picture(c, path, loader); }, fits,
        corpus_limits);
    ++counts[result.end];
    // A file on disk can always be read, and the child always hands back a report.
    const std::set<LoadEnd> possible{LoadEnd::loaded,  LoadEnd::not_a_picture, LoadEnd::complained,
                                     LoadEnd::too_large, LoadEnd::crashed,     LoadEnd::timed_out,
                                     LoadEnd::out_of_memory};
    EXPECT_EQ(possible.count(result.end), 1u) << name_of(result.end);
    if (result.end == LoadEnd::loaded || result.end == LoadEnd::not_a_picture) {
      // What came back is what loading the file here gives, cell for cell. A crash-free trial is
      // what makes loading it here safe.
      ASSERT_NE(result.picture, nullptr);
      load_picture(current, file.c_str(), loader);
      EXPECT_EQ(result.picture->getWidth(), current.getWidth());
      EXPECT_EQ(result.picture->getHeight(), current.getHeight());
      EXPECT_EQ(cells(*result.picture), cells(current));
    } else {
      EXPECT_EQ(result.picture, nullptr);
    }
    // A forged size never comes back as a picture of that size.
    if (broken.name.rfind("forged-", 0) == 0 && result.picture != nullptr) {
      EXPECT_TRUE(fits(result.picture->getWidth(), result.picture->getHeight()));
    }
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // The corpus reaches both the loads that work and those that do not.
  EXPECT_GT(counts[LoadEnd::loaded], 0);
  EXPECT_GT(counts[LoadEnd::not_a_picture] + counts[LoadEnd::complained], 0);

  std::string summary;
  for (const auto& [end, count] : counts) summary += std::string{"  "} + name_of(end) + ": " + std::to_string(count) + "\n";
  std::fprintf(stderr, "%zu broken variants of %s:\n%s", variants.size(), GetParam(), summary.c_str());
  RecordProperty("summary", summary);
}

INSTANTIATE_TEST_SUITE_P(Samples, BrokenCorpus, ::testing::Values("charset.asc", "charset.apf"),
                         [](const auto& info) { return std::string{info.param}.replace(7, 1, "_"); });

}  // namespace
}  // namespace glyphshow
