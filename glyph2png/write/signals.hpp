// The signals that end glyph2png, and what they take down first: a partial name, the progress line.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace glyph2png {

// The signals whose default action ends the program and that a handler can see first; each gets
// the handler only while its action is the default, so that one ignored from the start (nohup,
// a shell's background job) stays ignored.
inline constexpr int ending_signals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                         SIGALRM, SIGPIPE,   SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

// Back to the line's start and clear to its end (ECMA-48 EL): what takes the progress line away.
inline constexpr char line_wipe[] = "\r\033[K";

// Installs the handler of every ending signal whose action is the default, and returns how many
// got it. The handler, in this process (not in a child forked from it), removes the named partial
// file and clears the progress line, then lets the signal end the program as it would have.
int handle_ending_signals();

// Every signal held on this thread for the life of the value, errno kept as the guarded code left
// it: what the handler removes changes only while no signal can interrupt the change here.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// Makes the new file name for writing (it must not exist), with mode as open makes any file (less
// the umask, or as the folder's default ACL says), and records it as the one a signal removes; -1
// with errno set when there is none (ENAMETOOLONG for a name too long to record).
int create_partial_file(const std::string& name, mode_t mode);

// Gives the unnamed file open at fd the new name (it must not exist) and records it as the one a
// signal removes; false with errno set when it cannot (ENAMETOOLONG for a name too long to record).
// The name is /proc/self/fd/N's link, or fd itself where /proc is not there and the call allows it.
bool link_partial_file(int fd, const std::string& name);

// The file recorded last is no longer one a signal removes.
void forget_partial_file();

// The progress line shown on fd, which a signal clears; -1: none shown.
void note_progress_line(int fd);

}  // namespace glyph2png
