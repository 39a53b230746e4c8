// The frost field's storage, seeding and wiping.
#include "frost_field.hpp"

#include <algorithm>

namespace {
constexpr TCOD_ColorRGB black{0, 0, 0};
}  // namespace

FrostField::FrostField(int width, int height)
    : grid{{width, height}, 0.0f}, image{{width, height}, black}, width{width}, height{height} {
  clear();
}

void FrostField::add_seed(int x, int y) {
  // The append comes first: a seed outside the grid is kept though it freezes nothing.
  seeds.push_back(FrostSeed{x, y, 0, 0, 0, 0, 0, 0.0f});
  set_density(x, y, frozen_density);
}

void FrostField::clear() {
  std::fill(image.begin(), image.end(), black);
  std::fill(grid.begin(), grid.end(), 0.0f);
}
