// Seed growth held to hand-worked cases on a reproducible random stream, and to the plain rule.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "frost_field.hpp"
#include "frost_palette.hpp"
#include "plain_growth.hpp"
#include "test_support.hpp"

namespace {

struct Cell {
  int x, y;
  bool operator==(const Cell& other) const { return x == other.x && y == other.y; }
};

// The targets that the next n retargetings will draw, leaving the stream where it was.
std::vector<Cell> next_targets(int n) {
  const std::unique_ptr<TCODRandom> state{TCODRandom::getInstance()->save()};
  std::vector<Cell> targets;
  for (int i = 0; i < n; ++i) {
    const float angle = TCODRandom::getInstance()->getFloat(0.0f, 6.2831855f, 0);
    const float distance = TCODRandom::getInstance()->getFloat(0.0f, 20.0f, 0);
    const FrostTarget target = FrostField::target_from_draws(angle, distance);
    targets.push_back({target.x, target.y});
  }
  TCODRandom::getInstance()->restore(state.get());
  return targets;
}

// Whether exactly `draws` floats were taken from the stream since `state` was saved.
bool consumed(TCODRandom& state, int draws) {
  const std::unique_ptr<TCODRandom> now{TCODRandom::getInstance()->save()};
  const float next = TCODRandom::getInstance()->getFloat(0.0f, 1.0f, 0);
  TCODRandom::getInstance()->restore(&state);
  for (int i = 0; i < draws; ++i) (void)TCODRandom::getInstance()->getFloat(0.0f, 1.0f, 0);
  const float expected = TCODRandom::getInstance()->getFloat(0.0f, 1.0f, 0);
  TCODRandom::getInstance()->restore(now.get());
  return next == expected;
}

// The cell that one growth step from `from` towards `to` lands on.
Cell line_step(Cell from, Cell to) {
  TCODLine::init(from.x, from.y, to.x, to.y);
  Cell at = from;
  TCODLine::step(&at.x, &at.y);
  return at;
}

bool interior(Cell c) { return c.x >= 1 && c.x <= 19 && c.y >= 1 && c.y <= 19; }

std::vector<float> grid_of(const FrostField& field) { return {field.grid.begin(), field.grid.end()}; }
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

constexpr float frame = 0.016f;

class Growth : public testing::Test {
 protected:
  FixedRandomStream stream{12345};
  FrostField field{160, 100};
};

TEST_F(Growth, EmptyListDrawsNothing) {
  const std::unique_ptr<TCODRandom> before{TCODRandom::getInstance()->save()};
  field.update(frame);
  EXPECT_TRUE(consumed(*before, 0));
  EXPECT_TRUE(field.seeds.empty());
}

// With no time passing, the first sub-step still retargets (the timer starts at 0), the search
// finds the origin, spreading stores every cell unchanged and a step onto a cell below 1
// freezes nothing, so no later sub-step retargets.
TEST_F(Growth, FirstSubStepRetargetsAndAFrozenTimerChangesNothing) {
  for (float& d : field.grid) d = 0.0f;
  field.set_density(75, 50, 0.5f);  // partial frost in the window, too thin to start growth:
  field.set_density(76, 52, 0.8f);  // spreading must not move it with no time passing
  field.add_seed(80, 50);
  const Cell target = next_targets(1)[0];
  ASSERT_FALSE(target == (Cell{10, 10})) << "pick another stream";
  const std::vector<float> before = grid_of(field);
  const std::unique_ptr<TCODRandom> state{TCODRandom::getInstance()->save()};

  EXPECT_TRUE(field.grow(field.seeds[0], 0.0f));
  const FrostSeed& seed = field.seeds[0];
  EXPECT_TRUE(consumed(*state, 2));
  EXPECT_EQ(seed.target_x, target.x);
  EXPECT_EQ(seed.target_y, target.y);
  EXPECT_EQ(seed.best_x, 10);  // the origin, the only cell above 0.8
  EXPECT_EQ(seed.best_y, 10);
  EXPECT_EQ(seed.retarget_timer, 0.2f);
  EXPECT_EQ(seed.edge_hits, 0);
  EXPECT_TRUE(same_bits(grid_of(field), before));
}

// In a wholly frozen grid every search picks the target itself when it is interior (distance
// 0: the step lands on the best cell and freezes it again, no edge hit), and otherwise the
// interior cell nearest to it, from which the step freezes a border cell again: an edge hit.
// The twentieth hit ends the call at once.
TEST_F(Growth, FrozenGridCountsEdgeHitsAndTheTwentiethEndsTheCall) {
  // Each stream chooses the six targets, and so the path through the call.
  const struct {
    std::uint32_t stream;
    int edge_hits;        // before the call
    bool kept;            // what grow returns
    int edge_hits_after;  // after the call
    int sub_steps_run;    // each retargets: two draws
  } cases[] = {
      {1, 0, true, 3, 6},     // three targets beyond the interior: three border freezes
      {2, 0, true, 0, 6},     // six interior targets: freezes again, never an edge hit
      {3, 19, false, 20, 2},  // an interior target, then the twentieth hit ends the call
      {4, 19, false, 20, 3},  // the twentieth hit in the third sub-step
      {5, 10, true, 14, 6},   // four hits, kept
      {6, 18, true, 19, 6},   // one hit to 19: nineteen does not finish a seed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "stream " << c.stream << ", edge hits " << c.edge_hits);
    FixedRandomStream::reset(c.stream);
    std::fill(field.grid.begin(), field.grid.end(), 1.0f);
    FrostSeed seed{80, 50, 0, 0, 0, 0, c.edge_hits, 0.0f};

    // Work the six sub-steps by hand.
    const std::vector<Cell> targets = next_targets(6);
    FrostSeed expected = seed;
    bool expect_kept = true;
    int draws = 0;
    for (const Cell target : targets) {
      draws += 2;
      const Cell nearest{std::clamp(target.x, 1, 19), std::clamp(target.y, 1, 19)};
      const Cell landed = interior(target) ? target : line_step(nearest, target);
      expected.target_x = target.x;
      expected.target_y = target.y;
      expected.best_x = landed.x;
      expected.best_y = landed.y;
      expected.retarget_timer = 0.0f;
      if (!interior(landed) && ++expected.edge_hits == 20) {
        expect_kept = false;
        break;
      }
    }
    // The hand-worked path is the one the table's row says it proves.
    ASSERT_EQ(expect_kept, c.kept);
    ASSERT_EQ(expected.edge_hits, c.edge_hits_after);
    ASSERT_EQ(draws, 2 * c.sub_steps_run);
    const std::unique_ptr<TCODRandom> state{TCODRandom::getInstance()->save()};
    EXPECT_EQ(field.grow(seed, frame), expect_kept);
    EXPECT_TRUE(consumed(*state, draws));
    EXPECT_EQ(seed.edge_hits, expected.edge_hits);
    EXPECT_EQ(seed.best_x, expected.best_x);
    EXPECT_EQ(seed.best_y, expected.best_y);
    EXPECT_EQ(seed.target_x, expected.target_x);
    EXPECT_EQ(seed.target_y, expected.target_y);
    EXPECT_EQ(seed.retarget_timer, 0.0f);
    for (float d : field.grid) ASSERT_EQ(d, 1.0f);
  }
}

TEST_F(Growth, UpdateDropsFinishedSeedsAndKeepsTheOthersInOrder) {
  std::fill(field.grid.begin(), field.grid.end(), 1.0f);
  field.seeds = {
      FrostSeed{-500, 0, 0, 0, 0, 0, 0, 0.0f},  FrostSeed{80, 50, 0, 0, 0, 0, 19, 0.0f},
      FrostSeed{-600, 0, 0, 0, 0, 0, 0, 0.0f},  FrostSeed{40, 40, 0, 0, 0, 0, 19, 0.0f},
      FrostSeed{-700, 0, 0, 0, 0, 0, 0, 0.0f},  FrostSeed{120, 60, 0, 0, 0, 0, 19, 0.0f},
  };
  field.update(frame);
  ASSERT_EQ(field.seeds.size(), 3u);
  EXPECT_EQ(field.seeds[0].origin_x, -500);
  EXPECT_EQ(field.seeds[1].origin_x, -600);
  EXPECT_EQ(field.seeds[2].origin_x, -700);
}

// Beyond 3.3 s spreading overshoots above 1; the growth step caps at 1 and painting at 255.
TEST_F(Growth, LongFrameOvershootsButGrowthCapsAndPaintingClamps) {
  field.add_seed(80, 50);
  EXPECT_TRUE(field.grow(field.seeds[0], 4.0f));
  const float highest = *std::max_element(field.grid.begin(), field.grid.end());
  EXPECT_GT(highest, 1.0f);
  const tcod::ConsolePtr console{TCOD_console_new(80, 50)};
  field.render(*console);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 160; ++x) {
      if (field.density_at(x, y) >= 1.0f) {
        const TCOD_ColorRGB c = field.image[{x, y}];
        ASSERT_TRUE(c.r == 191 && c.g == 191 && c.b == 255) << x << "," << y;
      }
    }
  }
}

