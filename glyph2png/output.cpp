// The output rules: which name a PNG takes, what it may replace, and writing it through a temporary file or whole to a stream.
#include "output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <optional>
#include <utility>

namespace glyph2png {
namespace {

// Links followed before giving up, as the kernel does.
constexpr int largest_link_chain = 40;

std::string cannot_write(const std::string& shown, int error_number) {
  return "cannot write " + shown + ": " + std::strerror(error_number);
}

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

// Where the symbolic link at path points, a relative target read from the link's own folder;
// nullopt when path is no link (or cannot be read as one).
std::optional<std::string> link_target(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return std::nullopt;
  char target[PATH_MAX];
  const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
  if (length < 0) return std::nullopt;
  target[length] = '\0';
  if (target[0] == '/') return std::string{target};
  const std::size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string{} : path.substr(0, slash + 1)) + target;
}

// Whether path reaches its file through a process's open descriptors (/dev/stdin, /dev/fd/N,
// /proc/self/fd/N): it names whatever the descriptor holds, not a file with a folder of its own
// to put a PNG beside.
bool names_a_descriptor(const std::string& path) {
  std::optional<std::string> at = path;
  for (int hop = 0; at && hop < largest_link_chain; ++hop, at = link_target(*at)) {
    const std::size_t slash = at->rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : at->substr(0, slash);
    char real[PATH_MAX];
    if (realpath(folder.c_str(), real) != nullptr && std::strncmp(real, "/proc/", 6) == 0) return true;
  }
  return false;
}

bool same_file(const std::optional<struct stat>& a, const struct stat& b) {
  return a && a->st_dev == b.st_dev && a->st_ino == b.st_ino;
}

// The path at the end of path's chain of symbolic links (path itself when it is none), so that
// writing there leaves every link in place.
std::string end_of_links(const std::string& path, int& error_number) {
  std::string at = path;
  for (int hop = 0; hop < largest_link_chain; ++hop) {
    std::optional<std::string> next = link_target(at);
    if (!next) return at;
    at = std::move(*next);
  }
  error_number = ELOOP;
  return {};
}

// The name of the file being written, for the signal handler; empty when there is none.
char partial_path[PATH_MAX];

void remove_partial_and_end(int signal_number) {
  if (partial_path[0] != '\0') unlink(partial_path);
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Sets the name the signal handler removes, with signals held meanwhile so that none leaves the
// file behind.
void record_partial(const char* name) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  std::strncpy(partial_path, name, sizeof partial_path - 1);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// A file of a new, unique name beside path, for writing, recorded for the signal handler; -1 with
// errno set when there is none.
int create_partial(const std::string& path, std::string& name) {
  const std::string pattern = path + ".partial-XXXXXX";
  if (pattern.size() >= sizeof partial_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  char made[PATH_MAX];
  std::memcpy(made, pattern.c_str(), pattern.size() + 1);
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  const int fd = mkstemp(made);
  if (fd >= 0) std::memcpy(partial_path, made, sizeof made);
  const int saved_errno = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = saved_errno;
  if (fd >= 0) name = made;
  return fd;
}

std::string write_through_partial(const Target& target, const std::function<std::string(ByteSink&)>& encode) {
  std::string partial;
  const int fd = create_partial(target.path, partial);
  if (fd < 0) return cannot_write(target.shown, errno);
  if (target.kind == Target::Kind::replaced_file) {
    // The replacement keeps the owner (where allowed) and the mode of the file it replaces.
    if (fchown(fd, target.owner, target.group) != 0) {
      // A plain user keeps a file of their own; someone else's becomes theirs, as with cp.
    }
    fchmod(fd, target.mode);
  } else {
    // mkstemp makes the file for its owner only; a PNG gets the permissions any new file gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  FdSink sink(fd);
  errno = 0;
  std::string failure = encode(sink);
  if (!failure.empty()) failure = "cannot write " + target.shown + ": " + failure;
  if (close(fd) != 0 && failure.empty()) failure = cannot_write(target.shown, errno);
  if (failure.empty() && std::rename(partial.c_str(), target.path.c_str()) != 0) {
    failure = cannot_write(target.shown, errno);
  }
  if (!failure.empty()) unlink(partial.c_str());
  record_partial("");
  return failure;
}

std::string write_whole(const Target& target, const std::function<std::string(ByteSink&)>& encode) {
  MemorySink png;
  const std::string failure = encode(png);
  if (!failure.empty()) return "not written to " + target.shown + ": " + failure;
  int fd = STDOUT_FILENO;
  if (!target.path.empty()) {
    fd = open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return cannot_write(target.shown, errno);
  }
  FdSink sink(fd);
  bool written = sink.write(png.bytes.data(), png.bytes.size());
  int error_number = errno;
  if (fd != STDOUT_FILENO && close(fd) != 0 && written) {
    written = false;
    error_number = errno;
  }
  return written ? std::string{} : cannot_write(target.shown, error_number);
}

}  // namespace

std::string default_output(const std::string& file, std::string& name) {
  if (file == standard_stream_name) return "standard input has no name for its PNG: give one with -o (- for standard output)";
  const std::optional<struct stat> status = status_of(file);
  // A file that cannot be looked at is reported by its load; a folder is not a picture.
  if (status && !S_ISREG(status->st_mode) && !S_ISDIR(status->st_mode)) {
    return "not a regular file, so no " + file + ".png beside it: name the output with -o";
  }
  if (status && names_a_descriptor(file)) {
    return "an open descriptor, not a file of its own, so no " + file + ".png beside it: name the output with -o";
  }
  name = file + ".png";
  return {};
}

std::string prepare_output(const std::string& file, const std::string& output, Target& target) {
  target = Target{};
  target.shown = output;
  const std::optional<struct stat> input = input_status(file);
  if (output == standard_stream_name) {
    struct stat status {};
    if (fstat(STDOUT_FILENO, &status) == 0 && same_file(input, status)) {
      return "not written: standard output is " + file + " itself";
    }
    target.kind = Target::Kind::whole_to_stream;
    return {};
  }
  int error_number = 0;
  target.path = end_of_links(output, error_number);
  if (target.path.empty()) return cannot_write(output, error_number);
  const std::optional<struct stat> existing = status_of(target.path);
  if (!existing) {
    // Nothing there yet (or no way to look): making the temporary file says what is wrong.
    target.kind = Target::Kind::new_file;
    return {};
  }
  if (same_file(input, *existing)) return "not written: " + output + " is " + file + " itself";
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
  return {};
}

std::string write_output(const Target& target, const std::function<std::string(ByteSink&)>& encode) {
  return target.kind == Target::Kind::whole_to_stream ? write_whole(target, encode) : write_through_partial(target, encode);
}

void remove_partial_output_on_signals() {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal_number, remove_partial_and_end);
}

}  // namespace glyph2png
