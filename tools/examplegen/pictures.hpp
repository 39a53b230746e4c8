// The sample pictures shipped in examples/, drawn cell by cell into off-screen consoles.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TCODConsole;

namespace examplegen {

struct Picture {
  std::string name;  // file stem in examples/
  int columns;
  int rows;
  std::function<void(TCODConsole&)> draw;
};

// Shaded colour sweeps, framed boxes in single and double lines, and all 256 codes of the font.
const std::vector<Picture>& pictures();

// A REXPaint picture of layers, bottom first, each the picture's size; a cell whose background is
// 255,0,255 lets the layers below show through.
struct LayeredPicture {
  std::string name;  // file stem in examples/
  int columns;
  int rows;
  std::vector<std::function<void(TCODConsole&)>> layers;
};

// The background that marks a cell of a layer as transparent.
inline constexpr unsigned char transparent_rgb[3] = {255, 0, 255};

// Two layers: a shaded landscape below, a framed window with a label above whose other cells are
// transparent; a strip at the top right is transparent in both.
const std::vector<LayeredPicture>& layered_pictures();

// Writes name.asc, name.apf and, for the charset, name.xp for every picture, name.xp for every
// layered picture and every scene sample (scene_pictures.hpp), into directory; false on the first
// failure.
bool write_pictures(const std::string& directory, std::string& error);

}  // namespace examplegen
