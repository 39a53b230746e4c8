// The output rules: which name a PNG takes, what it may replace, and writing it through a temporary file or whole to a stream.
#include "output.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

#include "descriptor_io.hpp"

namespace glyph2png {

bool FdSink::write(const void* bytes, std::size_t size) { return consoleart::write_all(fd_, bytes, size).ok(); }

bool MemorySink::write(const void* data, std::size_t size) {
  const auto* at = static_cast<const std::uint8_t*>(data);
  bytes.insert(bytes.end(), at, at + size);
  return true;
}

namespace {

// Links followed before giving up, as the kernel does.
constexpr int largest_link_chain = 40;
// A partial file is named after its target, plus ".partial-" and so many random letters, tried
// so many times before giving up.
constexpr std::size_t partial_suffix_letters = 6;
constexpr int partial_name_attempts = 100;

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

bool all_digits(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// What a path reaches through a process's open descriptors (/dev/stdin, /dev/fd/N,
// /proc/self/fd/N): it names whatever the descriptor holds, not a file with a folder of its own.
struct DescriptorName {
  bool found = false;  // some step of the path's chain of links is an entry of /proc
  int own = -1;        // that entry's descriptor, when it is one of this process's
};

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

// Every signal held for the life of the value, errno kept as the guarded code left it: the name
// the signal handler removes changes only with no handler running.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before_);
  }
  ~SignalsHeld() {
    const int saved_errno = errno;
    sigprocmask(SIG_SETMASK, &before_, nullptr);
    errno = saved_errno;
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

void forget_partial() {
  const SignalsHeld held;
  partial_path[0] = '\0';
}

// Random letters and digits for a partial file's name.
std::string name_suffix() {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937_64 random(std::random_device{}() ^ static_cast<std::uint64_t>(std::time(nullptr)) ^
                                static_cast<std::uint64_t>(getpid()) << 32);
  std::string suffix(partial_suffix_letters, 'X');
  for (char& c : suffix) c = letters[random() % (sizeof letters - 1)];
  return suffix;
}

// A new file of a unique name beside path, for writing, made with mode as open makes any file
// (less the umask, or as the folder's default ACL says), and recorded for the signal handler; -1
// with errno set when there is none.
int create_partial(const std::string& path, mode_t mode, std::string& name) {
  const std::string stem = path + ".partial-";
  if (stem.size() + partial_suffix_letters >= sizeof partial_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  for (int attempt = 0; attempt < partial_name_attempts; ++attempt) {
    const std::string made = stem + name_suffix();
    const SignalsHeld held;
    const int fd = open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    if (fd >= 0) {
      std::memcpy(partial_path, made.c_str(), made.size() + 1);
      name = made;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Descriptors of replaced files, closed one by one on a thread of their own: the last close of a
// file no longer named frees its blocks, which on a file system that discards them waits for the
// disk. The thread holds every signal, so that a signal finds the thread that names partial files.
class Releaser {
 public:
  ~Releaser() {
    {
      const std::lock_guard<std::mutex> held(lock_);
      stop_ = true;
    }
    changed_.notify_all();
    if (closer_.joinable()) closer_.join();
  }

  // Closes fd soon, or now when no thread can be had for it.
  void let_go(int fd) {
    std::unique_lock<std::mutex> held(lock_);
    if (!closer_.joinable() && !start()) {
      held.unlock();
      close(fd);
      return;
    }
    waiting_.push_back(fd);
    held.unlock();
    changed_.notify_all();
  }

  // Returns once every descriptor given so far is closed.
  void wait() {
    std::unique_lock<std::mutex> held(lock_);
    changed_.wait(held, [this] { return waiting_.empty() && !closing_; });
  }

 private:
  bool start() {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
      closer_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return closer_.joinable();
  }

  void run() {
    std::unique_lock<std::mutex> held(lock_);
    for (;;) {
      changed_.wait(held, [this] { return stop_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      const int fd = waiting_.front();
      waiting_.pop_front();
      closing_ = true;
      held.unlock();
      close(fd);
      held.lock();
      closing_ = false;
      changed_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<int> waiting_;
  bool closing_ = false;
  bool stop_ = false;
  std::thread closer_;
};

Releaser& releaser() {
  static Releaser one;
  return one;
}

std::string write_through_partial(const Target& target, const std::function<std::string(ByteSink&)>& encode) {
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
  std::string failure = encode(sink);
  if (!failure.empty()) failure = "cannot write " + target.shown + ": " + failure;
  if (close(fd) != 0 && failure.empty()) failure = cannot_write(target.shown, errno);
  // The file replaced is held (by a bare path, which opens nothing) across the rename, so that it
  // is freed later, off this thread.
  const int replaced = failure.empty() && replacing ? open(target.path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
  if (failure.empty() && std::rename(partial.c_str(), target.path.c_str()) != 0) {
    failure = cannot_write(target.shown, errno);
  }
  if (replaced >= 0) releaser().let_go(replaced);
  if (!failure.empty()) unlink(partial.c_str());
  forget_partial();
  return failure;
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
std::string write_whole(const Target& target, const std::function<std::string(ByteSink&)>& encode) {
  HeldPng png;
  errno = 0;
  const std::string failure = encode(png);
  if (!failure.empty()) return "not written to " + target.shown + ": " + failure;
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
  if (status && descriptor_named(file).found) {
    return "an open descriptor, not a file of its own, so no " + file + ".png beside it: name the output with -o";
  }
  name = file + ".png";
  return {};
}

std::string name_in_folder(const std::string& folder, const std::string& file) {
  if (file == standard_stream_name || file.empty() || file.back() == '/') return {};
  const std::size_t slash = file.rfind('/');
  const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
  return folder + (folder.back() == '/' ? "" : "/") + base + ".png";
}

std::string check_folder(const std::string& folder) {
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) return "the output folder " + folder + ": " + std::strerror(errno);
  if (!S_ISDIR(status.st_mode)) return "the output folder " + folder + " is not a folder";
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
    target.descriptor = STDOUT_FILENO;
    return {};
  }
  const DescriptorName named = descriptor_named(output);
  if (named.own >= 0) {
    // The descriptor as it is open, whatever it holds: no folder to put a file beside.
    struct stat status {};
    if (fstat(named.own, &status) != 0) return cannot_write(output, errno);
    if (same_file(input, status)) return "not written: " + output + " is " + file + " itself";
    if (S_ISDIR(status.st_mode)) return cannot_write(output, EISDIR);
    target.kind = Target::Kind::whole_to_stream;
    target.descriptor = named.own;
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

void let_go_of_replaced_files() { releaser().wait(); }

void remove_partial_output_on_signals() {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal_number, remove_partial_and_end);
}

}  // namespace glyph2png
