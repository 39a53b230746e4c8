// One conversion: the trial load, the output checks and the encoder.
#include "convert.hpp"

#include "builtin_font.hpp"
#include "encode.hpp"
#include "output.hpp"

namespace glyph2png {
namespace {

constexpr int cell = builtin_font::cell_pixels;

std::string pixels_text(std::int64_t columns, std::int64_t rows, int scale) {
  return std::to_string(columns * cell * scale) + " x " + std::to_string(rows * cell * scale);
}

}  // namespace

consoleart::CellLimit png_cells(int scale) {
  return {largest_side_pixels / (cell * scale), largest_side_pixels / (cell * scale)};
}

Outcome convert(const std::string& file, const std::string& output_name, int scale, const Reading& reading) {
  std::string output = output_name;
  if (output.empty()) {
    const std::string no_name = default_output(file, output);
    if (!no_name.empty()) return {no_name, {}};
  }
  Target target;
  const std::string refused = prepare_output(file, output, target);
  if (!refused.empty()) return {refused, {}};

  // Standard input is read, like any file, once in the trial load.
  const std::string source = file == standard_stream_name ? "/dev/stdin" : file;
  TCODConsole blank(1, 1);
  consoleart::Art art = consoleart::read_art(blank, source, consoleart::choose(file, reading.type), png_cells(scale));
  const consoleart::LoadResult& result = art.result;
  if (result.end == consoleart::LoadEnd::too_large) {
    return {"not converted: a PNG of " + pixels_text(result.width, result.height, scale) + " pixels is more than " +
                std::to_string(largest_side_pixels) + " on a side",
            {}};
  }
  if (result.end != consoleart::LoadEnd::loaded) {
    return {"not loaded: " + consoleart::reason(result, consoleart::default_load_limits), {}};
  }
  EncodeOptions encoding;
  encoding.scale = scale;
  if (reading.transparent) encoding.transparent_cells = std::move(art.transparent_cells);
  const TCOD_Console& cells = *result.picture->get_data();
  return {write_output(target, [&](ByteSink& sink) { return encode_png(cells, encoding, sink); }), art.warning};
}

}  // namespace glyph2png