// The outermost rows and columns never spread: they hold only untouched 0 or frozen 1.
TEST_F(Growth, SeedsAtTheGridsEdgesNeverSpreadIntoItsOutermostCells) {
  for (const Cell origin : {Cell{0, 0}, Cell{159, 99}, Cell{0, 50}, Cell{80, 0}, Cell{159, 20}, Cell{40, 99}}) {
    field.add_seed(origin.x, origin.y);
  }
  for (int i = 0; i < 40; ++i) field.update(frame);
  int partial_inside = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 160; ++x) {
      const float d = field.density_at(x, y);
      const bool outermost = x == 0 || y == 0 || x == 159 || y == 99;
      if (outermost) {
        ASSERT_TRUE(d == 0.0f || d == 1.0f) << x << "," << y << ": " << d;
      } else {
        partial_inside += d > 0.0f && d < 1.0f;
      }
    }
  }
  EXPECT_GT(partial_inside, 0);
}

// A seed 12 or more cells beyond an edge reaches no cell: it draws, abandons and stays for ever.
TEST_F(Growth, SeedsFarBeyondTheGridNeverFreezeNorFinish) {
  const Cell origins[] = {{-12, 50}, {171, 50}, {80, -12}, {80, 111}, {-500, -500}, {1000000, 3}};
  for (const Cell o : origins) field.add_seed(o.x, o.y);
  const std::unique_ptr<TCODRandom> state{TCODRandom::getInstance()->save()};
  field.update(frame);
  EXPECT_TRUE(consumed(*state, 6 * 6 * 2));
  for (int i = 0; i < 300; ++i) field.update(i % 2 ? frame : 0.0f);
  ASSERT_EQ(field.seeds.size(), 6u);
  for (const FrostSeed& seed : field.seeds) {
    EXPECT_EQ(seed.edge_hits, 0);
    EXPECT_EQ(seed.best_x, 0);
    EXPECT_EQ(seed.best_y, 0);
  }
  for (float d : field.grid) ASSERT_EQ(d, 0.0f);
}

