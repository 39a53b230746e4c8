// The handler of SIGINT, SIGTERM and SIGHUP, and the one partial file's name that it unlinks.
#include "signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace glyph2png {
namespace {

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

}  // namespace

int create_partial_file(const std::string& name, mode_t mode) {
  if (name.size() >= sizeof partial_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const SignalsHeld held;
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
  if (fd >= 0) std::memcpy(partial_path, name.c_str(), name.size() + 1);
  return fd;
}

void forget_partial_file() {
  const SignalsHeld held;
  partial_path[0] = '\0';
}

void remove_partial_output_on_signals() {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal_number, remove_partial_and_end);
}

}  // namespace glyph2png
