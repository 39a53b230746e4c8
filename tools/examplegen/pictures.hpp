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

// Writes name.asc and name.apf for every picture into directory; false on the first failure.
bool write_pictures(const std::string& directory, std::string& error);

}  // namespace examplegen
