// The viewer's rules that need no window: usage text, loader choice, window fit and the safe-load decision.
#pragma once

#include <string>
#include <string_view>

class TCODConsole;

namespace glyphshow {

struct ProbeLimits;
struct ProbeResult;

// Printed with the C runtime's %g so that the second line reads "version 1".
inline constexpr const char* usage_format = "glyphshow <file1> <file2> ...\nversion %g\n";
inline constexpr double version = 1.0;

std::string usage_text();

enum class Loader { asc, apf };

// ".asc" anywhere in the argument, case-sensitive, picks the .asc loader; everything else is .apf.
Loader loader_for(std::string_view argument);

// libtcod's loader for that choice, on the argument exactly as given.
bool load_picture(TCODConsole& console, const char* file, Loader loader);

// How big a window this display and font can show.
struct WindowLimits {
  int cell_width_pixels;
  int cell_height_pixels;
  int largest_side_pixels;
};

bool fits_window(const WindowLimits& limits, int columns, int rows);

// What the viewer does with one file after its trial load.
enum class Step {
  load_and_show,  // load it for real and show it
  show_previous,  // a failed load: the console stays as it was and is shown under this name
  skip,           // a picture no window can hold: no window for it
};

struct Decision {
  Step step;
  std::string message;  // the reason for standard error; empty when there is nothing to report
};

Decision decide(const ProbeResult& probe, const ProbeLimits& probe_limits, const WindowLimits& window_limits);

}  // namespace glyphshow
