// The viewer's rules that need no window.
#include "viewer.hpp"

#include <cstdio>

#include "project_version.hpp"

namespace glyphshow {

using consoleart::LoadEnd;

std::string usage_text() { return std::string("glyphshow <file1> <file2> ...\nversion ") + project_version + "\n"; }

consoleart::CellLimit window_cells(const WindowLimits& limits) {
  return {limits.largest_side_pixels / limits.cell_width_pixels, limits.largest_side_pixels / limits.cell_height_pixels};
}

Decision decide(const consoleart::LoadResult& result, const consoleart::LoadLimits& load_limits,
                const WindowLimits& window_limits) {
  switch (result.end) {
    case LoadEnd::loaded:
      return {Step::show_loaded, {}};
    case LoadEnd::not_a_picture:
      // Whatever the loader left in the console is shown, as a direct load would show it.
      return {Step::show_loaded, "not loaded: " + consoleart::reason(result, load_limits)};
    case LoadEnd::too_large: {
      const consoleart::CellLimit most = window_cells(window_limits);
      return {Step::skip, "not shown: no window holds a picture of " + std::to_string(result.width) + " x " +
                              std::to_string(result.height) + " cells (at most " + std::to_string(most.most_columns) +
                              " x " + std::to_string(most.most_rows) +
                              "); glyph2png converts it to a PNG"};
    }
    default:
      return {Step::show_previous, "not loaded: " + consoleart::reason(result, load_limits)};
  }
}

}  // namespace glyphshow
