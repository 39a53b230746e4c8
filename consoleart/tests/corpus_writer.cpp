// consoleart_corpus GOOD DIRECTORY: writes the broken variants of a good picture that the unit tests use, for the end-to-end tests; prints their names.
#include <cstdio>
#include <exception>

#include <libtcod.hpp>

#include "test_files.hpp"
#include "read_art.hpp"

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fputs("usage: consoleart_corpus GOOD_PICTURE DIRECTORY\n", stderr);
    return 2;
  }
  const std::string good = argv[1];
  const std::string directory = argv[2];
  tcod::ConsolePtr picture{TCOD_console_new(1, 1)};
  if (!consoleart::testing::load_file(*picture, good.c_str(), consoleart::format_for(good))) {
    std::fprintf(stderr, "consoleart_corpus: %s does not load\n", good.c_str());
    return 1;
  }
  try {
    const std::string extension = good.substr(good.rfind('.'));
    for (const auto& broken : consoleart::testing::broken_variants(consoleart::testing::read_bytes(good), extension,
                                                                    picture->w, picture->h)) {
      consoleart::testing::write_bytes(directory + "/" + broken.name, broken.bytes);
      std::printf("%s\n", broken.name.c_str());
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "consoleart_corpus: %s\n", error.what());
    return 1;
  }
  return 0;
}
