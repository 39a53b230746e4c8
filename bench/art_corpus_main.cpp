// artcorpus DIRECTORY: writes the benchmark's art-scene files into DIRECTORY, printing their names.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "art_corpus.hpp"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: artcorpus DIRECTORY\n", stderr);
    return 2;
  }
  std::error_code made;
  std::filesystem::create_directories(argv[1], made);
  if (made) {
    std::fprintf(stderr, "artcorpus: %s: %s\n", argv[1], made.message().c_str());
    return 1;
  }
  const std::vector<art_corpus::File> corpus = art_corpus::files();
  std::string error;
  if (!art_corpus::write_files(corpus, argv[1], error)) {
    std::fprintf(stderr, "artcorpus: %s\n", error.c_str());
    return 1;
  }
  std::size_t total_bytes = 0;
  for (const art_corpus::File& file : corpus) {
    std::printf("%8zu %s\n", file.bytes.size(), file.name.c_str());
    total_bytes += file.bytes.size();
  }
  std::printf("%8zu in %zu files\n", total_bytes, corpus.size());
  return 0;
}
