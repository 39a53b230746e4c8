// examplegen: writes the sample pictures of examples/ in the three console-art formats.
#include <cstdio>
#include <string>

#include "pictures.hpp"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: examplegen <directory>\n", stderr);
    return 2;
  }
  std::string error;
  if (!examplegen::write_pictures(argv[1], error)) {
    std::fprintf(stderr, "examplegen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
