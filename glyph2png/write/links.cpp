// Symbolic links read one hop at a time, and /proc's descriptor entries found along the way.
#include "links.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace glyph2png {
namespace {

// Links followed before giving up, as the kernel does.
constexpr int largest_link_chain = 40;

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

bool all_digits(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// This process's descriptor named by entry in the folder real (a path without links), or -1:
// /proc/PID/fd/N or /proc/PID/task/TID/fd/N, as /proc/self/fd/N and /proc/thread-self/fd/N resolve.
int own_descriptor(const std::string& real, const std::string& entry) {
  const std::string mine = "/proc/" + std::to_string(getpid());
  if (!all_digits(entry) || real.compare(0, mine.size() + 1, mine + "/") != 0) return -1;
  const std::string rest = real.substr(mine.size());
  const std::string task = "/task/";
  const bool threads_own = rest.compare(0, task.size(), task) == 0 && rest.size() > task.size() + 3 &&
                           rest.compare(rest.size() - 3, 3, "/fd") == 0 &&
                           all_digits(rest.substr(task.size(), rest.size() - task.size() - 3));
  return rest == "/fd" || threads_own ? std::stoi(entry) : -1;
}

}  // namespace

DescriptorName descriptor_named(const std::string& path) {
  std::optional<std::string> at = path;
  for (int hop = 0; at && hop < largest_link_chain; ++hop, at = link_target(*at)) {
    const std::size_t slash = at->rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : at->substr(0, slash);
    char real[PATH_MAX];
    if (realpath(folder.c_str(), real) != nullptr && std::strncmp(real, "/proc/", 6) == 0) {
      return {true, own_descriptor(real, slash == std::string::npos ? *at : at->substr(slash + 1))};
    }
  }
  return {};
}

std::optional<std::string> end_of_links(const std::string& path) {
  std::string at = path;
  for (int hop = 0; hop < largest_link_chain; ++hop) {
    std::optional<std::string> next = link_target(at);
    if (!next) return at;
    at = std::move(*next);
  }
  return std::nullopt;
}

}  // namespace glyph2png
