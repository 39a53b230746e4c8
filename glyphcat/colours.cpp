// Nearest colours by the weighted sRGB distance, each set's answers kept for the colours met.
#include "colours.hpp"

#include <limits>
#include <vector>

namespace glyphcat {
namespace {

// A direct-mapped memory of the answers for colours already met: a picture holds few colours
// but many cells, and 256 distances a cell would dominate the run.
class NearestCache {
 public:
  template <class Find>
  int get(Rgb colour, Find find) {
    const std::uint32_t key = std::uint32_t{colour.r} << 16 | std::uint32_t{colour.g} << 8 | colour.b;
    const std::uint32_t slot = (key * 2654435761u) >> (32 - slot_bits);
    Entry& entry = entries_[slot];
    if (entry.key != key + 1) {
      entry.key = key + 1;
      entry.index = find(colour);
    }
    return entry.index;
  }

 private:
  static constexpr int slot_bits = 14;
  struct Entry {
    std::uint32_t key = 0;  // the colour plus one; 0: empty
    int index = 0;
  };
  std::vector<Entry> entries_ = std::vector<Entry>(std::size_t{1} << slot_bits);
};

template <std::size_t N>
int nearest_in(const std::array<Rgb, N>& set, Rgb colour) {
  int best = 0;
  std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
  for (std::size_t i = 0; i < N; ++i) {
    const std::int64_t d = distance(set[i], colour);
    if (d < best_distance) {
      best_distance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

const std::array<Rgb, 256>& xterm_set() {
  static const std::array<Rgb, 256> set = [] {
    std::array<Rgb, 256> colours{};
    for (int i = 0; i < 256; ++i) colours[i] = consoleart::scene::xterm_colour(i);
    return colours;
  }();
  return set;
}

}  // namespace

std::int64_t distance(Rgb a, Rgb b) {
  const std::int64_t mean_red = (std::int64_t{a.r} + b.r) / 2;
  const std::int64_t dr = std::int64_t{a.r} - b.r;
  const std::int64_t dg = std::int64_t{a.g} - b.g;
  const std::int64_t db = std::int64_t{a.b} - b.b;
  // (2 + mean/256) dr^2 + 4 dg^2 + (2 + (255 - mean)/256) db^2, times 256.
  return (512 + mean_red) * dr * dr + 1024 * dg * dg + (767 - mean_red) * db * db;
}

int nearest_of_16(Rgb colour) {
  static thread_local NearestCache cache;
  return cache.get(colour, [](Rgb c) { return nearest_in(consoleart::scene::vga_palette(), c); });
}

int nearest_of_256(Rgb colour) {
  static thread_local NearestCache cache;
  return cache.get(colour, [](Rgb c) { return nearest_in(xterm_set(), c); });
}

Rgb colour_of_256(int index) { return xterm_set()[static_cast<std::size_t>(index) & 0xFF]; }

}  // namespace glyphcat
