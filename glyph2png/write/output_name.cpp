// The output naming rules: FILE.png for a regular FILE, a FILE's last component in a folder.
#include "output_name.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "links.hpp"
#include "quoting.hpp"

namespace glyph2png {

using consoleart::failure;
using consoleart::Why;

consoleart::Result<std::string> default_output(const std::string& file) {
  if (file == standard_stream_name) {
    return failure(Why::refused, "standard input has no name for its PNG: give one with -o (- for standard output)");
  }
  struct stat status {};
  const bool seen = stat(file.c_str(), &status) == 0;
  // A file that cannot be looked at is reported by its load; a folder is not a picture.
  if (seen && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
    return failure(Why::refused, "not a regular file, so no " + consoleart::quoted(file + ".png") + " beside it: name the output with -o");
  }
  if (seen && descriptor_named(file).found) {
    return failure(Why::refused, "an open descriptor, not a file of its own, so no " + consoleart::quoted(file + ".png") +
                                     " beside it: name the output with -o");
  }
  return file + ".png";
}

std::string name_in_folder(const std::string& folder, const std::string& file) {
  if (file == standard_stream_name || file.empty() || file.back() == '/') return {};
  const std::size_t slash = file.rfind('/');
  const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
  return folder + (folder.back() == '/' ? "" : "/") + base + ".png";
}

consoleart::Status check_folder(const std::string& folder) {
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) {
    return failure(Why::system, "the output folder " + consoleart::quoted(folder) + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(status.st_mode)) return failure(Why::refused, "the output folder " + consoleart::quoted(folder) + " is not a folder");
  return {};
}

}  // namespace glyph2png
