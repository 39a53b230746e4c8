// A pack's conversion: the pack's folder, each member's folders made by descriptor, its PNG.
#include "pack_output.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "closer.hpp"
#include "descriptor_io.hpp"
#include "gallery_files.hpp"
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

// A pack of this many art members or more is converted by several processes at once: most of a
// member's time is its PNG's deflate, which for pictures of the scene's usual sizes keeps about two
// processors busy, so a few members at a time use the machine; fewer members are not worth a fork.
constexpr std::size_t members_worth_workers = 8;
constexpr unsigned most_workers = 4;

unsigned worker_count(std::size_t members) {
  if (members < members_worth_workers) return 1;
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<std::size_t>({most_workers, std::max(1u, processors / 2), members / 4}));
}

}  // namespace

// A record: its index, whether it converted, its line count, then each line; and for a member
// converted, its entry's numbers and then its texts. Each text goes as its length and bytes.
namespace {

constexpr std::size_t entry_numbers = 7;
constexpr std::size_t entry_texts = 7;

void put_number(std::string& record, std::uint32_t number) {
  record.append(reinterpret_cast<const char*>(&number), sizeof number);
}

void put_text(std::string& record, const std::string& text) {
  put_number(record, static_cast<std::uint32_t>(text.size()));
  record += text;
}

// Reads from bytes at at, moving at on; false when the bytes end first.
bool get_number(const std::string& bytes, std::size_t& at, std::uint32_t& number) {
  if (bytes.size() - at < sizeof number) return false;
  std::memcpy(&number, bytes.data() + at, sizeof number);
  at += sizeof number;
  return true;
}

bool get_text(const std::string& bytes, std::size_t& at, std::string& text) {
  std::uint32_t length = 0;
  if (!get_number(bytes, at, length) || bytes.size() - at < length) return false;
  text.assign(bytes, at, length);
  at += length;
  return true;
}

}  // namespace

std::string member_record(std::uint32_t index, const MemberDone& done) {
  std::string record;
  put_number(record, index);
  put_number(record, done.converted ? 1u : 0u);
  put_number(record, static_cast<std::uint32_t>(done.lines.size()));
  for (const std::string& line : done.lines) put_text(record, line);
  if (done.converted) {
    const GalleryEntry& entry = done.entry;
    for (const int number : {entry.columns, entry.rows, entry.picture_width, entry.picture_height,
                             entry.thumbnail_width, entry.thumbnail_height, entry.sauce ? 1 : 0}) {
      put_number(record, static_cast<std::uint32_t>(number));
    }
    for (const std::string* text : {&entry.picture, &entry.thumbnail, &entry.name, &entry.title, &entry.author,
                                    &entry.group, &entry.date}) {
      put_text(record, *text);
    }
  }
  return record;
}

