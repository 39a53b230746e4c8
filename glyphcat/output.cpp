// The -o file: the checks before it is opened, the temporary file and its taking the name.
#include "output.hpp"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "descriptor_io.hpp"
#include "quoting.hpp"

namespace glyphcat {
namespace {

using consoleart::failure;
using consoleart::Why;

consoleart::Reason system_failure(const std::string& what, int error_number) {
  return failure(Why::output, what + ": " + std::strerror(error_number));
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name in the folder that no file has, for the hidden temporary file: ".NAME.glyphcat-N".
std::string temporary_name(const std::string& path, unsigned attempt) {
  const std::string folder = folder_of(path);
  return (folder == "/" ? "" : folder) + "/." + base_of(path) + ".glyphcat-" + std::to_string(getpid()) + "-" +
         std::to_string(attempt);
}

constexpr unsigned temporary_attempts = 100;
constexpr mode_t new_file_mode = 0666;  // the umask takes its bits off, as for any new file

}  // namespace

Output::Output(Output&& other) noexcept
    : fd_(other.fd_),
      owned_(other.owned_),
      replaces_(other.replaces_),
      unnamed_(other.unnamed_),
      path_(std::move(other.path_)),
      temporary_(std::move(other.temporary_)),
      shown_(std::move(other.shown_)),
      failed_(other.failed_) {
  other.fd_ = -1;
  other.owned_ = false;
  other.temporary_.clear();
}

Output::~Output() {
  if (owned_ && fd_ >= 0) close(fd_);
  // A temporary file that never took its name is no output.
  if (!temporary_.empty()) unlink(temporary_.c_str());
}

consoleart::Result<Output> Output::open(const std::string& name, const std::vector<std::string>& inputs) {
  Output output;
  if (name == "-") {
    output.fd_ = STDOUT_FILENO;
    output.shown_ = "standard output";
    return output;
  }
  output.shown_ = consoleart::quoted(name);
  std::string path = name;
  struct stat link_info {};
  if (lstat(name.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
    // Written through: the file the link names is replaced, the link stays a link.
    std::unique_ptr<char, decltype(&free)> resolved(realpath(name.c_str(), nullptr), &free);
    if (resolved == nullptr) {
      return failure(Why::refused, output.shown_ + " is a link to no file: not written through it");
    }
    path = resolved.get();
  }
  struct stat target {};
  const bool exists = stat(path.c_str(), &target) == 0;
  if (!exists && errno != ENOENT) return system_failure(output.shown_, errno);
  if (exists) {
    if (S_ISDIR(target.st_mode)) return failure(Why::refused, output.shown_ + " is a folder: not written");
    for (const std::string& input : inputs) {
      struct stat input_info {};
      const int got = input == "-" ? fstat(STDIN_FILENO, &input_info) : stat(input.c_str(), &input_info);
      if (got == 0 && input_info.st_dev == target.st_dev && input_info.st_ino == target.st_ino) {
        return failure(Why::refused, output.shown_ + " is also an input: not written over it");
      }
    }
    if (!S_ISREG(target.st_mode)) {
      // A device or a FIFO takes the text as it comes; nothing is replaced.
      output.fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (output.fd_ < 0) return system_failure(output.shown_, errno);
      output.owned_ = true;
      return output;
    }
  }
  output.path_ = path;
  output.replaces_ = true;
  const mode_t mode = exists ? (target.st_mode & 07777) : new_file_mode;
  output.fd_ = ::open(folder_of(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (output.fd_ >= 0) {
    output.unnamed_ = true;
  } else {
    // A file system without O_TMPFILE: a hidden name of its own until the end.
    for (unsigned attempt = 0; attempt < temporary_attempts && output.fd_ < 0; ++attempt) {
      const std::string temporary = temporary_name(path, attempt);
      output.fd_ = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (output.fd_ >= 0) output.temporary_ = temporary;
      else if (errno != EEXIST) return system_failure(output.shown_, errno);
    }
    if (output.fd_ < 0) return system_failure(output.shown_, EEXIST);
  }
  output.owned_ = true;
  // An old file's permissions whatever the umask says.
  if (exists && fchmod(output.fd_, mode) != 0) return system_failure(output.shown_, errno);
  return output;
}

consoleart::Status Output::write(std::string_view text) {
  if (failed_) return failure(Why::output, shown_ + ": not written");
  if (const consoleart::Status written = consoleart::write_all(fd_, text.data(), text.size()); !written) {
    failed_ = true;
    return failure(Why::output, shown_ + ": " + std::strerror(errno));
  }
  return {};
}

consoleart::Status Output::finish() {
  if (failed_) return failure(Why::output, shown_ + ": not written, the file is left as it was");
  if (!replaces_) return {};
  if (unnamed_) {
    // The file of no name gets a hidden one, which then replaces the old file in one step.
    const std::string descriptor = "/proc/self/fd/" + std::to_string(fd_);
    for (unsigned attempt = 0; attempt < temporary_attempts && temporary_.empty(); ++attempt) {
      const std::string temporary = temporary_name(path_, attempt);
      if (linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temporary_ = temporary;
      } else if (errno != EEXIST) {
        return system_failure(shown_, errno);
      }
    }
    if (temporary_.empty()) return system_failure(shown_, EEXIST);
  }
  if (close(fd_) != 0) {
    fd_ = -1;
    return system_failure(shown_, errno);
  }
  fd_ = -1;
  if (rename(temporary_.c_str(), path_.c_str()) != 0) return system_failure(shown_, errno);
  temporary_.clear();
  return {};
}

}  // namespace glyphcat
