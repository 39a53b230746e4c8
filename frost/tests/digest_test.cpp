// One fixed growth-and-drawing scenario whose digest is the same on every build and libtcod
// version: the same random stream and frame times give the same grid, seeds and picture.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "frost_field.hpp"
#include "frost_palette.hpp"
#include "plain_growth.hpp"
#include "test_support.hpp"

namespace {

// FNV-1a over raw bytes.
class Digest {
 public:
  void add(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) value_ = (value_ ^ bytes[i]) * 0x100000001b3ull;
  }
  template <typename T>
  void add(const T& value) {
    add(&value, sizeof(value));
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325ull;
};

// The quadrants (bit 0 upper left, 1 upper right, 2 lower left, 3 lower right) that a glyph of
// the 2 x 2 blit covers with its foreground colour.
int quadrants_of(int glyph) {
  switch (glyph) {
    case ' ': return 0;
    case 0x2598: return 1;
    case 0x259D: return 2;
    case 0x2580: return 3;
    case 0x2596: return 4;
    case 0x258C: return 5;
    case 0x259E: return 6;
    case 0x259B: return 7;
    case 0x2597: return 8;
    case 0x259A: return 9;
    case 0x2590: return 10;
    case 0x259C: return 11;
    case 0x2584: return 12;
    case 0x2599: return 13;
    case 0x259F: return 14;
    case 0x2588: return 15;
    default: ADD_FAILURE() << "unexpected glyph " << glyph; return 0;
  }
}

struct ScenarioDigests {
  std::uint64_t grid;     // grid bits, frame after frame
  std::uint64_t seeds;    // seed count and every seed member, frame after frame
  std::uint64_t image;    // the painted image, every tenth frame
  std::uint64_t console;  // the colour each console cell shows in each quadrant, every tenth frame
};

// The field's own growth and drawing, or the plain transcription of both rules.
enum class Rules { field, plain };

ScenarioDigests run_scenario(Rules rules) {
  FixedRandomStream stream{20261218};
  fill_frost_palette();
  FrostField field{160, 100};
  const tcod::ConsolePtr console{TCOD_console_new(80, 50)};
  const int origins[][2] = {{80, 50}, {84, 52}, {0, 0}, {158, 98}, {-5, 50}, {-40, 7}, {30, 70}, {31, 70}, {120, 20}};
  for (const auto& o : origins) field.add_seed(o[0], o[1]);
  const float frames[] = {0.016f, 0.017f, 0.0f, 0.016f, 0.033f, 0.001f, 0.016f, 0.5f};

  Digest grid;
  Digest seeds;
  Digest image;
  Digest shown;
  for (int i = 0; i < 240; ++i) {
    if (rules == Rules::field) {
      field.update(frames[i % 8]);
    } else {
      plain_update(field, frames[i % 8]);
    }
    if (i == 120) field.clear();
    if (i % 30 == 0) field.add_seed((i * 7) % 160, (i * 3) % 100);
    for (const float d : field.grid) grid.add(d);
    seeds.add(field.seeds.size());
    for (const FrostSeed& seed : field.seeds) seeds.add(seed);
    if (i % 10 == 0) {
      if (rules == Rules::field) {
        field.render(*console);
      } else {
        plain_render(field, *console);
      }
      for (const TCOD_ColorRGB& c : field.image) image.add(c);
      for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 80; ++x) {
          // What is seen: the foreground where the glyph covers a quadrant, else the background.
          const int covered = quadrants_of(TCOD_console_get_char(console.get(), x, y));
          const TCOD_ColorRGB fg = TCOD_console_get_char_foreground(console.get(), x, y);
          const TCOD_ColorRGB bg = TCOD_console_get_char_background(console.get(), x, y);
          for (int q = 0; q < 4; ++q) shown.add((covered >> q) & 1 ? fg : bg);
        }
      }
    }
  }
  return {grid.value(), seeds.value(), image.value(), shown.value()};
}

// Where the values come from: this scenario gives these digests on libtcod 1.18.1 (Debian 12) and
// 1.24.0 (Debian 13), with the growth's SSE2 and portable paths alike, and the plain transcription
// of the growth and drawing rules gives them too. After a deliberate change of a rule (never of the
// build), change the plain transcription with it and capture the values again from the line this
// test prints: ctest -R ScenarioDigest --output-on-failure.
constexpr ScenarioDigests expected{0xe96bc2d269ff049eull, 0xace4dae227723cc1ull, 0xda0fe691950f4ae7ull,
                                   0x9b3512d0ef120768ull};

void expect_digests(const ScenarioDigests& digests) {
  std::printf("grid %016llx, seeds %016llx, image %016llx, console %016llx\n",
              static_cast<unsigned long long>(digests.grid), static_cast<unsigned long long>(digests.seeds),
              static_cast<unsigned long long>(digests.image), static_cast<unsigned long long>(digests.console));
  EXPECT_EQ(digests.grid, expected.grid) << "the grid's densities differ";
  EXPECT_EQ(digests.seeds, expected.seeds) << "the seeds differ: their count or a member";
  EXPECT_EQ(digests.image, expected.image) << "the painted image differs";
  EXPECT_EQ(digests.console, expected.console) << "what the console shows differs";
}

TEST(ScenarioDigest, IsTheSameOnEveryBuild) { expect_digests(run_scenario(Rules::field)); }

TEST(ScenarioDigest, ThePlainRulesGiveTheSameDigests) { expect_digests(run_scenario(Rules::plain)); }

}  // namespace
