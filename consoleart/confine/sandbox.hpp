// Confinement of a process that reads untrusted bytes: only the descriptors it needs, no capability, no path, and only the system calls a loader makes.
#pragma once

#include <linux/filter.h>
#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace consoleart {

// Closes every descriptor from 3 up except those in keep (negative ones stand for none).
void close_all_but(const std::vector<int>& keep);

// The Landlock ABI version this kernel offers, 0 when it has none (or it is turned off).
int landlock_abi();

// Confines the calling single-threaded process for good, before it parses untrusted bytes:
// - closes every descriptor from 3 up except those in keep;
// - drops every capability (effective, permitted, inheritable, ambient, and the bounding set where
//   the process may) and sets no-new-privileges;
// - where the kernel has Landlock, restricts itself to no path at all: every open by name fails
//   with EACCES, while descriptors already held, memfds among them (also by /proc/self/fd/N), work;
// - installs a system-call filter that refuses with EPERM every call but those that reading,
//   writing and seeking held descriptors and pipes of its own, opening for reading, memory,
//   futexes, stdio's isatty, signals to itself and ending need. So no file is opened for writing,
//   created, removed or changed, no process, thread, socket, namespace, mount, key, shared memory,
//   BPF program or io_uring is made, and no other process is signalled, traced or changed.
// False, with errno, when a step could not be done (the process may then be partly confined).
bool confine(const std::vector<int>& keep);

// The system-call filter of confine for the process of that id, as libseccomp builds it; empty
// when it could not be built.
std::vector<sock_filter> filter_program(pid_t self);

// What confine builds in every child that the process which forks them can build once: the
// filter's program, with the places of the child's own id in it, and the kernel's last capability.
class Confinement {
 public:
  // Builds them; the filter is missing (ready() false) when libseccomp could not build it.
  Confinement();
  bool ready() const { return !program_.empty(); }
  // The filter for the process of that id: filter_program(self), with no libseccomp call.
  std::vector<sock_filter> program(pid_t self) const;

 private:
  friend bool confine(const std::vector<int>& keep, const Confinement& prepared);
  std::vector<sock_filter> program_;
  std::vector<std::size_t> own_id_at_;  // the instructions whose constant is the process's id
  int last_capability_ = -1;            // -1: not known
};

// Confines the calling process exactly as confine(keep) does, installing what prepared holds (a
// filter it lacks is built here as confine builds it).
bool confine(const std::vector<int>& keep, const Confinement& prepared);

}  // namespace consoleart
