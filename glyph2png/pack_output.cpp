// A pack's conversion: the pack's folder, each member's folders made by descriptor, its PNG.
#include "pack_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "quoting.hpp"
#include "read_pack.hpp"

namespace glyph2png {
namespace {

using consoleart::failure;
using consoleart::Why;

// A descriptor this scope owns.
class Folder {
 public:
  explicit Folder(int fd) : fd_(fd) {}
  ~Folder() {
    if (fd_ >= 0) close(fd_);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

std::string plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string pack_folder(const std::string& pack, const std::string& output_dir) {
  const std::size_t slash = pack.rfind('/');
  const std::string base = slash == std::string::npos ? std::string{} : pack.substr(0, slash + 1);
  const std::string last = slash == std::string::npos ? pack : pack.substr(slash + 1);
  const std::size_t dot = last.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? last + ".d" : last.substr(0, dot);
  if (output_dir.empty()) return base + stem;
  return output_dir + (output_dir.back() == '/' ? "" : "/") + stem;
}

consoleart::Status make_folders(const std::string& base, const std::string& folders) {
  Folder at(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (at.get() < 0) return failure(Why::output, "cannot open " + consoleart::quoted(base) + ": " + std::strerror(errno));
  // Named from base in messages, but for the working folder, which needs no name.
  std::string made = base == "." ? "" : base;
  std::size_t start = 0;
  while (start < folders.size()) {
    std::size_t end = folders.find('/', start);
    if (end == std::string::npos) end = folders.size();
    const std::string component = folders.substr(start, end - start);
    start = end + 1;
    made += (made.empty() ? "" : "/") + component;
    // A folder made by another run meanwhile is as good as one made here.
    if (mkdirat(at.get(), component.c_str(), 0777) != 0 && errno != EEXIST) {
      return failure(Why::output, "cannot make the folder " + consoleart::quoted(made) + ": " + std::strerror(errno));
    }
    const int next = openat(at.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const bool link = errno == ELOOP || errno == ENOTDIR;
      return failure(Why::output, consoleart::quoted(made) +
                                      (link ? " is a link or no folder: nothing written through it"
                                            : std::string{": "} + std::strerror(errno)));
    }
    at.reset(next);
  }
  return {};
}

int convert_pack(const std::string& pack, const std::string& output_dir, int scale, const Reading& reading,
                 const GlyphSource& glyphs, bool quiet, const PackCalls& calls) {
  consoleart::Pack read = consoleart::read_pack(pack, consoleart::default_load_limits.largest_file_bytes);
  int status = 0;
  const auto say_of = [&](const std::string& name, const std::string& words) {
    calls.say(consoleart::quoted(pack + "/" + name) + ": " + words);
  };
  if (read.failure && read.art.empty() && read.refused.empty() && read.not_art == 0) {
    calls.say(consoleart::quoted(pack) + ": " + read.failure.text);
    return 1;
  }
  calls.counted(read.art.size());
  for (const consoleart::RefusedMember& refused : read.refused) {
    say_of(refused.name, refused.why.text);
    if (!refused.passed_over) status = 1;
  }
  const std::string folder = pack_folder(pack, output_dir);
  const std::size_t slash = folder.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  const std::string stem = slash == std::string::npos ? folder : folder.substr(slash + 1);
  std::size_t converted = 0;
  for (const consoleart::ArtMember& member : read.art) {
    const std::string shown = pack + "/" + member.name;
    calls.converting(shown);
    const std::size_t last = member.path.rfind('/');
    const std::string folders = stem + (last == std::string::npos ? "" : "/" + member.path.substr(0, last));
    if (const consoleart::Status made = make_folders(parent, folders); !made) {
      say_of(member.name, made.reason().text);
      status = 1;
      continue;
    }
    const std::string output = folder + "/" + member.path + ".png";
    const Outcome outcome = convert_member(pack, member.path, member.input, output, scale, reading, glyphs);
    if (!outcome.warning.empty()) say_of(member.name, outcome.warning);
    if (!outcome.status) {
      say_of(member.name, outcome.status.reason().text);
      status = 1;
      continue;
    }
    ++converted;
  }
  if (read.failure) {
    calls.say(consoleart::quoted(pack) + ": " + read.failure.text);
    status = 1;
  }
  if (!read.warning.empty()) {
    calls.say(consoleart::quoted(pack) + ": " + read.warning);
    status = 1;
  }
  if (converted == 0) status = 1;
  if (!quiet) {
    calls.say(consoleart::quoted(pack) + ": " + plural(converted, "picture", "pictures") + " converted, " +
              plural(read.not_art, "member that is not art", "members that are not art") + " passed over");
  }
  return status;
}

}  // namespace glyph2png
