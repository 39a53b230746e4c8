// Pictures converted per second by glyph2png: each example, and the largest picture it accepts.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <libtcod.hpp>

#include "builtin_font.hpp"
#include "convert.hpp"

namespace {

namespace fs = std::filesystem;

// The largest picture glyph2png converts at scale 1: 16384 pixels a side of 8-pixel cells.
constexpr int largest_picture_cells = glyph2png::largest_side_pixels / builtin_font::cell_pixels;

// A folder of its own for the benchmark's files, removed at exit.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "glyph2png-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

Scratch& scratch() {
  static Scratch folder;
  return folder;
}

TCODColor colour(int red, int green, int blue) {
  return TCODColor(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(blue));
}

// The largest picture, every cell a different mix of glyph and colours, written once as .asc.
const std::string& largest_picture() {
  static const std::string path = [] {
    TCODConsole picture(largest_picture_cells, largest_picture_cells);
    for (int y = 0; y < largest_picture_cells; ++y) {
      for (int x = 0; x < largest_picture_cells; ++x) {
        const int shade = (x * 7 + y * 13) & 0xff;
        const TCODColor fg = colour(shade, 255 - shade, x & 0xff);
        const TCODColor bg = colour(y & 0xff, shade / 2, 255 - (x & 0xff));
        picture.get_data()->at(x, y) = {(x + y * 3) & 0xff, {fg.r, fg.g, fg.b, 255}, {bg.r, bg.g, bg.b, 255}};
      }
    }
    const std::string file = (scratch().path() / "largest.asc").string();
    if (!picture.saveAsc(file.c_str())) throw std::runtime_error("cannot write " + file);
    return file;
  }();
  return path;
}

void convert_each_time(benchmark::State& state, const std::string& file, int scale) {
  const std::string output = (scratch().path() / (fs::path(file).filename().string() + ".png")).string();
  for (auto _ : state) {
    const consoleart::Status converted = glyph2png::convert(file, output, scale).status;
    if (!converted) {
      state.SkipWithError(converted.reason().text.c_str());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Example(benchmark::State& state, const char* name) {
  convert_each_time(state, std::string{PROJECT_SOURCE_DIR "/examples/"} + name, 1);
}

void BM_LargestPicture(benchmark::State& state) { convert_each_time(state, largest_picture(), 1); }

}  // namespace

// The trial load runs in a child process, so wall time is what counts.
BENCHMARK_CAPTURE(BM_Example, boxes_asc, "boxes.asc")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Example, boxes_apf, "boxes.apf")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Example, charset_asc, "charset.asc")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Example, charset_apf, "charset.apf")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Example, colours_asc, "colours.asc")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Example, colours_apf, "colours.apf")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargestPicture)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
