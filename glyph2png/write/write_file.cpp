// The two ways a PNG is written: an unnamed file linked into place, or held whole for a stream.
#include "write_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "closer.hpp"
#include "descriptor.hpp"
#include "quoting.hpp"
#include "signals.hpp"

namespace glyph2png {
namespace {

using consoleart::failure;
using consoleart::Why;

// A partial file is named after its target, plus ".partial-" and so many random letters, tried
// so many times before giving up.
constexpr char partial_infix[] = ".partial-";
constexpr std::size_t partial_suffix_letters = 6;
constexpr int partial_name_attempts = 100;

// Random letters and digits for a partial file's name.
std::string name_suffix() {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937_64 random(std::random_device{}() ^ static_cast<std::uint64_t>(std::time(nullptr)) ^
                                static_cast<std::uint64_t>(getpid()) << 32);
  std::string suffix(partial_suffix_letters, 'X');
  for (char& c : suffix) c = letters[random() % (sizeof letters - 1)];
  return suffix;
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The longest name a file may have in the folder of path.
std::size_t longest_name_in(const std::string& path) {
  const long longest = pathconf(folder_of(path).c_str(), _PC_NAME_MAX);
  return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

// Calls attempt with partial names of path until one is not taken: true once one does, else false
// with errno set.
template <class Try>
bool with_partial_name(const std::string& path, std::size_t longest_name, std::string& name, const Try& attempt) {
  for (int tries = 0; tries < partial_name_attempts; ++tries) {
    const std::string made = partial_name(path, name_suffix(), longest_name);
    if (attempt(made)) {
      name = made;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// The encoder's reason with the output's name before it, its Why kept.
consoleart::Reason about(const std::string& prefix, const consoleart::Reason& reason) {
  return failure(reason.why, prefix + reason.text);
}

// The replacement keeps the owner and group of the file it replaces where this user may give them
// (root, or a plain user's own file in a group of theirs: as cp writing over the file keeps them),
// then its mode; done, or why not, which leaves the file as it was.
consoleart::Status keep_owner_and_mode(int fd, const Target& target) {
  struct stat made {};
  if (fstat(fd, &made) != 0) return cannot_write(target.shown, errno);
  if (made.st_uid != target.owner || made.st_gid != target.group) {
    if (fchown(fd, target.owner, target.group) != 0) {
      if (geteuid() == 0) {
        return failure(Why::output, "not written over " + consoleart::quoted(target.shown) + ": its owner could not be kept: " +
                                        std::strerror(errno));
      }
      // Someone else's file becomes this user's, as with cp; its group stays where it may.
      if (made.st_gid != target.group && fchown(fd, static_cast<uid_t>(-1), target.group) != 0) {
        // Not a group of this user's: the file takes the user's own.
      }
    }
  }
  if (fchmod(fd, target.mode) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(target.mode));
    return failure(Why::output, "not written over " + consoleart::quoted(target.shown) + ": its mode " + mode +
                                    " could not be kept: " + std::strerror(errno));
  }
  return {};
}

// An unnamed file in the folder of path, which has a name only once it is linked: -1 when the
// folder's file system makes none (errno EOPNOTSUPP, or EISDIR from a kernel without O_TMPFILE),
// or when no name could be given to it later (no /proc), or for another error (errno set).
int create_unnamed(const std::string& path, mode_t mode) {
  const int fd = open(folder_of(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  const std::string by_proc = "/proc/self/fd/" + std::to_string(fd);
  if (access(by_proc.c_str(), F_OK) != 0 && geteuid() != 0) {
    // No way to link it for a plain user: the named partial file instead.
    close(fd);
    errno = EOPNOTSUPP;
    return -1;
  }
  return fd;
}

bool unnamed_unsupported(int error_number) { return error_number == EOPNOTSUPP || error_number == EISDIR; }

consoleart::Status write_through_partial(const Target& target, const Encoder& encode) {
  // A new PNG gets the permissions any new file gets; a replacement starts as its owner's only.
  const bool replacing = target.kind == Target::Kind::replaced_file;
  const mode_t mode = replacing ? 0600 : 0666;
  const std::size_t longest_name = longest_name_in(target.path);
  std::string partial;  // the named partial file, where the folder's file system makes no unnamed one
  consoleart::Descriptor fd(create_unnamed(target.path, mode));
  if (fd.get() < 0) {
    if (!unnamed_unsupported(errno)) return cannot_write(target.shown, errno);
    int made = -1;
    const bool created = with_partial_name(target.path, longest_name, partial, [&](const std::string& name) {
      made = create_partial_file(name, mode);
      return made >= 0;
    });
    if (!created) return cannot_write(target.shown, errno);
    fd.reset(made);
  }
  const bool named = !partial.empty();
  const auto fail = [&](consoleart::Reason problem) -> consoleart::Status {
    if (!partial.empty()) {
      unlink(partial.c_str());
      forget_partial_file();
    }
    return problem;
  };
  if (replacing) {
    if (consoleart::Status kept = keep_owner_and_mode(fd.get(), target); !kept) return fail(kept.reason());
  }
  FdSink sink(fd.get());
  errno = 0;
  const consoleart::Status encoded = encode(sink);
  if (!encoded) return fail(about("cannot write " + consoleart::quoted(target.shown) + ": ", encoded.reason()));
  if (named && !fd.close()) return fail(cannot_write(target.shown, errno));

  // A new file takes its name at once, unless one came meanwhile; a replacement, or a new file
  // that lost the race, takes a partial name first and is renamed over the target.
  if (!named && !replacing) {
    const SignalsHeld held;
    if (link_partial_file(fd.get(), target.path)) {
      forget_partial_file();
      if (!fd.close()) {
        const int error_number = errno;
        unlink(target.path.c_str());
        return cannot_write(target.shown, error_number);
      }
      return {};
    }
    forget_partial_file();
    if (errno != EEXIST) return cannot_write(target.shown, errno);
  }
  // The rest is done with every signal held on this thread: one that comes meanwhile ends the
  // program only once the target has its new file or the partial name is gone.
  const SignalsHeld held;
  if (!named) {
    const bool linked = with_partial_name(target.path, longest_name, partial,
                                          [&](const std::string& name) { return link_partial_file(fd.get(), name); });
    if (!linked) return cannot_write(target.shown, errno);
    if (!fd.close()) return fail(cannot_write(target.shown, errno));
  }
  // The file replaced is held (by a bare path, which opens nothing) across the rename, so that it
  // is freed later, off this thread.
  const int replaced = open(target.path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  const bool renamed = std::rename(partial.c_str(), target.path.c_str()) == 0;
  const int error_number = errno;
  if (replaced >= 0) close_later(replaced);
  if (!renamed) {
    unlink(partial.c_str());
    forget_partial_file();
    return cannot_write(target.shown, error_number);
  }
  forget_partial_file();
  return {};
}

}  // namespace

std::string partial_name(const std::string& path, const std::string& letters, std::size_t longest_name) {
  const std::size_t slash = path.rfind('/');
  const std::size_t base_at = slash == std::string::npos ? 0 : slash + 1;
  const std::string tail = partial_infix + letters;
  std::string base = path.substr(base_at);
  if (base.size() + tail.size() > longest_name) {
    std::size_t keep = longest_name > tail.size() ? longest_name - tail.size() : 0;
    // Never inside a UTF-8 character: back to the start of the one the cut would split.
    while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    base.resize(keep);
  }
  return path.substr(0, base_at) + base + tail;
}

namespace {

// A PNG for a stream, held whole until it is complete: in memory while it is small, then in an
// unlinked temporary file, so that a large one costs no memory.
class HeldPng : public ByteSink {
 public:
  ~HeldPng() override {
    if (spill_ >= 0) close(spill_);
  }
  consoleart::Status write(const void* bytes, std::size_t size) override {
    if (spill_ < 0 && memory_.bytes.size() + size > largest_png_in_memory_bytes) {
      if (consoleart::Status spilled = spill(); !spilled) return spilled;
    }
    if (spill_ < 0) return memory_.write(bytes, size);
    return FdSink(spill_).write(bytes, size);
  }
  // Every byte, in order, into sink.
  consoleart::Status copy_to(ByteSink& sink) const {
    if (spill_ < 0) return sink.write(memory_.bytes.data(), memory_.bytes.size());
    std::vector<std::uint8_t> buffer(copy_buffer_bytes);
    for (off_t at = 0;;) {
      const ssize_t got = pread(spill_, buffer.data(), buffer.size(), at);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return write_failure();
      if (got == 0) return {};
      if (consoleart::Status wrote = sink.write(buffer.data(), static_cast<std::size_t>(got)); !wrote) return wrote;
      at += got;
    }
  }

 private:
  static constexpr std::size_t largest_png_in_memory_bytes = std::size_t{16} << 20;
  static constexpr std::size_t copy_buffer_bytes = std::size_t{1} << 20;

  // Moves what is held so far into a temporary file no name reaches.
  consoleart::Status spill() {
    const char* folder = std::getenv("TMPDIR");
    const std::string base = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
    spill_ = open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (spill_ < 0) {
      std::string name = base + "/glyph2png-XXXXXX";
      spill_ = mkostemp(name.data(), O_CLOEXEC);
      if (spill_ < 0) return write_failure();
      unlink(name.c_str());
    }
    if (consoleart::Status wrote = FdSink(spill_).write(memory_.bytes.data(), memory_.bytes.size()); !wrote) return wrote;
    memory_.bytes.clear();
    memory_.bytes.shrink_to_fit();
    return {};
  }

  MemorySink memory_;
  int spill_ = -1;
};

// Into a descriptor as it is open, at its offset, as any program writes to standard output; or into
// the device or FIFO its name opens.
consoleart::Status write_whole(const Target& target, const Encoder& encode) {
  HeldPng png;
  errno = 0;
  const consoleart::Status encoded = encode(png);
  if (!encoded) return about("not written to " + consoleart::quoted(target.shown) + ": ", encoded.reason());
  int fd = target.descriptor;
  if (fd < 0) {
    fd = open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return cannot_write(target.shown, errno);
    if (isatty(fd) == 1) {
      close(fd);
      return onto_a_terminal(target.shown);
    }
  }
  FdSink sink(fd);
  errno = 0;
  bool written = png.copy_to(sink).ok();
  int error_number = errno != 0 ? errno : EIO;
  if (target.descriptor < 0 && close(fd) != 0 && written) {
    written = false;
    error_number = errno;
  }
  if (!written) return cannot_write(target.shown, error_number);
  return {};
}

}  // namespace

consoleart::Status write_output(const Target& target, const Encoder& encode) {
  return target.kind == Target::Kind::whole_to_stream ? write_whole(target, encode) : write_through_partial(target, encode);
}

}  // namespace glyph2png
