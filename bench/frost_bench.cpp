// Cost of growth per seed-frame, against the plain rule, and of drawing a full field.
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "frost_field.hpp"
#include "frost_palette.hpp"
#include "plain_growth.hpp"

namespace {

constexpr float frame_seconds = 0.016f;

// A field whose seeds never finish, so every iteration grows the same number of live seeds:
// each seed's edge count is reset after every frame.
struct Scenario {
  FrostField field{160, 100};
  std::vector<FrostSeed> planted;

  Scenario(int seeds, bool outside) {
    std::mt19937 random{1};
    std::uniform_int_distribution<int> x{outside ? 1000 : 12, outside ? 2000 : 147};
    std::uniform_int_distribution<int> y{outside ? 1000 : 12, outside ? 2000 : 87};
    for (int i = 0; i < seeds; ++i) field.add_seed(x(random), y(random));
    planted = field.seeds;
    // Grow a little first, so that the windows hold partial frost as they do on screen.
    for (int i = 0; i < 5; ++i) step(field, frame_seconds, [](FrostField& f, float e) { f.update(e); });
  }
  template <typename Update>
  void step(FrostField& f, float e, Update update) {
    update(f, e);
    f.seeds = planted;
  }
};

template <bool Plain>
void BM_Update(benchmark::State& state, bool outside) {
  Scenario scenario{static_cast<int>(state.range(0)), outside};
  const std::unique_ptr<TCODRandom> stream{TCODRandom::getInstance()->save()};
  for (auto _ : state) {
    if (Plain) {
      plain_update(scenario.field, frame_seconds);
    } else {
      scenario.field.update(frame_seconds);
    }
    state.PauseTiming();
    scenario.field.seeds = scenario.planted;
    state.ResumeTiming();
    benchmark::ClobberMemory();
  }
  TCODRandom::getInstance()->restore(stream.get());
  state.counters["per_seed_frame"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * state.range(0), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_UpdateInside(benchmark::State& state) { BM_Update<false>(state, false); }
void BM_UpdateInsidePlainRule(benchmark::State& state) { BM_Update<true>(state, false); }
void BM_UpdateFarOutside(benchmark::State& state) { BM_Update<false>(state, true); }
void BM_UpdateFarOutsidePlainRule(benchmark::State& state) { BM_Update<true>(state, true); }

BENCHMARK(BM_UpdateInside)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateInsidePlainRule)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateFarOutside)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateFarOutsidePlainRule)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Drawing a field whose every pixel lies in some seed's window.
void BM_RenderFullField(benchmark::State& state) {
  fill_frost_palette();
  FrostField field{160, 100};
  for (int y = 0; y < 100; y += 21) {
    for (int x = 0; x < 160; x += 21) field.seeds.push_back(FrostSeed{x + 10, y + 10, 0, 0, 0, 0, 0, 0.0f});
  }
  std::mt19937 random{3};
  std::uniform_real_distribution<float> density{0.0f, 1.0f};
  for (float& d : field.grid) d = density(random);
  const tcod::ConsolePtr console{TCOD_console_new(80, 50)};
  for (auto _ : state) {
    field.render(*console);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RenderFullField)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
