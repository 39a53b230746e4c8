// Checking an output against its input, its links and this process's descriptors before writing.
#include "target.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "links.hpp"
#include "output_name.hpp"
#include "quoting.hpp"

namespace glyph2png {
namespace {

using consoleart::failure;
using consoleart::Why;

std::optional<struct stat> status_of(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return status;
}

std::optional<struct stat> input_status(const std::string& file) {
  struct stat status {};
  if (file == standard_stream_name) {
    if (fstat(STDIN_FILENO, &status) != 0) return std::nullopt;
    return status;
  }
  return status_of(file);
}

bool same_file(const std::optional<struct stat>& a, const struct stat& b) {
  return a && a->st_dev == b.st_dev && a->st_ino == b.st_ino;
}

consoleart::Reason its_own_input(const std::string& output, const std::string& file) {
  return failure(Why::refused, "not written: " + consoleart::quoted(output) + " is " + consoleart::quoted(file) + " itself");
}



}  // namespace

// A PNG is no text for a terminal, as gzip sends no compressed data to one.
consoleart::Reason onto_a_terminal(const std::string& shown) {
  return failure(Why::refused, consoleart::quoted(shown) + " is a terminal; a PNG is not written onto one (redirect it to a "
                                               "file or a pipe, or name a file with -o)");
}

consoleart::Reason cannot_write(const std::string& shown, int error_number) {
  return failure(Why::output, "cannot write " + consoleart::quoted(shown) + ": " + std::strerror(error_number));
}

consoleart::Result<Target> prepare_output(const std::string& file, const std::string& output) {
  Target target;
  target.shown = output;
  const std::optional<struct stat> input = input_status(file);
  if (output == standard_stream_name) {
    struct stat status {};
    if (fstat(STDOUT_FILENO, &status) == 0 && same_file(input, status)) {
      return failure(Why::refused, "not written: standard output is " + consoleart::quoted(file) + " itself");
    }
    if (isatty(STDOUT_FILENO) == 1) return onto_a_terminal(standard_output_shown);
    target.shown = standard_output_shown;
    target.kind = Target::Kind::whole_to_stream;
    target.descriptor = STDOUT_FILENO;
    return target;
  }
  const DescriptorName named = descriptor_named(output);
  if (named.own >= 0) {
    // The descriptor as it is open, whatever it holds: no folder to put a file beside.
    struct stat status {};
    if (fstat(named.own, &status) != 0) return cannot_write(output, errno);
    if (same_file(input, status)) return its_own_input(output, file);
    if (S_ISDIR(status.st_mode)) return cannot_write(output, EISDIR);
    if (isatty(named.own) == 1) return onto_a_terminal(output);
    target.kind = Target::Kind::whole_to_stream;
    target.descriptor = named.own;
    return target;
  }
  std::optional<std::string> end = end_of_links(output);
  if (!end) return cannot_write(output, ELOOP);
  target.path = std::move(*end);
  const std::optional<struct stat> existing = status_of(target.path);
  if (!existing) {
    // Nothing there yet (or no way to look): making the temporary file says what is wrong.
    target.kind = Target::Kind::new_file;
    return target;
  }
  if (same_file(input, *existing)) return its_own_input(output, file);
  if (S_ISDIR(existing->st_mode)) return cannot_write(output, EISDIR);
  // A file the user may not write is refused, as cp refuses it; root may write any.
  if (geteuid() != 0 && faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
    return cannot_write(output, errno);
  }
  if (S_ISREG(existing->st_mode)) {
    target.kind = Target::Kind::replaced_file;
    target.mode = existing->st_mode & 07777;
    target.owner = existing->st_uid;
    target.group = existing->st_gid;
  } else {
    target.kind = Target::Kind::whole_to_stream;
  }
  return target;
}

}  // namespace glyph2png