// After a wipe the searches find nothing, so the front goes on from its stored best cell; from
// the border ring it can freeze cells outside the window, which count no edge hit.
TEST_F(Growth, AfterClearGrowthContinuesFromTheStoredBestCellEvenOutOfTheWindow) {
  std::uint32_t stream_seed = 1;
  for (; stream_seed < 1000; ++stream_seed) {
    FixedRandomStream::reset(stream_seed);
    if (line_step(Cell{0, 10}, next_targets(1)[0]).x < 0) break;  // a first step out of the window
  }
  ASSERT_LT(stream_seed, 1000u);
  field.seeds = {FrostSeed{80, 50, 0, 10, 0, 0, 3, 0.0f}};  // best on the left border ring
  field.clear();
  const Cell target = next_targets(1)[0];
  const Cell first = line_step(Cell{0, 10}, target);
  ASSERT_EQ(first.x, -1);
  EXPECT_TRUE(field.grow(field.seeds[0], frame));
  EXPECT_EQ(field.density_at(70 + first.x, 40 + first.y), 1.0f);  // window (-1, y): grid (69, 40 + y)
  int frozen_outside_window = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 160; ++x) frozen_outside_window += field.density_at(x, y) == 1.0f && (x < 70 || x > 90 || y < 40 || y > 60);
  }
  EXPECT_GE(frozen_outside_window, 1);
}

