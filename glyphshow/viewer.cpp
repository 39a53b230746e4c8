// The viewer's rules that need no window.
#include "viewer.hpp"

#include <cstdint>
#include <cstdio>

#include <libtcod.hpp>

#include "safe_load.hpp"

namespace glyphshow {

std::string usage_text() {
  const int size = std::snprintf(nullptr, 0, usage_format, version);
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), usage_format, version);
  text.pop_back();
  return text;
}

Loader loader_for(std::string_view argument) {
  return argument.find(".asc") != std::string_view::npos ? Loader::asc : Loader::apf;
}

bool load_picture(TCODConsole& console, const char* file, Loader loader) {
  return loader == Loader::asc ? console.loadAsc(file) : console.loadApf(file);
}

bool fits_window(const WindowLimits& limits, int columns, int rows) {
  // In 64 bits: a forged size times the cell size overflows an int.
  return columns >= 1 && rows >= 1 &&
         std::int64_t{columns} * limits.cell_width_pixels <= limits.largest_side_pixels &&
         std::int64_t{rows} * limits.cell_height_pixels <= limits.largest_side_pixels;
}

Decision decide(const ProbeResult& probe, const ProbeLimits& probe_limits, const WindowLimits& window_limits) {
  if (probe.end != ProbeEnd::normal) return {Step::show_previous, "not loaded: " + describe(probe, probe_limits)};
  if (!fits_window(window_limits, probe.width, probe.height)) {
    const int most_columns = window_limits.largest_side_pixels / window_limits.cell_width_pixels;
    const int most_rows = window_limits.largest_side_pixels / window_limits.cell_height_pixels;
    return {Step::skip, "not shown: no window holds a picture of " + std::to_string(probe.width) + " x " +
                            std::to_string(probe.height) + " cells (at most " + std::to_string(most_columns) +
                            " x " + std::to_string(most_rows) + ")"};
  }
  return {Step::load_and_show, {}};
}

}  // namespace glyphshow
