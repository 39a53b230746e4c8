// The two ways a PNG is written: a partial file beside the target, or held whole for a stream.
#include "write_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "closer.hpp"
#include "signals.hpp"

namespace glyph2png {
namespace {

using consoleart::failure;

// A partial file is named after its target, plus ".partial-" and so many random letters, tried
// so many times before giving up.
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

// A new file of a unique name beside path, made with mode, which a signal removes until it is
// forgotten; -1 with errno set when there is none.
int create_partial(const std::string& path, mode_t mode, std::string& name) {
  const std::string stem = path + ".partial-";
  for (int attempt = 0; attempt < partial_name_attempts; ++attempt) {
    const std::string made = stem + name_suffix();
    const int fd = create_partial_file(made, mode);
    if (fd >= 0) {
      name = made;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// The encoder's reason with the output's name before it, its Why kept.
consoleart::Reason about(const std::string& prefix, const consoleart::Reason& reason) {
  return failure(reason.why, prefix + reason.text);
}

consoleart::Status write_through_partial(const Target& target, const Encoder& encode) {
  std::string partial;
  // A new PNG gets the permissions any new file gets; a replacement starts as its owner's only.
  const bool replacing = target.kind == Target::Kind::replaced_file;
  const int fd = create_partial(target.path, replacing ? 0600 : 0666, partial);
  if (fd < 0) return cannot_write(target.shown, errno);
  if (replacing) {
    // The replacement keeps the owner (where allowed) and the mode of the file it replaces.
    if (fchown(fd, target.owner, target.group) != 0) {
      // A plain user keeps a file of their own; someone else's becomes theirs, as with cp.
    }
    fchmod(fd, target.mode);
  }
  FdSink sink(fd);
  errno = 0;
  const consoleart::Status encoded = encode(sink);
  consoleart::Reason problem;
  if (!encoded) problem = about("cannot write " + target.shown + ": ", encoded.reason());
  if (close(fd) != 0 && !problem) problem = cannot_write(target.shown, errno);
  // The file replaced is held (by a bare path, which opens nothing) across the rename, so that it
  // is freed later, off this thread.
  const int replaced = !problem && replacing ? open(target.path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
  if (!problem && std::rename(partial.c_str(), target.path.c_str()) != 0) {
    problem = cannot_write(target.shown, errno);
  }
  if (replaced >= 0) close_later(replaced);
  if (problem) unlink(partial.c_str());
  forget_partial_file();
  if (problem) return problem;
  return {};
}

// A PNG for a stream, held whole until it is complete: in memory while it is small, then in an
// unlinked temporary file, so that a large one costs no memory.
class HeldPng : public ByteSink {
 public:
  ~HeldPng() override {
    if (spill_ >= 0) close(spill_);
  }
  bool write(const void* bytes, std::size_t size) override {
    if (spill_ < 0 && memory_.bytes.size() + size > largest_png_in_memory_bytes) {
      if (!spill()) return false;
    }
    if (spill_ < 0) return memory_.write(bytes, size);
    return FdSink(spill_).write(bytes, size);
  }
  // Every byte, in order, into sink.
  bool copy_to(ByteSink& sink) const {
    if (spill_ < 0) return sink.write(memory_.bytes.data(), memory_.bytes.size());
    std::vector<std::uint8_t> buffer(copy_buffer_bytes);
    for (off_t at = 0;;) {
      const ssize_t got = pread(spill_, buffer.data(), buffer.size(), at);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return false;
      if (got == 0) return true;
      if (!sink.write(buffer.data(), static_cast<std::size_t>(got))) return false;
      at += got;
    }
  }

 private:
  static constexpr std::size_t largest_png_in_memory_bytes = std::size_t{16} << 20;
  static constexpr std::size_t copy_buffer_bytes = std::size_t{1} << 20;

  // Moves what is held so far into a temporary file no name reaches.
  bool spill() {
    const char* folder = std::getenv("TMPDIR");
    const std::string base = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
    spill_ = open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (spill_ < 0) {
      std::string name = base + "/glyph2png-XXXXXX";
      spill_ = mkostemp(name.data(), O_CLOEXEC);
      if (spill_ < 0) return false;
      unlink(name.c_str());
    }
    if (!FdSink(spill_).write(memory_.bytes.data(), memory_.bytes.size())) return false;
    memory_.bytes.clear();
    memory_.bytes.shrink_to_fit();
    return true;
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
  if (!encoded) return about("not written to " + target.shown + ": ", encoded.reason());
  int fd = target.descriptor;
  if (fd < 0) {
    fd = open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return cannot_write(target.shown, errno);
  }
  FdSink sink(fd);
  errno = 0;
  bool written = png.copy_to(sink);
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
