// The frost field's storage, bounds and seeding.
#include <cstring>

#include <gtest/gtest.h>

#include "frost_field.hpp"

namespace {

// Checks each channel of each cell, so a single non-zero component anywhere in the image is enough
// to fail.
bool all_black(const FrostField& field) {
  for (const auto& c : field.image) {
    if (c.r || c.g || c.b) return false;
  }
  return true;
}
bool all_zero(const FrostField& field) {
  // An exact comparison: negative zero passes as zero, while NaN compares unequal and fails.
  for (const float d : field.grid) {
    if (d != 0.0f) return false;
  }
  return true;
}

TEST(FrostField, StartsEmptyBlackAndWithoutFrost) {
  const FrostField field{160, 100};
  EXPECT_TRUE(field.seeds.empty());
  EXPECT_EQ(field.width, 160);
  EXPECT_EQ(field.height, 100);
  EXPECT_EQ(field.grid.get_shape()[0], 160);
  EXPECT_EQ(field.grid.get_shape()[1], 100);
  EXPECT_EQ(field.image.get_shape()[0], 160);
  EXPECT_EQ(field.image.get_shape()[1], 100);
  EXPECT_TRUE(all_zero(field));
  EXPECT_TRUE(all_black(field));
}

TEST(FrostField, BoundsAndOutsideAccess) {
  FrostField field{160, 100};
  const struct {
    int x, y;
    bool inside;
  } cases[] = {{0, 0, true}, {159, 99, true}, {159, 0, true}, {0, 99, true}, {-1, 0, false},
               {0, -1, false}, {160, 0, false}, {0, 100, false}, {-10, -10, false}, {200, 5, false}};
  // The same field serves each case, so the writes accumulate and can be counted together after
  // the loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(field.in_bounds(c.x, c.y), c.inside);
    field.set_density(c.x, c.y, 0.5f);
    EXPECT_EQ(field.density_at(c.x, c.y), c.inside ? 0.5f : 0.0f);
  }
  // Writes outside changed nothing inside.
  int touched = 0;
  for (const float d : field.grid) touched += d != 0.0f;
  // The four inside cases are the four distinct corners. With x running fastest, an unchecked
  // write to (160, 0) would land on (0, 1) and make the count five.
  EXPECT_EQ(touched, 4);
  EXPECT_THROW((void)field.grid.at({160, 0}), std::out_of_range);
}

TEST(FrostField, AddSeedAppendsAndFreezesOnlyInsideTheGrid) {
  const struct {
    int x, y;
    bool freezes;
  } cases[] = {{0, 0, true}, {158, 98, true}, {80, 50, true}, {-2, 10, false}, {160, 10, false}, {5, 100, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    // A fresh field for each case, so the frozen count below belongs to one seed alone.
    FrostField field{160, 100};
    field.add_seed(c.x, c.y);
    // Must stop the test on failure, since the next line refers to element 0.
    ASSERT_EQ(field.seeds.size(), 1u);
    const FrostSeed& seed = field.seeds[0];
    EXPECT_EQ(seed.origin_x, c.x);
    EXPECT_EQ(seed.origin_y, c.y);
    EXPECT_EQ(seed.best_x, 0);
    EXPECT_EQ(seed.best_y, 0);
    EXPECT_EQ(seed.target_x, 0);
    EXPECT_EQ(seed.target_y, 0);
    EXPECT_EQ(seed.edge_hits, 0);
    // A timer of zero makes the seed draw a target in its first growth step.
    EXPECT_EQ(seed.retarget_timer, 0.0f);
    int frozen = 0;
    for (const float d : field.grid) frozen += d == 1.0f;
    EXPECT_EQ(frozen, c.freezes ? 1 : 0);
    EXPECT_EQ(field.density_at(c.x, c.y), c.freezes ? 1.0f : 0.0f);
  }
}

TEST(FrostField, TwoSeedsOnOneCellAreEqualAndTheCellStaysFrozen) {
  FrostField field{160, 100};
  field.add_seed(30, 40);
  field.add_seed(30, 40);
  ASSERT_EQ(field.seeds.size(), 2u);
  // Comparing bytes covers the members together, including the exact bits of the timer.
  EXPECT_EQ(std::memcmp(&field.seeds[0], &field.seeds[1], sizeof(FrostSeed)), 0);
  EXPECT_EQ(field.density_at(30, 40), 1.0f);
}

TEST(FrostField, ClearWipesGridAndImageButKeepsSeeds) {
  FrostField field{160, 100};
  field.add_seed(10, 10);
  field.add_seed(-5, 50);
  field.add_seed(150, 90);
  // Moves two seeds away from their planted values, so a wipe that reset them to fresh ones would
  // show up below.
  field.seeds[1].best_x = 7;
  field.seeds[2].retarget_timer = 0.1f;
  field.set_density(3, 4, 0.25f);
  // Painted by hand because nothing is rendered here; without it the image would be black before
  // the wipe too.
  field.image[{9, 9}] = TCOD_ColorRGB{1, 2, 3};
  const std::vector<FrostSeed> before = field.seeds;

  // The second pass wipes a field that is already empty, which must change nothing more.
  for (int pass = 0; pass < 2; ++pass) {
    field.clear();
    EXPECT_TRUE(all_zero(field));
    EXPECT_TRUE(all_black(field));
    // Equal sizes are required first: the byte comparison reads as many seeds as were saved, and
    // would run past the end of a shorter list.
    ASSERT_EQ(field.seeds.size(), before.size());
    EXPECT_EQ(std::memcmp(field.seeds.data(), before.data(), before.size() * sizeof(FrostSeed)), 0);
  }
}

}  // namespace
