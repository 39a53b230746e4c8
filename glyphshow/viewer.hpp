// The viewer's rules that need no window: usage text, window fit, what each trial load leads to.
#pragma once

#include <string>

#include "read_art.hpp"

namespace glyphshow {

// The two lines printed when no file is named: the command, and the version.
std::string usage_text();

// How big a window this display and font can show.
struct WindowLimits {
  int cell_width_pixels;
  int cell_height_pixels;
  int largest_side_pixels;
};

// The largest picture such a window holds, in cells.
consoleart::CellLimit window_cells(const WindowLimits& limits);

// What the viewer does with one file after its trial load.
enum class Step {
  show_loaded,    // show the console the trial load handed back
  show_previous,  // nothing came back: the picture before is shown again under this name
  skip,           // a picture no window can hold: no window for it
};

struct Decision {
  Step step;
  std::string message;  // one line for standard error, saying why; empty when all went well
};

Decision decide(const consoleart::LoadResult& result, const consoleart::LoadLimits& load_limits,
                const WindowLimits& window_limits);

}  // namespace glyphshow