// A later seed works on the grid as the earlier ones left it in the same frame.
TEST_F(Growth, OverlappingSeedsUseEachOthersFrostWithinOneFrame) {
  field.add_seed(50, 50);
  field.seeds.push_back(FrostSeed{53, 50, 0, 0, 0, 0, 0, 0.0f});  // its own origin never frozen
  field.update(frame);
  ASSERT_EQ(field.seeds.size(), 2u);
  const FrostSeed& later = field.seeds[1];
  EXPECT_FALSE(later.best_x == 0 && later.best_y == 0);
  EXPECT_GE(field.density_at(later.origin_x - 10 + later.best_x, later.origin_y - 10 + later.best_y), 1.0f);
}

// What differs between two fields after the same frame, or nothing.
testing::AssertionResult same_state(const FrostField& fast, const FrostField& plain) {
  for (int y = 0; y < fast.height; ++y) {
    for (int x = 0; x < fast.width; ++x) {
      const float a = fast.grid[{x, y}];
      const float b = plain.grid[{x, y}];
      if (std::memcmp(&a, &b, sizeof a) != 0) {
        return testing::AssertionFailure() << "grid cell " << x << "," << y << " is " << a << ", the plain rule gives " << b;
      }
    }
  }
  if (fast.seeds.size() != plain.seeds.size()) {
    return testing::AssertionFailure() << fast.seeds.size() << " seeds, the plain rule keeps " << plain.seeds.size();
  }
  for (std::size_t i = 0; i < fast.seeds.size(); ++i) {
    const FrostSeed& a = fast.seeds[i];
    const FrostSeed& b = plain.seeds[i];
    if (std::memcmp(&a, &b, sizeof a) != 0) {
      return testing::AssertionFailure() << "seed " << i << " at " << a.origin_x << "," << a.origin_y << ": best " << a.best_x
                                         << "," << a.best_y << " target " << a.target_x << "," << a.target_y << " edge hits "
                                         << a.edge_hits << " timer " << a.retarget_timer << "; the plain rule: best "
                                         << b.best_x << "," << b.best_y << " target " << b.target_x << "," << b.target_y
                                         << " edge hits " << b.edge_hits << " timer " << b.retarget_timer;
    }
  }
  return testing::AssertionSuccess();
}

// One frame of both fields from the same stream position; both must leave the stream at the
// same place.
testing::AssertionResult same_frame(FrostField& fast, FrostField& plain, float elapsed) {
  const std::unique_ptr<TCODRandom> start{TCODRandom::getInstance()->save()};
  fast.update(elapsed);
  const std::unique_ptr<TCODRandom> after_fast{TCODRandom::getInstance()->save()};
  TCODRandom::getInstance()->restore(start.get());
  plain_update(plain, elapsed);
  if (!consumed(*after_fast, 0)) return testing::AssertionFailure() << "the streams diverged";
  return same_state(fast, plain);
}

// The field's growth gives exactly the plain rule's grid and seeds, frame after frame, on the
// same stream: seeds inside, on the edges, overlapping, partly and wholly outside, frames of
// every length, a wipe and seeds planted on the way.
TEST(GrowthEquivalence, MatchesThePlainRuleBitForBit) {
  FixedRandomStream stream{2024};
  FrostField fast{160, 100};
  FrostField plain{160, 100};
  const Cell origins[] = {{80, 50}, {84, 52}, {0, 0}, {159, 99}, {1, 98}, {158, 1}, {-5, 50},
                          {165, 30}, {-12, 50}, {80, 111}, {-300, 20}, {40, 40}, {41, 41}, {20, 80}};
  for (const Cell o : origins) {
    fast.add_seed(o.x, o.y);
    plain.add_seed(o.x, o.y);
  }
  const float frames[] = {0.016f, 0.017f, 0.0f, 0.001f, 0.033f, 0.016f, 0.25f, 0.016f, 0.0f, 4.0f};
  for (int i = 0; i < 400; ++i) {
    ASSERT_TRUE(same_frame(fast, plain, frames[i % 10])) << "frame " << i;
    if (i == 150) {
      fast.clear();
      plain.clear();
    }
    if (i % 37 == 0) {
      const Cell o{(i * 13) % 170 - 5, (i * 7) % 110 - 5};
      fast.add_seed(o.x, o.y);
      plain.add_seed(o.x, o.y);
    }
  }
}

