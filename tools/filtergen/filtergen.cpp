// filtergen: writes the confined child's system-call filter, as libseccomp builds it, as a table.
//
//   filtergen OUT.hpp
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "syscall_filter.hpp"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: filtergen OUT.hpp\n", stderr);
    return 2;
  }
  const consoleart::Result<std::vector<sock_filter>> built = consoleart::filter_program(consoleart::filter_stand_in_id);
  if (!built) {
    std::fprintf(stderr, "filtergen: %s\n", built.reason().text.c_str());
    return 1;
  }
  std::string text =
      "// The confined child's system-call filter for filter_stand_in_id, as libseccomp built it (filtergen).\n"
      "#pragma once\n\n#include <linux/filter.h>\n\nnamespace consoleart {\n\n"
      "inline constexpr sock_filter stand_in_filter[] = {\n";
  char line[96];
  for (const sock_filter& instruction : *built) {
    std::snprintf(line, sizeof line, "    {0x%04x, %u, %u, 0x%08xU},\n", static_cast<unsigned>(instruction.code),
                  static_cast<unsigned>(instruction.jt), static_cast<unsigned>(instruction.jf),
                  static_cast<unsigned>(instruction.k));
    text += line;
  }
  text += "};\n\n}  // namespace consoleart\n";
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "filtergen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
