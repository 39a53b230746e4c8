// A pack's conversion: the pack's folder, each member's folders made by descriptor, its PNG.
#include "pack_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "gallery_files.hpp"
#include "quoting.hpp"
#include "read_pack.hpp"
#include "workers.hpp"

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

namespace {

MemberDone convert_one(const std::string& pack, const consoleart::ArtMember& member, const std::string& parent,
                       const std::string& stem, const std::string& folder, int scale, const Reading& reading,
                       const GlyphSource& glyphs, const Sizes& sizes) {
  MemberDone done;
  const std::string shown = consoleart::quoted(pack + "/" + member.name) + ": ";
  const std::size_t last = member.path.rfind('/');
  const std::string folders = stem + (last == std::string::npos ? "" : "/" + member.path.substr(0, last));
  if (const consoleart::Status made = make_folders(parent, folders); !made) {
    done.lines.push_back(shown + made.reason().text);
    return done;
  }
  const std::string output = folder + "/" + member.path + ".png";
  const Outcome outcome = convert_member(pack, member.path, member.input, output, scale, reading, glyphs, sizes);
  for (std::size_t at = 0; at < outcome.warning.size();) {
    const std::size_t end = std::min(outcome.warning.find('\n', at), outcome.warning.size());
    done.lines.push_back(shown + outcome.warning.substr(at, end - at));
    at = end + 1;
  }
  if (!outcome.status) {
    done.lines.push_back(shown + outcome.status.reason().text);
    return done;
  }
  done.converted = true;
  done.entry = member_entry(member.name, folder, outcome.picture);
  return done;
}

}  // namespace

namespace {

// Members whose PNG or thumbnail would be written under a name another member's already takes
// ("a.thumb" and "a" both write a.thumb.png): refused by name before anything is written, the
// first in the pack's order kept. Returns whether any was.
bool refuse_taken_names(const std::string& pack, std::vector<consoleart::ArtMember>& art, bool thumbnails,
                        const PackCalls& calls) {
  std::map<std::string, std::string> taken;  // a name written in the pack's folder -> its member
  std::vector<consoleart::ArtMember> kept;
  bool refused = false;
  for (consoleart::ArtMember& member : art) {
    const std::string output = member.path + ".png";
    const std::string names[] = {output, thumbnails ? thumbnail_name(output) : std::string{}};
    const std::string* other = nullptr;
    for (const std::string& name : names) {
      if (name.empty()) continue;
      if (const auto at = taken.find(name); at != taken.end()) {
        other = &at->second;
        break;
      }
    }
    if (other != nullptr) {
      calls.say(consoleart::quoted(pack + "/" + member.name) + ": not converted: " +
                consoleart::quoted(pack + "/" + *other) + " writes the same name in the pack's folder");
      refused = true;
      continue;
    }
    for (const std::string& name : names) {
      if (!name.empty()) taken.emplace(name, member.name);
    }
    kept.push_back(std::move(member));
  }
  art = std::move(kept);
  return refused;
}

}  // namespace

int convert_pack(const std::string& pack, const std::string& output_dir, int scale, const Reading& reading,
                 const GlyphSource& glyphs, const Sizes& sizes, bool gallery, bool quiet, const PackCalls& calls) {
  consoleart::Pack read = consoleart::read_pack(pack, consoleart::default_load_limits.largest_file_bytes);
  int status = 0;
  if (read.failure && read.art.empty() && read.refused.empty() && read.not_art == 0) {
    calls.say(consoleart::quoted(pack) + ": " + read.failure.text);
    return 1;
  }
  for (const consoleart::RefusedMember& refused : read.refused) {
    calls.say(consoleart::quoted(pack + "/" + refused.name) + ": " + refused.why.text);
    if (!refused.passed_over) status = 1;
  }
  if (refuse_taken_names(pack, read.art, sizes.thumbnail_width > 0, calls)) status = 1;
  calls.counted(read.art.size());
  const std::string folder = pack_folder(pack, output_dir);
  const std::size_t slash = folder.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  const std::string stem = slash == std::string::npos ? folder : folder.substr(slash + 1);
  const std::size_t count = read.art.size();
  std::size_t converted = 0;
  std::vector<GalleryEntry> entries;
  if (count > 0) calls.converting(pack + "/" + read.art[0].name);
  // Says what each member has to say, in the pack's order, and shows the next on the progress line.
  convert_in_order(
      count,
      [&](std::size_t i) {
        return convert_one(pack, read.art[i], parent, stem, folder, scale, reading, glyphs, sizes);
      },
      [&](std::size_t i, MemberDone& done) {
        for (const std::string& line : done.lines) calls.say(line);
        if (done.converted) {
          ++converted;
          if (gallery) entries.push_back(std::move(done.entry));
        } else {
          status = 1;
        }
        if (i + 1 < count) calls.converting(pack + "/" + read.art[i + 1].name);
      },
      [&](std::size_t i) {
        return MemberDone{
            false, {consoleart::quoted(pack + "/" + read.art[i].name) + ": not converted: its worker ended before it"}, {}};
      });
  if (read.failure) {
    calls.say(consoleart::quoted(pack) + ": " + read.failure.text);
    status = 1;
  }
  // The page shows what was converted: a pack that gave no picture gets none.
  if (gallery && !entries.empty()) {
    const std::size_t last = pack.rfind('/');
    const std::string heading = last == std::string::npos ? pack : pack.substr(last + 1);
    if (const consoleart::Status written = write_gallery(folder, gallery_page(heading, entries)); !written) {
      calls.say(consoleart::quoted(pack) + ": " + written.reason().text);
      status = 1;
    } else if (calls.paged) {
      calls.paged(folder);
    }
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