// Random scenarios, each aimed at one way through the field's growth: windows clipped by every
// edge at every depth, dense grids whose searches meet ties, values no growth produces (NaN,
// infinities, negative zero, subnormals), piles of overlapping seeds in long and empty frames,
// seeds that never reach the grid, and wipes with fronts that leave their windows.
TEST(GrowthEquivalence, MatchesThePlainRuleOnRandomScenarios) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct Case {
    const char* name;
    std::vector<float> preset;  // densities the grid starts from at random, none when empty
    int seeds;                  // planted at the start
    int x_lo, x_hi, y_lo, y_hi; // where seeds are planted, at the start and on the way
    std::vector<float> frames;  // drawn at random for each frame
    int frames_run;
    int plant_every;            // frames between plantings on the way; 0 for none
    int clear_every;            // frames between wipes; 0 for none
  } cases[] = {
      {"every clipping of the window", {}, 60, -13, 172, -13, 112, {0.016f, 0.001f}, 60, 5, 0},
      {"dense grid, ties in the search", {0.0f, 0.5f, 0.8f, 0.80000001f, 0.9f, 1.0f, 1.5f}, 30, 0, 159, 0, 99,
       {0.016f, 0.0f, 0.001f}, 40, 0, 0},
      {"values growth never makes", {0.0f, -0.0f, 1e-39f, -1e-39f, inf, -inf, std::nanf(""), 0.3f, 0.99f, 1.0f, 2.0f,
                                      -0.5f, std::numeric_limits<float>::max()},
       30, -5, 164, -5, 104, {0.016f, 0.0f, 0.001f, 4.0f}, 40, 0, 0},
      {"overlapping seeds in long and empty frames", {}, 40, 70, 80, 45, 55, {0.0f, 0.001f, 4.0f, 0.25f}, 40, 3, 0},
      {"seeds that never reach the grid", {}, 40, -400, -12, 112, 400, {0.016f, 0.0f, 0.2f, 0.25f}, 30, 2, 0},
      {"wipes and fronts outside their windows", {}, 25, 5, 154, 5, 94, {0.016f, 0.033f, 0.001f}, 120, 7, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixedRandomStream stream{77};
    std::mt19937 random{99};
    std::uniform_int_distribution<int> x{c.x_lo, c.x_hi};
    std::uniform_int_distribution<int> y{c.y_lo, c.y_hi};
    FrostField fast{160, 100};
    FrostField plain{160, 100};
    if (!c.preset.empty()) {
      std::uniform_int_distribution<std::size_t> value{0, c.preset.size() - 1};
      for (float& d : fast.grid) d = c.preset[value(random)];
      plain.grid = fast.grid;
    }
    const auto plant = [&] {
      const int ox = x(random);
      const int oy = y(random);
      fast.add_seed(ox, oy);
      plain.add_seed(ox, oy);
    };
    for (int i = 0; i < c.seeds; ++i) plant();
    std::uniform_int_distribution<std::size_t> frame{0, c.frames.size() - 1};
    for (int i = 1; i <= c.frames_run; ++i) {
      const float elapsed = c.frames[frame(random)];
      ASSERT_TRUE(same_frame(fast, plain, elapsed)) << "frame " << i << " of " << elapsed << " s";
      if (c.plant_every && i % c.plant_every == 0) plant();
      if (c.clear_every && i % c.clear_every == 0) {
        fast.clear();
        plain.clear();
      }
    }
  }
}

}  // namespace
