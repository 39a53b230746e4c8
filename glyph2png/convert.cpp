// One conversion: the trial load, the output checks and the encoder.
#include "convert.hpp"

#include <cctype>

#include "encode.hpp"
#include "output.hpp"

namespace glyph2png {
namespace {

std::string pixels_text(std::int64_t columns, std::int64_t rows, int scale, const GlyphSource& glyphs) {
  return std::to_string(columns * glyphs.width() * scale) + " x " + std::to_string(rows * glyphs.height() * scale);
}

}  // namespace

consoleart::CellLimit png_cells(int scale, const GlyphSource& glyphs) {
  return {largest_side_pixels / (glyphs.width() * scale), largest_side_pixels / (glyphs.height() * scale)};
}

bool named_as_png(const std::string& file) {
  static constexpr char extension[] = ".png";
  constexpr std::size_t length = sizeof extension - 1;
  if (file.size() < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (std::tolower(static_cast<unsigned char>(file[file.size() - length + i])) != extension[i]) return false;
  }
  return true;
}

Outcome convert(const std::string& file, const std::string& output_name, int scale, const Reading& reading,
                const GlyphSource& glyphs) {
  // A PNG among the FILEs is most likely a PNG written before: the .apf loader would only fail on it.
  if (named_as_png(file)) return {"not converted: a PNG picture, not console art", {}};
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
  consoleart::Choice choice = consoleart::choose(file, reading.type);
  if (reading.layer > 0) choice = {consoleart::Format::xp, true, reading.layer};
  // No picture before this one: the trial load starts from a blank cell, made by libtcod only
  // when a loader of libtcod's runs.
  const tcod::ConsolePtr no_picture;
  consoleart::Art art = consoleart::read_art(no_picture, source, choice, png_cells(scale, glyphs));
  const consoleart::LoadResult& result = art.result;
  if (result.end == consoleart::LoadEnd::too_large) {
    return {"not converted: a PNG of " + pixels_text(result.width, result.height, scale, glyphs) +
                " pixels is more than " + std::to_string(largest_side_pixels) + " on a side",
            {}};
  }
  if (result.end != consoleart::LoadEnd::loaded) {
    return {"not loaded: " + consoleart::reason(result, consoleart::default_load_limits), {}};
  }
  EncodeOptions encoding;
  encoding.scale = scale;
  encoding.glyphs = &glyphs;
  if (reading.transparent) encoding.transparent_cells = std::move(art.transparent_cells);
  const TCOD_Console& cells = *result.picture;
  return {write_output(target, [&](ByteSink& sink) { return encode_png(cells, encoding, sink); }), art.warning};
}

}  // namespace glyph2png
