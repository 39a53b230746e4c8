// The ending signals' handler, the one partial file's name that it unlinks and the line it clears.
#include "signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace glyph2png {
namespace {

// What the handler reads. The name is written only while partial_named is false, and published by
// setting it: a handler on any thread sees either no name or a whole one.
char partial_path[PATH_MAX];
std::atomic<bool> partial_named{false};
std::atomic<int> progress_fd{-1};
// The process that installed the handler: a child forked from it (the trial load's) has nothing
// of its to remove.
std::atomic<pid_t> handling_process{0};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<pid_t>::is_always_lock_free,
              "the signal handler reads these atomics");

void end_by_signal(int signal_number) {
  if (getpid() == handling_process.load()) {
    if (partial_named.load()) unlink(partial_path);
    const int fd = progress_fd.load();
    if (fd >= 0 && write(fd, line_wipe, sizeof line_wipe - 1) < 0) {
      // Nothing more to do about a line that cannot be cleared.
    }
  }
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal_number, &plain, nullptr);
  // Held while the handler runs; it ends the program once the handler returns and lets it through.
  raise(signal_number);
}

bool record(const std::string& name) {
  if (name.size() >= sizeof partial_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  partial_named.store(false);
  std::memcpy(partial_path, name.c_str(), name.size() + 1);
  return true;
}

}  // namespace

SignalsHeld::SignalsHeld() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before_);
}

SignalsHeld::~SignalsHeld() {
  const int saved_errno = errno;
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  errno = saved_errno;
}

int handle_ending_signals() {
  handling_process.store(getpid());
  struct sigaction mine {};
  mine.sa_handler = end_by_signal;
  // The other ending signals wait while the handler runs: it runs once.
  sigemptyset(&mine.sa_mask);
  for (const int signal_number : ending_signals) sigaddset(&mine.sa_mask, signal_number);
  int installed = 0;
  for (const int signal_number : ending_signals) {
    struct sigaction now {};
    if (sigaction(signal_number, nullptr, &now) != 0) continue;
    const bool by_default = (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_DFL;
    if (by_default && sigaction(signal_number, &mine, nullptr) == 0) ++installed;
  }
  return installed;
}

int create_partial_file(const std::string& name, mode_t mode) {
  const SignalsHeld held;
  if (!record(name)) return -1;
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
  if (fd >= 0) partial_named.store(true);
  return fd;
}

bool link_partial_file(int fd, const std::string& name) {
  const SignalsHeld held;
  if (!record(name)) return false;
  const std::string by_proc = "/proc/self/fd/" + std::to_string(fd);
  bool linked = linkat(AT_FDCWD, by_proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  if (!linked && errno == ENOENT && access("/proc/self/fd", F_OK) != 0) {
    linked = linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
  }
  if (linked) partial_named.store(true);
  return linked;
}

void forget_partial_file() {
  const SignalsHeld held;
  partial_named.store(false);
}

void note_progress_line(int fd) { progress_fd.store(fd); }

}  // namespace glyph2png
