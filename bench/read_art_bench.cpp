// Console-art files read per second through consoleart's trial load (a child per file), for each sample format.
#include <string>

#include <benchmark/benchmark.h>
#include <libtcod.hpp>

#include "read_art.hpp"

namespace {

constexpr consoleart::CellLimit any_picture{2048, 2048};

void BM_ReadArt(benchmark::State& state, const char* name) {
  const std::string file = std::string{PROJECT_SOURCE_DIR "/examples/"} + name;
  const tcod::ConsolePtr current{TCOD_console_new(1, 1)};
  for (auto _ : state) {
    const consoleart::Art art = consoleart::read_art(current, file, consoleart::choose(file), any_picture);
    if (art.result.end != consoleart::LoadEnd::loaded) {
      state.SkipWithError(consoleart::reason(art.result, consoleart::default_load_limits).c_str());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// The load runs in a child process, so wall time is what counts.
BENCHMARK_CAPTURE(BM_ReadArt, boxes_asc, "boxes.asc")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadArt, boxes_apf, "boxes.apf")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadArt, charset_xp, "charset.xp")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadArt, layers_xp, "layers.xp")->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
