// Each format's loader over a file's bytes: libtcod's, our own parsers, and the scene parsers.
#include "loaders.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include <libtcod/console_etc.h>

#include "ascii_paint.hpp"
#include "xp_composite.hpp"
#include "xp_parse.hpp"

namespace consoleart {
namespace {

LoadReport load_scene(const LoadInput& input, Format format, const SceneOptions& options) {
  LoadReport report;
  scene::Options parse_options;
  parse_options.format = scene_format(format);
  parse_options.columns = options.columns;
  parse_options.ice = options.ice;
  parse_options.wrap = options.wrap;
  parse_options.limits = scene_limits;
  if (options.most_cells > 0) parse_options.limits.max_cells = std::min(parse_options.limits.max_cells, options.most_cells);
  scene::ParseResult parsed =
      scene::parse(reinterpret_cast<const std::uint8_t*>(input.bytes.data()), input.bytes.size(), parse_options);
  if (!parsed.ok()) {
    report.reason = parsed.failure;
    return report;
  }
  if (options.bits == 8 || options.bits == 9) parsed.canvas.cell_width = options.bits;
  report.cut = parsed.cut.text;
  report.canvas = std::make_shared<const scene::Canvas>(std::move(parsed.canvas));
  report.loaded = true;
  return report;
}

// A .xp file parsed, and the one layer asked for alone (1 is the bottom) when xp_layer is 1 or
// more; the reason when it gives no picture. What its header announces goes into cells either way,
// so that a report can say how much of a broken file was there.
Result<XpPicture> read_xp(std::string_view bytes, int xp_layer, CellCount& cells) {
  XpPicture picture = parse_xp(bytes);
  cells = picture.cells();
  if (picture.problem) return picture.problem;
  if (xp_layer > 0) {
    const auto count = static_cast<int>(picture.layers.size());
    if (xp_layer > count) {
      return failure(Why::no_such_layer, "the file has " + std::to_string(count) + " layer" + (count == 1 ? "" : "s") +
                                             ", no layer " + std::to_string(xp_layer));
    }
    std::swap(picture.layers.front(), picture.layers[static_cast<std::size_t>(xp_layer - 1)]);
    picture.layers.resize(1);
  }
  return picture;
}

// The line for a .xp picture whose every cell is there but whose gzip check is cut off (a file
// whose cells are cut short is said to be so by its cell count); empty otherwise.
std::string check_cut_line(const XpPicture& picture, const CellCount& cells) {
  if (!picture.stream_cut || cells.present < cells.announced) return {};
  return "the file ends after its cells, inside its gzip check (CRC-32 and length), which could not be made";
}

}  // namespace

bool needs_libtcod(Format format) { return !is_scene(format); }

LoadReport load(TCOD_Console& console, const LoadInput& input, Format format, int xp_layer, const SceneOptions& scene) {
  LoadReport report;
  switch (format) {
    case Format::ansi:
    case Format::pcboard:
    case Format::bin:
    case Format::xbin:
    case Format::adf:
    case Format::idf:
    case Format::tundra: return load_scene(input, format, scene);
    case Format::asc:
      report.loaded = TCOD_console_load_asc(&console, input.path);
      report.cells = count_cells(input.bytes, format);
      return report;
    case Format::apf:
      report.loaded = TCOD_console_load_apf(&console, input.path);
      report.cells = count_cells(input.bytes, format);
      return report;
    case Format::xp: {
      const Result<XpPicture> picture = read_xp(input.bytes, xp_layer, report.cells);
      if (!picture) {
        report.reason = picture.reason();
        return report;
      }
      tcod::ConsolePtr made = composite(*picture);
      if (made == nullptr) throw std::bad_alloc();
      // The console takes over the composited cells and size; the old ones go with made.
      std::swap(console, *made);
      report.loaded = true;
      report.cut = check_cut_line(*picture, report.cells);
      return report;
    }
  }
  return report;
}

LoadReport load_own(const TCOD_Console& current, const LoadInput& input, Format format, int xp_layer,
                    const SceneOptions& scene) {
  LoadReport report;
  const auto from = [&](AsciiPaintLoad loaded) {
    report.cells = count_cells(input.bytes, format);
    report.loaded = loaded.loaded;
    report.plain = std::move(loaded.console);
    if (loaded.refusal) {
      report.reason = std::move(loaded.refusal);
    } else if (!loaded.said.empty()) {
      // What libtcod's loader prints, as the trial load words a loader's complaint.
      report.reason = failure(Why::complained, "the loader said: " + loaded.said);
    }
    return report;
  };
  switch (format) {
    case Format::asc: return from(load_asc(input.bytes, current));
    case Format::apf: return from(load_apf(input.bytes, current));
    case Format::xp: {
      const Result<XpPicture> picture = read_xp(input.bytes, xp_layer, report.cells);
      if (!picture) {
        report.reason = picture.reason();
        return report;
      }
      report.plain = std::make_shared<const PlainConsole>(composite_cells(*picture));
      report.loaded = true;
      report.cut = check_cut_line(*picture, report.cells);
      return report;
    }
    case Format::ansi:
    case Format::pcboard:
    case Format::bin:
    case Format::xbin:
    case Format::adf:
    case Format::idf:
    case Format::tundra: break;
  }
  return load_scene(input, format, scene);
}

}  // namespace consoleart
