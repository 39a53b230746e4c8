// Cost of growth per live seed-frame on fresh fields and of drawing, each beside the plain rule
// and beside one whole-image blit, in the same run.
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "frost_field.hpp"
#include "frost_palette.hpp"
#include "plain_growth.hpp"

namespace {

constexpr float frame_seconds = 0.016f;
constexpr int frames_per_fresh_field = 60;  // one second of frames

// Seeds at reproducible places: with their whole window in the grid, or far outside it.
std::vector<FrostSeed> planted_seeds(int count, bool far_outside, std::uint32_t random_seed = 1) {
  std::mt19937 random{random_seed};
  std::uniform_int_distribution<int> x{far_outside ? 1000 : 12, far_outside ? 2000 : 147};
  std::uniform_int_distribution<int> y{far_outside ? 1000 : 12, far_outside ? 2000 : 87};
  FrostField field{160, 100};
  for (int i = 0; i < count; ++i) field.add_seed(x(random), y(random));
  return field.seeds;
}

void plant(FrostField& field, const std::vector<FrostSeed>& seeds) {
  field.clear();
  field.seeds.clear();
  for (const FrostSeed& seed : seeds) field.add_seed(seed.origin_x, seed.origin_y);
}

// Puts libtcod's generator into a fixed state, so that every run grows the same frost, and
// gives the previous state back after the benchmark.
struct KeptStream {
  KeptStream() {
    TCODRandom fixed{20261218u, TCOD_RNG_CMWC};
    const std::unique_ptr<TCODRandom> fixed_state{fixed.save()};
    TCODRandom::getInstance()->restore(fixed_state.get());
  }
  ~KeptStream() { TCODRandom::getInstance()->restore(state.get()); }
  KeptStream(const KeptStream&) = delete;
  KeptStream& operator=(const KeptStream&) = delete;
  std::unique_ptr<TCODRandom> state{TCODRandom::getInstance()->save()};
};

// One second of growth on a freshly planted field; the time is per seed-frame that a live seed
// grew (seeds that finish stop counting).
template <bool Plain>
void BM_GrowFreshField(benchmark::State& state) {
  const KeptStream kept;
  const std::vector<FrostSeed> seeds = planted_seeds(static_cast<int>(state.range(0)), false);
  const std::unique_ptr<TCODRandom> start{TCODRandom::getInstance()->save()};
  FrostField field{160, 100};
  double live_seed_frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    plant(field, seeds);
    TCODRandom::getInstance()->restore(start.get());
    state.ResumeTiming();
    for (int frame = 0; frame < frames_per_fresh_field; ++frame) {
      live_seed_frames += static_cast<double>(field.seeds.size());
      if (Plain) {
        plain_update(field, frame_seconds);
      } else {
        field.update(frame_seconds);
      }
    }
    benchmark::ClobberMemory();
  }
  state.counters["per_live_seed_frame"] =
      benchmark::Counter(live_seed_frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_TEMPLATE(BM_GrowFreshField, false)->Name("BM_GrowFreshField")->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_GrowFreshField, true)->Name("BM_GrowFreshFieldPlainRule")->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Seeds that can never reach the grid: they draw twelve numbers a frame and never finish.
template <bool Plain>
void BM_GrowFarOutside(benchmark::State& state) {
  const KeptStream kept;
  FrostField field{160, 100};
  plant(field, planted_seeds(static_cast<int>(state.range(0)), true));
  for (auto _ : state) {
    if (Plain) {
      plain_update(field, frame_seconds);
    } else {
      field.update(frame_seconds);
    }
    benchmark::ClobberMemory();
  }
  state.counters["per_seed_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * state.range(0),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_TEMPLATE(BM_GrowFarOutside, false)->Name("BM_GrowFarOutside")->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_GrowFarOutside, true)->Name("BM_GrowFarOutsidePlainRule")->Arg(1000)->Unit(benchmark::kMicrosecond);

// One drawing of the field, by the plain rule or the program's own.
template <bool Plain>
void draw(FrostField& field, TCOD_Console& console) {
  if (Plain) {
    plain_render(field, console);
  } else {
    field.render(console);
  }
  benchmark::ClobberMemory();
}

// Drawing the frame after each frame of growth, with this many live seeds (their edge counts are
// reset so none finishes). With none, frost from earlier seeds is on the field and nothing
// changes from one frame to the next.
template <bool Plain>
void BM_RenderLiveSeeds(benchmark::State& state) {
  const KeptStream kept;
  const int count = static_cast<int>(state.range(0));
  FrostField field{160, 100};
  plant(field, planted_seeds(count == 0 ? 100 : count, false, 5));
  const auto grow_keeping_every_seed = [&field] {
    for (FrostSeed& seed : field.seeds) seed.edge_hits = 0;  // at most six hits a frame: none finishes
    field.update(frame_seconds);
  };
  for (int frame = 0; frame < 20; ++frame) grow_keeping_every_seed();
  if (count == 0) field.seeds.clear();
  const tcod::ConsolePtr console{TCOD_console_new(80, 50)};
  field.render(*console);
  for (auto _ : state) {
    state.PauseTiming();
    grow_keeping_every_seed();
    state.ResumeTiming();
    draw<Plain>(field, *console);
  }
}
BENCHMARK_TEMPLATE(BM_RenderLiveSeeds, false)->Name("BM_Render")->Arg(0)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_RenderLiveSeeds, true)->Name("BM_RenderPlainRule")->Arg(0)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A field whose every pixel lies in some seed's window, with random densities; with `changing`
// every pixel takes another colour in every frame.
template <bool Plain>
void BM_RenderFullField(benchmark::State& state) {
  const bool changing = state.range(0) != 0;
  FrostField field{160, 100};
  for (int y = 0; y < 100; y += 21) {
    for (int x = 0; x < 160; x += 21) field.seeds.push_back(FrostSeed{x + 10, y + 10, 0, 0, 0, 0, 0, 0.0f});
  }
  std::mt19937 random{3};
  std::uniform_real_distribution<float> density{0.0f, 0.49f};
  std::vector<float> first(field.grid.begin(), field.grid.end());
  for (float& d : first) d = density(random);
  std::vector<float> second = first;
  for (float& d : second) d += 0.5f;  // another palette entry for every cell
  std::copy(first.begin(), first.end(), field.grid.begin());
  const tcod::ConsolePtr console{TCOD_console_new(80, 50)};
  bool odd = false;
  for (auto _ : state) {
    if (changing) {
      state.PauseTiming();
      odd = !odd;
      std::copy((odd ? second : first).begin(), (odd ? second : first).end(), field.grid.begin());
      state.ResumeTiming();
    }
    draw<Plain>(field, *console);
  }
}
BENCHMARK_TEMPLATE(BM_RenderFullField, false)->Name("BM_RenderFullField")->ArgName("changing")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_RenderFullField, true)->Name("BM_RenderFullFieldPlainRule")->ArgName("changing")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The yardstick of drawing: libtcod's blit of one whole 160 x 100 image onto an 80 x 50 console.
void BM_WholeImageBlit(benchmark::State& state) {
  tcod::Matrix<TCOD_ColorRGB, 2> pixels{{160, 100}, TCOD_ColorRGB{0, 0, 0}};
  std::mt19937 random{4};
  for (TCOD_ColorRGB& c : pixels) c = frost_palette_rgb()[random() % frost_palette_size];
  const compat::MatrixImage image{pixels};
  const tcod::ConsolePtr console{TCOD_console_new(80, 50)};
  for (auto _ : state) {
    TCOD_image_blit_2x(image.get_data(), console.get(), 0, 0, 0, 0, -1, -1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WholeImageBlit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