void take_member_records(std::string& bytes, std::vector<std::optional<MemberDone>>& done) {
  for (;;) {
    std::size_t at = 0;
    std::uint32_t index = 0;
    std::uint32_t converted = 0;
    std::uint32_t lines = 0;
    if (!get_number(bytes, at, index) || !get_number(bytes, at, converted) || !get_number(bytes, at, lines)) return;
    MemberDone member;
    member.converted = converted != 0;
    for (std::uint32_t i = 0; i < lines; ++i) {
      std::string line;
      if (!get_text(bytes, at, line)) return;
      member.lines.push_back(std::move(line));
    }
    if (member.converted) {
      std::uint32_t numbers[entry_numbers] = {};
      for (std::uint32_t& number : numbers) {
        if (!get_number(bytes, at, number)) return;
      }
      GalleryEntry& entry = member.entry;
      int* const fields[] = {&entry.columns, &entry.rows, &entry.picture_width, &entry.picture_height,
                             &entry.thumbnail_width, &entry.thumbnail_height};
      for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = static_cast<int>(numbers[i]);
      entry.sauce = numbers[entry_numbers - 1] != 0;
      std::string* const texts[entry_texts] = {&entry.picture, &entry.thumbnail, &entry.name, &entry.title,
                                               &entry.author, &entry.group, &entry.date};
      for (std::string* text : texts) {
        if (!get_text(bytes, at, *text)) return;
      }
    }
    if (index < done.size()) done[index] = std::move(member);
    bytes.erase(0, at);
  }
}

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
  std::vector<std::optional<MemberDone>> done(count);
  std::size_t said = 0;  // members whose lines are said, in the pack's order
  std::size_t converted = 0;
  std::vector<GalleryEntry> entries;
  // Says what the members done so far in order have to say, and shows the next on the progress line.
  const auto say_done = [&] {
    while (said < count && done[said]) {
      for (const std::string& line : done[said]->lines) calls.say(line);
      if (done[said]->converted) {
        ++converted;
        if (gallery) entries.push_back(std::move(done[said]->entry));
      } else {
        status = 1;
      }
      done[said].reset();
      ++said;
      if (said < count) calls.converting(pack + "/" + read.art[said].name);
    }
  };
  if (count > 0) calls.converting(pack + "/" + read.art[0].name);
  const unsigned workers = worker_count(count);
  std::vector<int> from_workers;
  std::vector<pid_t> pids;
  if (workers > 1) {
    // Replaced files are let go of first: a worker inherits no closing in progress.
    let_go_of_replaced_files();
    std::fflush(stdout);
    std::fflush(stderr);
    for (unsigned w = 0; w < workers; ++w) {
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) != 0) break;
      const pid_t pid = fork();
      if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        break;
      }
      if (pid == 0) {
        // A worker ends with the program, and ends without its exit handlers (the parent's).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(fds[0]);
        for (const int other : from_workers) close(other);
        for (std::size_t i = w; i < count; i += workers) {
          const MemberDone member = convert_one(pack, read.art[i], parent, stem, folder, scale, reading, glyphs, sizes);
          const std::string record = member_record(static_cast<std::uint32_t>(i), member);
          (void)consoleart::write_all(fds[1], record.data(), record.size());
        }
        _exit(0);
      }
      close(fds[1]);
      from_workers.push_back(fds[0]);
      pids.push_back(pid);
    }
  }
  if (!from_workers.empty()) {
    std::vector<std::string> pending(from_workers.size());
    std::vector<bool> open(from_workers.size(), true);
    std::size_t still_open = from_workers.size();
    char buffer[1 << 14];
    while (still_open > 0) {
      std::vector<pollfd> watched;
      std::vector<std::size_t> which;
      for (std::size_t w = 0; w < from_workers.size(); ++w) {
        if (open[w]) {
          watched.push_back({from_workers[w], POLLIN, 0});
          which.push_back(w);
        }
      }
      if (poll(watched.data(), watched.size(), -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (std::size_t k = 0; k < watched.size(); ++k) {
        if (watched[k].revents == 0) continue;
        const std::size_t w = which[k];
        const ssize_t got = consoleart::read_some(from_workers[w], buffer, sizeof buffer);
        if (got <= 0) {
          open[w] = false;
          --still_open;
          continue;
        }
        pending[w].append(buffer, static_cast<std::size_t>(got));
        take_member_records(pending[w], done);
      }
      say_done();
    }
    for (const int fd : from_workers) close(fd);
    for (const pid_t pid : pids) {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    // A member no worker told of (a worker that died) was not converted.
    for (std::size_t i = said; i < count; ++i) {
      if (!done[i]) {
        done[i] = MemberDone{false,
                             {consoleart::quoted(pack + "/" + read.art[i].name) + ": not converted: its "
                              "worker ended before it"},
                             {}};
      }
    }
    say_done();
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      done[i] = convert_one(pack, read.art[i], parent, stem, folder, scale, reading, glyphs, sizes);
      say_done();
    }
  }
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
